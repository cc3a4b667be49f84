// The GIS formats for the programs: GDAL, PROJ and the code that uses them
// live in a module of their own (tslink-gis.so) that is loaded the first
// time a GIS file is written or read or a coordinate system is looked up.
// Linked in, GDAL's hundred-odd libraries would be loaded by every
// tslink-cli run and every start of the window (about 0.2 s and 35 MB),
// GIS or not.
//
// The module is looked for in $TSLINK_GIS_MODULE when set, beside the
// program (a build or portable folder), then in the installed folder
// (<prefix>/libexec/tslink/). When it cannot be loaded, the formats stay
// in the table and say why when used.
//
// GIS files are read in another process, tslink-gis-reader, which lives
// beside the module ($TSLINK_GIS_READER when set): GDAL's readers do not
// all finish every damaged file (nor a named pipe nobody writes to), and
// one that does not must never hold the program. The reader is watched
// (ReaderWatch): stopped at its time limit or when the user cancels; one
// that crashes or is stopped becomes an error saying so, and nothing it
// sent is kept.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interchange/gis/GisFormats.h"

struct ExportSettings;
struct ReaderWatch;
class FileExporter;

// Adds gpkg, shp, geojson, kml and gpx (file formats that export, numeric,
// taking ExportSettings::crs and ::layer) and gis (a file format that
// imports through the reader process, taking ImportSettings::crs, ::layer
// and ::watch) to the format table.
// Loads nothing. Calling it again changes nothing.
void RegisterGisFormats();

// Whether the module can be loaded (it is, if need be); false with `error`
// saying why not. The window offers the GIS formats only when it can.
bool GisModuleAvailable(std::string& error);

// Through the module (loaded if need be); false with `error` when it
// cannot be loaded, else as their namesakes in GisExchange.h.
bool DescribeGisCrs(const std::string& crs, std::string& description, std::string& error);
bool ListGisCrs(std::vector<CrsEntry>& entries, std::string& error);
// The layers of a file, read by the reader process.
bool ListGisFileLayers(const std::string& path, const ReaderWatch& watch, std::vector<GisLayerInfo>& layers,
                       std::string& error);

// What the module gives: its functions, for this build of the program.
struct GisModuleApi {
    int version; // kGisModuleVersion
    std::unique_ptr<FileExporter> (*makeExporter)(const std::string& key, const ExportSettings& settings);
    bool (*describeCrs)(const std::string& crs, std::string& description, std::string& error);
    std::vector<CrsEntry> (*listCrs)();
};
// Bumped whenever GisModuleApi or a type it passes changes, so a module of
// another build is refused instead of called.
constexpr int kGisModuleVersion = 2;
// The module's one exported symbol.
#define TSLINK_GIS_MODULE_ENTRY "tslink_gis_module_api"
