// libFuzzer target: whole files through the one-pass converters that
// tslink-cli uses, checked against the line-store path the GUI takes
// (split, convert, rebuild), whole and fed in two pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interchange/Data_format.h"
#include "records/JobText.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    USER_DEF_FORMAT user = DefaultUserDefFormat();
    user.AddSeqNumber = 1;
    user.FieldOrder[0] = 4;

    for (ImportFormat f : {ImportFormat::Pts, ImportFormat::Csv}) {
        const std::string whole = ImportFileToJobBytes(bytes, f);
        Check(whole == JoinLinesCRLF(RebuildCoordLines(ImportLines(SplitTextLines(bytes), f))));
        ImportFileConverter converter(f);
        std::string pieces;
        converter.Feed(std::string_view(bytes).substr(0, cut), pieces);
        converter.Feed(std::string_view(bytes).substr(cut), pieces);
        converter.Finish(pieces);
        Check(pieces == whole);
    }

    const std::vector<std::string> lines = RebuildCoordLines(SplitTextLines(bytes));
    for (ExportFormat f : {ExportFormat::Pts, ExportFormat::Csv, ExportFormat::Dxf, ExportFormat::User}) {
        const std::string whole = ExportJobBytes(bytes, f, user);
        Check(whole == ExportCoordFile(lines, f, user));
        JobFileExporter exporter(f, user);
        std::string pieces;
        exporter.Feed(std::string_view(bytes).substr(0, cut), pieces);
        exporter.Feed(std::string_view(bytes).substr(cut), pieces);
        exporter.Finish(pieces);
        Check(pieces == whole);
    }
    return 0;
}
