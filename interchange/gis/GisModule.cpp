/*
 * Loads the GIS module lazily and puts its formats into the format table. Module() does the
 * loading on first use and caches the outcome, whether it worked or not. RegisterGisFormats only
 * stores lambdas that call Module() once a writer is made, and they fall back to
 * UnavailableExporter when it fails. The import entry and ListGisFileLayers skip the module and
 * run the reader process through RunGisReader. The CRS lookups and GisModuleAvailable check
 * Module().api first and share the Unavailable() text.
 */
#include "interchange/gis/GisModule.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#include "interchange/FormatRegistry.h"
#include "interchange/gis/GisReaderFrames.h"
#include "interchange/gis/GisReaderProcess.h"
#include "records/Utf8Path.h"

namespace {

const char kModuleFile[] = "tslink-gis.so";

// Exactly one of the two is set: api on success, error otherwise.
struct Loaded {
    const GisModuleApi* api = nullptr;
    std::string error; // why not, when api is null
};

// Loads the module once per run; every later call gets the same answer.
const Loaded& Module() {
    // A function-local static is built once, even with threads, so a failed load is never retried
    // in the same run.
    static const Loaded loaded = [] {
        Loaded l;
        std::vector<std::string> candidates;
        const char* forced = std::getenv("TSLINK_GIS_MODULE");
        // An empty value counts as unset. When it is set, only that path is tried.
        if (forced && forced[0]) {
            candidates.push_back(forced);
        } else {
            const std::string folder = ExecutableFolder();
            candidates.push_back(folder + "/" + kModuleFile);
            // TSLINK_MODULE_DIR is a string literal joined at compile time, giving
            // folder/../<dir>/tslink-gis.so.
            candidates.push_back(folder + "/../" TSLINK_MODULE_DIR "/" + kModuleFile);
        }
        for (const std::string& path : candidates) {
            // A missing candidate moves on to the next, but one that exists and fails ends the
            // search with its error.
            if (::access(path.c_str(), F_OK) != 0) continue;
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = ::dlerror();
                // dlerror can return null, hence the fallback text.
                l.error = why ? why : path + ": cannot be loaded";
                return l;
            }
            using Entry = const GisModuleApi* (*)();
            // A missing symbol gives a null entry, which is reported below as a module of another
            // build. On success the handle stays open, since api points into the module.
            auto entry = reinterpret_cast<Entry>(::dlsym(handle, TSLINK_GIS_MODULE_ENTRY));
            const GisModuleApi* api = entry ? entry() : nullptr;
            if (!api || api->version != kGisModuleVersion) {
                l.error = path + " belongs to another build of tslink";
                return l;
            }
            l.api = api;
            return l;
        }
        l.error = std::string(kModuleFile) + " (GDAL) was found neither beside the program nor in ../" TSLINK_MODULE_DIR;
        return l;
    }();
    return loaded;
}

// Only meaningful while Module().api is null; error then holds the reason.
std::string Unavailable() { return "the GIS formats cannot be used: " + Module().error; }

// Stands in for a GIS writer when the module is missing: it says why.
class UnavailableExporter : public FileExporter {
public:
    bool Open(const std::string&, std::string& error) override {
        error = Unavailable();
        return false;
    }
    // Add and Commit fail with the same text as Open, so whichever step a caller reaches first
    // reports why.
    bool Add(const std::string&, long long, std::string& error) override { return Open({}, error); }
    bool Commit(std::string& error) override { return Open({}, error); }
};

} // namespace

void RegisterGisFormats() {
    for (const GisFormatInfo& info : GisFormats()) {
        InterchangeFormat f;
        f.key = info.key;
        // A title T with extension gpkg gives "T(*.gpkg)", with no space before the parenthesis.
        f.label = std::string(info.title) + "(*." + info.extension + ")";
        f.extension = info.extension;
        f.numeric = true;
        // GPX is the one GIS export marked as not drawing lines.
        f.drawsLines = info.format != GisFormat::Gpx;
        // Copied so the lambda below holds its own key.
        const std::string key = info.key;
        // Only Shapefile lists its companion files, and which ones depends on whether lines are
        // written.
        if (info.format == GisFormat::Shapefile)
            f.exportFiles = [](const std::string& path, const ExportSettings& s) {
                return ShapefileFiles(path, s.lines);
            };
        // Runs when a writer is requested, so registering loads nothing.
        f.fileExport = [key](const ExportSettings& s) -> std::unique_ptr<FileExporter> {
            const Loaded& m = Module();
            if (!m.api) return std::make_unique<UnavailableExporter>();
            return m.api->makeExporter(key, s);
        };
        RegisterInterchangeFormat(std::move(f));
    }
    InterchangeFormat in;
    in.key = kGisImportKey;
    in.label = "GIS file (GeoPackage, Shapefile, GeoJSON, KML, GPX, DXF, CSV)";
    // The dialogs' pattern is "*." + extension: every kind GDAL is asked
    // to read here, one pattern after another.
    in.extension = "gpkg *.shp *.geojson *.json *.kml *.gpx *.dxf *.csv";
    // GDAL reads a Shapefile's other files with the one named.
    in.importFiles = [](const std::string& path) { return ShapefileFiles(path, false); };
    in.fileImport = [](const std::string& path, const ImportSettings& settings,
                       const std::function<void(const std::string&)>& sink, std::vector<std::string>& notices,
                       std::string& error) {
        // The lines go to the sink only once the reader has answered: a
        // reader stopped half way leaves nothing behind.
        std::vector<std::string> lines, told;
        // The argument order (import, file, CRS, layer) matches what tslink-gis-reader expects,
        // and an empty CRS or layer means none.
        const bool ok = RunGisReader({"import", path, settings.crs, settings.layer}, settings.watch,
                                     [&](char tag, const std::string& payload) {
                                         // Layer frames are ignored here; done and error frames
                                         // never reach this callback.
                                         if (tag == gisreader::kPoint) lines.push_back(payload);
                                         else if (tag == gisreader::kNotice) told.push_back(payload);
                                     },
                                     error);
        // error was already filled by RunGisReader, and the collected lines are dropped.
        if (!ok) return false;
        for (const std::string& line : lines) sink(line);
        notices.insert(notices.end(), told.begin(), told.end());
        return true;
    };
    RegisterInterchangeFormat(std::move(in));
}

bool GisModuleAvailable(std::string& error) {
    if (Module().api) return true;
    error = Unavailable();
    return false;
}

bool DescribeGisCrs(const std::string& crs, std::string& description, std::string& error) {
    const Loaded& m = Module();
    if (!m.api) {
        error = Unavailable();
        return false;
    }
    return m.api->describeCrs(crs, description, error);
}

bool ListGisCrs(std::vector<CrsEntry>& entries, std::string& error) {
    const Loaded& m = Module();
    if (!m.api) {
        error = Unavailable();
        return false;
    }
    entries = m.api->listCrs();
    return true;
}

// Needs only the reader process, not the module.
bool ListGisFileLayers(const std::string& path, const ReaderWatch& watch, std::vector<GisLayerInfo>& layers,
                       std::string& error) {
    layers.clear();
    return RunGisReader({"layers", path}, watch,
                        [&layers](char tag, const std::string& payload) {
                            // The first byte flags a points layer and the rest is the name:
                            // "1roads" gives name roads, points true. Layers are added as they
                            // arrive, so a failed run can leave some in `layers`.
                            if (tag == gisreader::kLayer && !payload.empty())
                                layers.push_back({payload.substr(1), payload[0] == '1'});
                        },
                        error);
}
