// The GIS format table and the coordinate systems offered to the user.
#include "interchange/gis/GisExchange.h"

#include <algorithm>

#include <ogr_srs_api.h>

#include "interchange/gis/GdalSupport.h"

const char kLocalCrs[] = "local";

const std::vector<GisFormatInfo>& GisFormats() {
    static const std::vector<GisFormatInfo> formats = {
        {GisFormat::GeoPackage, "gpkg", "GeoPackage", "gpkg", false, false},
        {GisFormat::Shapefile, "shp", "ESRI Shapefile", "shp", false, false},
        {GisFormat::GeoJson, "geojson", "GeoJSON", "geojson", false, true},
        {GisFormat::Kml, "kml", "KML (WGS 84)", "kml", true, true},
        {GisFormat::Gpx, "gpx", "GPX waypoints (WGS 84)", "gpx", true, true},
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

bool DescribeCrs(const std::string& crs, std::string& description, std::string& error) {
    gis::SrsPtr srs;
    if (!gis::ParseCrs(crs, srs, error)) return false;
    description = gis::DescribeSrs(srs.get());
    return true;
}

std::vector<CrsEntry> ListCrsEntries() {
    gis::EnsureGdal();
    gis::GdalErrorTrap trap;
    std::vector<CrsEntry> entries;
    int count = 0;
    OSRCRSInfo** list = OSRGetCRSInfoListFromDatabase("EPSG", nullptr, &count);
    if (!list) return entries;
    for (int i = 0; i < count; ++i) {
        const OSRCRSInfo* info = list[i];
        if (info->bDeprecated) continue;
        const bool geographic = info->eType == OSR_CRS_TYPE_GEOGRAPHIC_2D;
        if (!geographic && info->eType != OSR_CRS_TYPE_PROJECTED && info->eType != OSR_CRS_TYPE_COMPOUND) continue;
        entries.push_back({std::string(info->pszAuthName) + ":" + info->pszCode, info->pszName, geographic});
    }
    OSRDestroyCRSInfoList(list);
    std::sort(entries.begin(), entries.end(), [](const CrsEntry& a, const CrsEntry& b) {
        return a.name != b.name ? a.name < b.name : a.code < b.code;
    });
    return entries;
}
