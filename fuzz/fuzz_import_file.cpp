// libFuzzer target: whole files through the one-pass converters that
// tslink-cli uses, checked against the line-store path the GUI takes
// (split, convert, rebuild), whole and fed in two pieces.
//
// The first byte picks the conversion (0 .pts import, 1 CSV import, 2 to 5
// the .pts, CSV, DXF and user-format exports of a job file), the second
// where the file is cut for the two pieces; the rest is the file.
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

void Import(const std::string& bytes, ImportFormat f, std::size_t cut) {
    const std::string whole = ImportFileToJobBytes(bytes, f);
    Check(whole == JoinLinesCRLF(RebuildCoordLines(ImportLines(SplitTextLines(bytes), f))));
    ImportFileConverter converter(f);
    std::string pieces;
    converter.Feed(std::string_view(bytes).substr(0, cut), pieces);
    converter.Feed(std::string_view(bytes).substr(cut), pieces);
    converter.Finish(pieces);
    Check(pieces == whole);
}

void Export(const std::string& bytes, ExportFormat f, std::size_t cut) {
    USER_DEF_FORMAT user = DefaultUserDefFormat();
    user.AddSeqNumber = 1;
    user.FieldOrder[0] = 4;
    const std::string whole = ExportJobBytes(bytes, f, user);
    Check(whole == ExportCoordFile(RebuildCoordLines(SplitTextLines(bytes)), f, user));
    JobFileExporter exporter(f, user);
    std::string pieces;
    exporter.Feed(std::string_view(bytes).substr(0, cut), pieces);
    exporter.Feed(std::string_view(bytes).substr(cut), pieces);
    exporter.Finish(pieces);
    Check(pieces == whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = data[1] % (bytes.size() + 1);
    switch (data[0] % 6) {
    case 0: Import(bytes, ImportFormat::Pts, cut); break;
    case 1: Import(bytes, ImportFormat::Csv, cut); break;
    case 2: Export(bytes, ExportFormat::Pts, cut); break;
    case 3: Export(bytes, ExportFormat::Csv, cut); break;
    case 4: Export(bytes, ExportFormat::Dxf, cut); break;
    default: Export(bytes, ExportFormat::User, cut); break;
    }
    return 0;
}
