// libFuzzer target: any bytes as a measurement stream, reduced with and
// without the orientation turn and curvature. The report must count every
// point the job text holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "job/RawReduce.h"
#include "records/JobText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    ReduceOptions options;
    options.Orient = data[0] & 1;
    options.Refraction = data[0] & 2;
    ReduceReport report;
    const std::string text = ReduceRawStream(stream, options, data[0] >> 2 & 3, report);
    if (SplitTextLines(text).size() != report.Points) std::abort();
    ReduceReportText(report);
    return 0;
}
