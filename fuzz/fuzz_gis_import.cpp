// libFuzzer target: the GIS import (GDAL/OGR) over any bytes, in memory
// through GDAL's /vsimem/ files. The first byte picks the file's extension,
// which steers GDAL to a driver (GeoPackage, GeoJSON, KML, GPX, DXF, CSV,
// Shapefile), and whether the points are transformed to another system.
// A Shapefile's .shp, .shx and .dbf are cut from the rest at "\n--\n".
// Every line the import hands out must be a sound coordinate line. Seeds:
// small files written by ogr2ogr 3.6 from a three-point CSV (the GeoPackage
// vacuumed to 512-byte pages).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef TSLINK_HAVE_GDAL
#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "interchange/gis/GdalSupport.h"
#include "interchange/gis/GisExchange.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void PutFile(const std::string& path, const std::string& bytes) {
    auto* copy = static_cast<GByte*>(VSIMalloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), copy, bytes.size(), TRUE));
}

// 54 bytes; PT 1 to 8 bytes, CODE up to 8, N, E and Z numbers of up to 11
// characters; nothing that would break a job file's line.
void CheckLine(const std::string& line) {
    Check(line.size() == 54);
    for (char c : line) Check(static_cast<unsigned char>(c) >= 32 && c != 127);
    const std::string pt = CoordLinePT(line);
    Check(!pt.empty() && pt.size() <= 8 && line[8] == ' ' && line[17] == ' ');
    for (const std::string& v : {CoordLineN(line), CoordLineE(line), CoordLineZ(line)}) {
        double value;
        Check(!v.empty() && v.size() <= 11 && ScanDecimal(v.data(), v.size(), value) == v.size());
    }
}

} // namespace

// GDAL keeps only the drivers of the formats above: every open asks each
// registered driver whether the file is its own, and the other 200 or so
// (rasters, databases, web services, GPSBabel) are GDAL's concern, not the
// import's. Nothing the import reads lives in GDAL's .aux.xml side files.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const char* const kKept[] = {"GPKG", "ESRI Shapefile", "GeoJSON", "KML", "LIBKML", "GPX", "DXF", "CSV"};
    gis::EnsureGdal();
    // No side files of persistent metadata (.aux.xml) are looked for.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    for (int i = GDALGetDriverCount() - 1; i >= 0; --i) {
        GDALDriverH driver = GDALGetDriver(i);
        const char* name = GDALGetDriverShortName(driver);
        bool keep = false;
        for (const char* kept : kKept) keep = keep || std::strcmp(name, kept) == 0;
        if (!keep) {
            GDALDeregisterDriver(driver);
            GDALDestroyDriver(driver);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kExtensions[] = {"gpkg", "geojson", "kml", "gpx", "dxf", "csv", "shp"};
    if (size < 1) return 0;
    const char* ext = kExtensions[(data[0] & 0x7F) % 7];
    const bool transform = data[0] & 0x80;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string base = "/vsimem/fuzz/in";
    std::string path = base + "." + ext;
    if (std::strcmp(ext, "shp") == 0) {
        const std::string cut = "\n--\n";
        std::size_t a = bytes.find(cut), b = a == std::string::npos ? a : bytes.find(cut, a + cut.size());
        PutFile(base + ".shp", bytes.substr(0, a));
        if (a != std::string::npos) PutFile(base + ".shx", bytes.substr(a + cut.size(), b - a - cut.size()));
        if (b != std::string::npos) PutFile(base + ".dbf", bytes.substr(b + cut.size()));
    } else {
        PutFile(path, bytes);
    }

    GisImportOptions options;
    if (transform) options.crs = "EPSG:32633";
    GisImportReport report;
    std::string error;
    long long lines = 0;
    const bool ok = ImportGisFile(
        path, options,
        [&](const std::string& line) {
            CheckLine(line);
            ++lines;
        },
        report, error);
    Check(ok ? report.points == lines : !error.empty());

    VSIRmdirRecursive("/vsimem/fuzz"); // with anything GDAL made beside the input
    return 0;
}

#else // built without GDAL: nothing to fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }

#endif
