// libFuzzer target: the .pts and CSV readers of the format table on any
// line, and the invariants a coordinate line must keep.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "records/CoordLine.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Every imported line keeps its fields in their columns: at most 54 bytes,
// and each field read back no longer than the line holds.
void CheckLine(const std::string& line) {
    Check(line.size() <= 54);
    Check(CoordLinePT(line).size() <= 8 && CoordLineCode(line).size() <= 8);
    Check(CoordLineN(line).size() <= 11 && CoordLineE(line).size() <= 11 && CoordLineZ(line).size() <= 11);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckLine(ImportPtsLine(text));
    const InterchangeFormat& csv = *FindInterchangeFormat("csv");
    const std::unique_ptr<TextExporter> writer = csv.textExport(ExportSettings());
    for (const std::string& line : ImportTextBytes(csv, text)) {
        CheckLine(line);
        // What the CSV export writes of a record whose N, E and Z are
        // numbers, the CSV import reads back with the same fields (the
        // line's padding may differ). A first line of text would be a
        // header.
        const RecordView r = ReadRecordView(line);
        if (!IsNumberText(r.f[1]) || !IsNumberText(r.f[2]) || !IsNumberText(r.f[3])) continue;
        std::string written;
        writer->Record(r, 1, written);
        const std::vector<std::string> back = ImportTextBytes(csv, written);
        Check(back.size() == 1);
        for (auto read : {CoordLinePT, CoordLineCode, CoordLineN, CoordLineE, CoordLineZ})
            Check(read(back[0]) == read(line));
    }
    return 0;
}
