// GIS exchange: the job's points to and from GeoPackage, Shapefile, GeoJSON,
// KML and GPX (and, for import, any point layer GDAL reads), with a
// coordinate system, through GDAL/OGR and PROJ.
//
// A point is written with X = E, Y = N, Z = Z (surveyors write N before E;
// GIS puts the easting first) and the attributes PT and CODE (the job's
// code page 936 text as UTF-8) and SEQ (the record's line number). Reading
// back takes N from Y, E from X and Z from Z, written with three decimals,
// so a GeoPackage export of a job whose coordinates have three decimals
// imports as the same job byte for byte.
//
// Plain C++ against GDAL; nothing here uses Qt. GDAL's own messages never
// reach the terminal: each failure comes back as one text for the caller to
// show with the file's name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/JobText.h"

enum class GisFormat { GeoPackage, Shapefile, GeoJson, Kml, Gpx };

struct GisFormatInfo {
    GisFormat format;
    const char* key;       // the command line's name: "gpkg"
    const char* title;     // for file dialogs: "GeoPackage"
    const char* extension; // without the dot: "gpkg"
    bool wgs84Only;        // KML and GPX hold longitude/latitude on WGS 84
    bool text;             // a single text file (can go to standard output)
};

// Every GIS export format, in the order dialogs list them.
const std::vector<GisFormatInfo>& GisFormats();
// The format of a command-line name ("gpkg", "shp", "geojson", "kml",
// "gpx"), or nullptr.
const GisFormatInfo* FindGisFormat(std::string_view key);
const GisFormatInfo& GisFormatOf(GisFormat format);

// The text a user gives for "no coordinate system": local site
// coordinates.
extern const char kLocalCrs[];

// Checks a coordinate system as the user wrote it: "local", EPSG:NNNN, a
// PROJ string or WKT (no file or network look-ups). Sets `description` to
// the system's name and code ("WGS 84 / UTM zone 33N (EPSG:32633)", or
// "local" for none). False with `error` set when GDAL/PROJ cannot read it.
bool DescribeCrs(const std::string& crs, std::string& description, std::string& error);

// A coordinate system of PROJ's database, for a searchable list.
struct CrsEntry {
    std::string code; // "EPSG:32633"
    std::string name; // "WGS 84 / UTM zone 33N"
    bool geographic;
};
// The EPSG systems PROJ knows (projected, geographic 2D and compound),
// sorted by name; deprecated ones left out.
std::vector<CrsEntry> ListCrsEntries();

// ---------------------------------------------------------------------------
// Export.

struct GisExportOptions {
    GisFormat format = GisFormat::GeoPackage;
    std::string crs = kLocalCrs; // as DescribeCrs reads it
    std::string layerName;       // the job's name; "points" when empty
};

// A record that was left out, and why ("N is not a number").
struct GisSkippedRecord {
    long long seq;
    std::string pt;
    std::string reason;
};

// Writes one export file. Open() makes the file in a temporary folder
// beside the target, Add() appends one record per coordinate line, Commit()
// closes it and renames it (for a Shapefile each of its files) into place.
// Destroying an exporter that was not committed removes what it wrote and
// leaves the target as it was.
class GisExporter {
public:
    GisExporter();
    ~GisExporter();
    GisExporter(const GisExporter&) = delete;
    GisExporter& operator=(const GisExporter&) = delete;

    // False with `error` when the system is not valid, KML or GPX is asked
    // for without one (local), or the file cannot be created.
    bool Open(const std::string& path, const GisExportOptions& options, std::string& error);
    // One coordinate line of the job as the record table rebuilds it and
    // its 1-based position. A line that is not a complete row is passed
    // over; a record whose N, E or Z is not a number (or cannot be
    // transformed to WGS 84) is left out and listed in Skipped(). False
    // only when writing fails.
    bool Add(const std::string& coordLine, long long seq, std::string& error);
    // The same for a record-table row (PT, N, E, Z, CODE, trimmed).
    bool Add(RecordRow row, long long seq, std::string& error);
    bool Commit(std::string& error);

    long long Written() const;
    const std::vector<GisSkippedRecord>& Skipped() const;
    // Records whose PT or CODE held bytes that are not code page 936 text;
    // they were written with U+FFFD in their place.
    const std::vector<GisSkippedRecord>& Replaced() const;
    // What the user should know about the file written (a GeoJSON of
    // local coordinates reads as WGS 84 elsewhere).
    const std::vector<std::string>& Notices() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Import.

struct GisImportOptions {
    std::string layer; // empty: the first layer holding points
    std::string crs;   // empty or "local": keep the source's coordinates
};

struct GisImportReport {
    std::string layer;             // the layer read
    std::string sourceCrs;         // its system as DescribeCrs names it
    long long points = 0;          // coordinate lines handed out
    std::vector<std::string> notices; // what was passed over, other layers
};

// A layer of a file, for choosing one.
struct GisLayerInfo {
    std::string name;
    bool points; // its geometry is declared as points (or unknown)
};

// The layers GDAL finds in a file. False with `error` when it cannot open
// the file as vector data.
bool ListGisLayers(const std::string& path, std::vector<GisLayerInfo>& layers, std::string& error);

// Reads the point features of one layer of a file GDAL reads as vector data
// (GeoPackage, Shapefile, GeoJSON, KML, GPX, DXF, CSV with X/Y columns ...)
// and hands one coordinate line per point to `sink`, in the layer's order:
// PT from a field PT or name, CODE from CODE, description (a Shapefile's
// "descriptio") or desc, both turned into code page 936; N from Y, E from
// X, Z from Z (a GPX <ele>; 0 without one), three decimals. A point
// without a name gets the next number above the largest all-digit name of
// the layer. Features that are not points, and DXF text labels, are passed
// over and counted in the notices. A PT or CODE longer than 8 bytes, a
// coordinate longer than 11 characters, or a text that has no code page
// 936 form refuses the whole import, naming the feature; lines already
// given to `sink` are then to be dropped.
bool ImportGisFile(const std::string& path, const GisImportOptions& options,
                   const std::function<void(const std::string& coordLine)>& sink, GisImportReport& report,
                   std::string& error);

// ---------------------------------------------------------------------------
// The export and import format table (interchange/FormatRegistry.h).

// The import format's name: "gis".
extern const char kGisImportKey[];

// Adds gpkg, shp, geojson, kml and gpx (file formats that export, numeric,
// taking ExportSettings::crs and ::layer) and gis (a file format that
// imports, taking ImportSettings::crs and ::layer) to the table. Called
// once at start-up by the programs built with GDAL; calling it again
// changes nothing.
void RegisterGisFormats();
