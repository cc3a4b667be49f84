// What the program knows of the GIS formats without GDAL: their names,
// titles and extensions, and the plain types the GIS code hands out. GDAL
// itself is loaded only when a GIS file is written or read (GisModule.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class GisFormat { GeoPackage, Shapefile, GeoJson, Kml, Gpx };

struct GisFormatInfo {
    GisFormat format;
    const char* key;       // the command line's name: "gpkg"
    const char* title;     // for file dialogs: "GeoPackage"
    const char* extension; // without the dot: "gpkg"
    bool wgs84Only;        // KML and GPX hold longitude/latitude on WGS 84
};

// Every GIS export format, in the order dialogs list them.
const std::vector<GisFormatInfo>& GisFormats();
// The format of a command-line name ("gpkg", "shp", "geojson", "kml",
// "gpx"), or nullptr.
const GisFormatInfo* FindGisFormat(std::string_view key);
const GisFormatInfo& GisFormatOf(GisFormat format);

// The files a Shapefile may have beside its .shp: an export writes or
// removes each of them, and GDAL reads them with the .shp.
extern const char* const kShapefileParts[8];

// Every file of the Shapefile `path` names by any of its files (j.shp,
// J.DBF): the folder and stem of `path` with each of kShapefileParts, and
// with `lines` those of the lines' Shapefile beside it (j_lines.shp, ...).
// Empty when `path` is no file of a Shapefile.
std::vector<std::string> ShapefileFiles(const std::string& path, bool lines);

// The import format's name: "gis".
extern const char kGisImportKey[];

// The text a user gives for "no coordinate system": local site
// coordinates.
extern const char kLocalCrs[];

// A coordinate system of PROJ's database, for a searchable list.
struct CrsEntry {
    std::string code; // "EPSG:32633"
    std::string name; // "WGS 84 / UTM zone 33N"
    bool geographic;
};

// A layer of a file, for choosing one.
struct GisLayerInfo {
    std::string name;
    bool points; // its geometry is declared as points (or unknown)
};
