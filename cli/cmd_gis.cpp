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
            std::string description, error;
            return DescribeGisCrs(value, description, error) ? std::string() : error;
        },
        "");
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

#else // built without GDAL

void SetUpGisFormats() {}
void AddGisOptions(CommandLine&, bool, std::string&, std::string&) {}

#endif
