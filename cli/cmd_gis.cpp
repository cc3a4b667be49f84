/*
 * The same functions in two builds, chosen by TSLINK_HAVE_GIS. With GDAL the formats are
 * registered and --crs is checked by DescribeGisCrs while parsing. Without it the options are
 * still accepted but hidden, and MissingGisFormatReason and GisAbsence supply the text explaining
 * why.
 */
#include "cli/GisCommands.h"

#include "cli/CommandLine.h"

#ifdef TSLINK_HAVE_GIS

#include "interchange/gis/GisModule.h"

void SetUpGisFormats() { RegisterGisFormats(); }

void AddGisOptions(CommandLine& cl, bool import, std::string& crs, std::string& layer) {
    // A system GDAL/PROJ cannot read is a usage error, found before any
    // file is opened (this loads the GIS module, as the export would).
    const CLI::Validator readable(
        [](std::string& value) -> std::string {
            // The description is discarded; only whether DescribeGisCrs accepts the value matters,
            // and its error becomes CLI11's validation message.
            std::string description, error;
            return DescribeGisCrs(value, description, error) ? std::string() : error;
        },
        "");
    // Import offers --crs as the target of a transform and adds --layer; export offers --crs only,
    // as the job's own system.
    if (import) {
        cl.App()
            .add_option("--crs", crs,
                        "gis: transform the points into this system, EPSG:NNNN, a PROJ string or WKT (default: "
                        "keep the file's coordinates)")
            ->type_name("SYSTEM")
            ->check(readable);
        cl.App()
            .add_option("--layer", layer, "gis: the layer to read (default: the first holding points)")
            ->type_name("NAME");
    } else {
        cl.App()
            .add_option("--crs", crs,
                        "GIS formats: the job's coordinate system, EPSG:NNNN, a PROJ string, WKT or local "
                        "(default local; kml and gpx need one)")
            ->type_name("SYSTEM")
            ->check(readable);
    }
}

// With GDAL every GIS format is present, so there is never a reason to give.
std::string MissingGisFormatReason(const std::string&, bool) { return std::string(); }
std::string GisAbsence() { return std::string(); }

void AddGisTimeLimit(CommandLine& cl, int& seconds) {
    // The default shown in help is whatever `seconds` holds when this is called, so the caller
    // sets it first; the range caps it at one day (86400).
    cl.App()
        .add_option("--time-limit", seconds,
                    "gis: stop reading a file that takes longer than this, a damaged one or a pipe that never "
                    "ends (default " +
                        std::to_string(seconds) + "; 0: no limit)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0, 24 * 3600));
}

#else // built without GDAL

namespace {

const char kNoGis[] = "this tslink-cli was built without GDAL, so the GIS formats (gpkg, shp, geojson, kml, gpx "
                      "and the gis import) are not in it";

} // namespace

void SetUpGisFormats() {}

void AddGisOptions(CommandLine& cl, bool import, std::string& crs, std::string& layer) {
    // Kept out of --help, but known, so a command line written for a GIS
    // build is told why they do nothing here instead of "not found".
    cl.App().add_option("--crs", crs)->group("");
    // group("") keeps the option out of --help while parsing still accepts it and binds the value.
    if (import) cl.App().add_option("--layer", layer)->group("");
}

std::string GisAbsence() { return std::string(", and ") + kNoGis; }

std::string MissingGisFormatReason(const std::string& key, bool import) {
    static const char* const kExport[] = {"gpkg", "shp", "geojson", "kml", "gpx"};
    // For import only the key "gis" counts as a GIS format; for export only the five in kExport
    // do. For example, an import with -f shp gets "".
    bool gis = import && key == "gis";
    if (!import)
        for (const char* k : kExport) gis = gis || key == k;
    return gis ? key + ": " + kNoGis : std::string();
}

// Also hidden, so a --time-limit written for a GIS build still parses here.
void AddGisTimeLimit(CommandLine& cl, int& seconds) { cl.App().add_option("--time-limit", seconds)->group(""); }

#endif
