// The GIS formats in tslink-cli (GeoPackage, Shapefile, GeoJSON, KML, GPX
// export; any point layer GDAL reads as import). They come through the
// format table like every other format; this adds them to it and gives
// export and import their --crs and --layer options. Without GDAL both do
// nothing and the formats are not offered.
#pragma once

#include <string>

class CommandLine;

// Registers the GIS formats (interchange/gis) in the format table.
void SetUpGisFormats();

// --crs SYSTEM (export: the job's system; import: the system to transform
// to), checked as it is parsed, and for an import --layer NAME. Without
// GDAL they are known but not shown; the usage error for them ends with
// GisAbsence().
void AddGisOptions(CommandLine& cl, bool import, std::string& crs, std::string& layer);

// Why a -f key is not offered when it names a GIS format of a build without
// GDAL ("" for any other key, and always with GDAL).
std::string MissingGisFormatReason(const std::string& key, bool import);

// "" with GDAL; without it, the reason the GIS formats are missing, as the
// end of a sentence (", and this tslink-cli was built without GDAL ...").
std::string GisAbsence();

// Import: --time-limit SECONDS, how long the GIS reader may take (0: no
// limit).
void AddGisTimeLimit(CommandLine& cl, int& seconds);
