/*
 * Holds the fixed table of GIS export formats and the lookups over it, plus the Shapefile
 * constants and the expansion of one Shapefile path into all its sibling files. GisFormats builds
 * the table once, on its first call; FindGisFormat and GisFormatOf both search it in order.
 */
#include "interchange/gis/GisFormats.h"

const char kLocalCrs[] = "local";
const char kGisImportKey[] = "gis";
const char* const kShapefileParts[8] = {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx"};

std::vector<std::string> ShapefileFiles(const std::string& path, bool lines) {
    std::vector<std::string> files;
    const std::size_t dot = path.rfind('.');
    // No dot, or a slash after the last dot (as in a.b/c), means the path has no extension to
    // replace.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return files;
    std::string extension = path.substr(dot);
    // ASCII upper case is lowered by adding 32, so J.DBF matches .dbf; other bytes stay as they
    // are.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    bool part = false;
    for (const char* p : kShapefileParts) part = part || extension == p;
    if (!part) return files;
    const std::string stem = path.substr(0, dot);
    // With lines, the stem's eight names come first, then the stem_lines ones: sixteen names for
    // j.shp.
    for (const std::string& s : lines ? std::vector<std::string>{stem, stem + "_lines"} : std::vector<std::string>{stem})
        for (const char* p : kShapefileParts) files.push_back(s + p);
    return files;
}

const std::vector<GisFormatInfo>& GisFormats() {
    static const std::vector<GisFormatInfo> formats = {
        {GisFormat::GeoPackage, "gpkg", "GeoPackage", "gpkg", false},
        {GisFormat::Shapefile, "shp", "ESRI Shapefile", "shp", false},
        {GisFormat::GeoJson, "geojson", "GeoJSON", "geojson", false},
        {GisFormat::Kml, "kml", "KML (WGS 84)", "kml", true},
        {GisFormat::Gpx, "gpx", "GPX waypoints (WGS 84)", "gpx", true},
    };
    return formats;
}

const GisFormatInfo* FindGisFormat(std::string_view key) {
    // The match is exact and case-sensitive; the pointer returned points into the static table and
    // stays valid for the whole run.
    for (const GisFormatInfo& f : GisFormats())
        if (key == f.key) return &f;
    return nullptr;
}

const GisFormatInfo& GisFormatOf(GisFormat format) {
    for (const GisFormatInfo& f : GisFormats())
        if (f.format == format) return f;
    // A value not in the table falls back to the first entry, GeoPackage, instead of failing.
    return GisFormats().front();
}
