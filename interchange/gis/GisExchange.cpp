// The coordinate systems offered to the user.
#include "interchange/gis/GisExchange.h"

#include <algorithm>

#include <ogr_srs_api.h>

#include "interchange/gis/GdalSupport.h"

// Parses the text and reports its name. "local" gives a null system, which DescribeSrs names
// "local".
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
    // A null list (no database) yields no entries rather than an error.
    if (!list) return entries;
    for (int i = 0; i < count; ++i) {
        const OSRCRSInfo* info = list[i];
        if (info->bDeprecated) continue;
        const bool geographic = info->eType == OSR_CRS_TYPE_GEOGRAPHIC_2D;
        if (!geographic && info->eType != OSR_CRS_TYPE_PROJECTED && info->eType != OSR_CRS_TYPE_COMPOUND) continue;
        // Codes come out as authority:code, e.g. "EPSG:4326". The strings are copied before the
        // list is destroyed below.
        entries.push_back({std::string(info->pszAuthName) + ":" + info->pszCode, info->pszName, geographic});
    }
    OSRDestroyCRSInfoList(list);
    std::sort(entries.begin(), entries.end(), [](const CrsEntry& a, const CrsEntry& b) {
        // Equal names are ordered by code, so the order is stable between runs.
        return a.name != b.name ? a.name < b.name : a.code < b.code;
    });
    return entries;
}
