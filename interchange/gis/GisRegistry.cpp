// The GIS formats behind the format table's interfaces
// (interchange/FormatRegistry.h): the writer of gpkg, shp, geojson, kml and
// gpx. The table's entries themselves are made by GisModule.cpp, which
// loads this code when one is used (the reader of gis runs in
// tslink-gis-reader).
#include "interchange/FormatRegistry.h"
#include "interchange/gis/GisExchange.h"

namespace {

// A GIS format behind the registry's file-format writer.
class GisFileExporter : public FileExporter {
public:
    GisFileExporter(GisFormat format, const ExportSettings& settings) : format_(format), settings_(settings) {}

    bool Open(const std::string& path, std::string& error) override {
        GisExportOptions options;
        options.format = format_;
        options.crs = settings_.crs.empty() ? kLocalCrs : settings_.crs;
        options.layerName = settings_.layer;
        options.lines = settings_.lines;
        options.codeTable = &settings_.codeTable;
        return exporter_.Open(path, options, error);
    }
    bool Add(const std::string& coordLine, long long seq, std::string& error) override {
        return exporter_.Add(coordLine, seq, error);
    }
    bool Commit(std::string& error) override { return exporter_.Commit(error); }
    std::vector<LeftOutRecord> LeftOut() const override {
        std::vector<LeftOutRecord> out;
        for (const GisSkippedRecord& r : exporter_.Skipped()) out.push_back({r.seq, r.pt, r.reason});
        return out;
    }
    std::vector<std::string> Notices() const override {
        std::vector<std::string> out = exporter_.Notices();
        for (const GisSkippedRecord& r : exporter_.Replaced())
            out.push_back("SEQ " + std::to_string(r.seq) + " (" + ShowableText(r.pt) + "): " + r.reason +
                          "; written with U+FFFD in its place");
        return out;
    }

private:
    GisFormat format_;
    ExportSettings settings_;
    GisExporter exporter_;
};

} // namespace

std::unique_ptr<FileExporter> MakeGisFileExporter(const std::string& key, const ExportSettings& settings) {
    return std::make_unique<GisFileExporter>(FindGisFormat(key)->format, settings);
}
