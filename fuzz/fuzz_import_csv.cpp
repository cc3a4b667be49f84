// libFuzzer target: any bytes as a CSV file through the import of
// tslink-cli and of the window (byte order mark, header line, semicolons
// and decimal commas included). Both must agree, give the same job fed in
// two pieces, write only sound job lines, and read a file the program's own
// rule reads (its first line a record in comma form) exactly as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "records/JobText.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    const InterchangeFormat& csv = *FindInterchangeFormat("csv");

    JobImport whole(csv);
    std::string job;
    whole.Feed(bytes, job);
    whole.Finish(job);
    JobImport pieces(csv);
    std::string again;
    pieces.Feed(std::string_view(bytes).substr(0, cut), again);
    pieces.Feed(std::string_view(bytes).substr(cut), again);
    pieces.Finish(again);
    Check(again == job);
    Check(pieces.Notices() == whole.Notices());
    Check(whole.Notices().size() <= 1);

    std::vector<std::string> notices;
    const std::vector<std::string> lines = SplitTextLines(bytes);
    Check(JoinLinesCRLF(RebuildCoordLines(ImportTextLines(csv, lines, &notices))) == job);
    Check(notices == whole.Notices());

    // Every line of the job: 54 bytes, PT, N and E filled, read back as
    // written.
    long long records = 0;
    for (const std::string& line : SplitTextLines(job)) {
        Check(line.size() == 54);
        const RecordView r = ReadRecordView(line);
        Check(!r.f[0].empty() && !r.f[1].empty() && !r.f[2].empty());
        ++records;
    }
    Check(records == whole.Records());

    // The program's own rule: a first line with comma-separated numbers and
    // no byte order mark keeps every line as before.
    if (!lines.empty() && bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) {
        const std::vector<std::string> items = SplitCsvItems(lines[0]);
        if (items.size() >= 3 && IsNumberText(items[1]) && IsNumberText(items[2]))
            Check(job == ImportFileToJobBytes(bytes, ImportFormat::Csv));
    }
    return 0;
}
