// What the GIS exchange needs of GDAL around every call: drivers registered
// once, GDAL's messages caught instead of printed, and coordinate systems
// read from the user's text in the axis order GIS files use.
#pragma once

#include <memory>
#include <string>

#include <ogr_spatialref.h>

namespace gis {

// Registers GDAL's drivers (once per process).
void EnsureGdal();

// While alive, GDAL's errors and warnings on this thread are kept here
// instead of being printed. Failures are what callers report.
class GdalErrorTrap {
public:
    GdalErrorTrap();
    ~GdalErrorTrap();
    GdalErrorTrap(const GdalErrorTrap&) = delete;
    GdalErrorTrap& operator=(const GdalErrorTrap&) = delete;

    bool HasFailure() const { return !failure_.empty(); }
    // The first failure since the last Clear(), with `hide` (a temporary
    // path) replaced by `show` wherever it appears.
    std::string Failure(const std::string& hide = std::string(), const std::string& show = std::string()) const;
    void Clear() { failure_.clear(); }

private:
    friend struct TrapAccess;
    std::string failure_;
};

struct SrsRelease {
    void operator()(OGRSpatialReference* srs) const;
};
using SrsPtr = std::unique_ptr<OGRSpatialReference, SrsRelease>;

// Reads a coordinate system as the user wrote it (EPSG:NNNN, a PROJ string,
// WKT; no files, no network), blanks and line ends around it left out (the
// WKT gdalsrsinfo prints begins with an empty line). "local" (any case) gives a null pointer and
// true. The system comes back with traditional GIS axis order (X easting
// or longitude, Y northing or latitude), whatever the authority says.
bool ParseCrs(const std::string& text, SrsPtr& srs, std::string& error);

// The system by an authority's code, for a format that records only that
// (GeoJSON): `srs` itself when it carries one, else the system of PROJ's
// database it is found equivalent to (EPSG's before other authorities',
// easting before northing), in traditional GIS axis order. False, `srs`
// unchanged, when PROJ finds none.
bool IdentifyAuthority(SrsPtr& srs);

// WGS 84 longitude/latitude (EPSG:4326), X longitude, Y latitude.
SrsPtr Wgs84();

// "WGS 84 / UTM zone 33N (EPSG:32633)", the name alone without an
// authority code, "local" for none.
std::string DescribeSrs(const OGRSpatialReference* srs);

// True when `text` is valid UTF-8.
bool IsUtf8(const std::string& text);

} // namespace gis
