// libFuzzer target: a code table's bytes and a job's coded points, joined
// into lines and drawn as DXF. The first byte splits the input: the table
// before the split, the job's lines after it. Every line built must have two
// points or more, and every point of a line must be one of the job's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interchange/CodeLines.h"
#include "interchange/Data_format.h"
#include "records/JobText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    CodeTable table;
    std::string error;
    const bool parsed = table.Parse(bytes.substr(0, split), error);
    if (!parsed && error.empty()) std::abort();
    CodeLineBuilder builder(parsed ? &table : nullptr);
    std::size_t points = 0;
    for (const std::string& line : SplitTextLines(bytes.substr(split))) {
        RecordView r = ReadRecordView(line);
        builder.Add(r.f[0], r.f[4], r.f[1], r.f[2], r.f[3]);
        ++points;
    }
    std::vector<std::string> notices;
    const std::vector<CodeLine> lines = builder.Finish(notices);
    std::size_t used = 0;
    for (const CodeLine& l : lines) {
        if (l.vertices.size() < 2 || l.code.empty()) std::abort();
        used += l.vertices.size();
    }
    if (used + notices.size() > points) std::abort();
    std::string dxf;
    AppendDxfCodeLines(dxf, lines);
    return 0;
}
