// libFuzzer target: the .pts and CSV import converters on any line, and
// the invariants a coordinate line must keep.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interchange/Data_format.h"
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
    const std::string pts = ImportPtsLine(text);
    CheckLine(pts);
    const std::string csv = ImportCsvLine(text);
    CheckLine(csv);
    // What the CSV export writes, the CSV import reads back with the same
    // fields (the line's padding may differ: a field cut inside trailing
    // control bytes reads back trimmed).
    const std::string back = ImportCsvLine(ExportCsvLine(csv));
    Check(CoordLinePT(back) == CoordLinePT(csv) && CoordLineCode(back) == CoordLineCode(csv));
    Check(CoordLineN(back) == CoordLineN(csv) && CoordLineE(back) == CoordLineE(csv) &&
          CoordLineZ(back) == CoordLineZ(csv));
    return 0;
}
