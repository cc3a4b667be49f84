#include "interchange/gis/GisFormats.h"

const char kLocalCrs[] = "local";
const char kGisImportKey[] = "gis";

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
    for (const GisFormatInfo& f : GisFormats())
        if (key == f.key) return &f;
    return nullptr;
}

const GisFormatInfo& GisFormatOf(GisFormat format) {
    for (const GisFormatInfo& f : GisFormats())
        if (f.format == format) return f;
    return GisFormats().front();
}
