// The entry point of the GIS module (tslink-gis.so): the table of its
// functions, looked up by GisModule.cpp after dlopen.
#include "interchange/FormatRegistry.h"
#include "interchange/gis/GisExchange.h"
#include "interchange/gis/GisModule.h"

extern "C" __attribute__((visibility("default"))) const GisModuleApi* tslink_gis_module_api() {
    static const GisModuleApi api = {
        kGisModuleVersion, MakeGisFileExporter, DescribeCrs, ListCrsEntries,
    };
    return &api;
}
