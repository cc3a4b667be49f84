// libFuzzer target: any bytes as a CSV file through the import of
// tslink-cli and of the window (byte order marks and UTF-16, header lines
// and given columns, quoted fields across lines, semicolons and decimal
// commas included). Both must agree, give the same job fed in two pieces,
// write only sound job lines, name refused records by lines the file has,
// and read a plain file the program's own rule reads (its first line a
// record in comma form, no quotes, blanks or control bytes inside, nothing
// refused) exactly as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "records/JobText.h"
#include "tests/support/former_csv_rule.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    const InterchangeFormat& csv = *FindInterchangeFormat("csv");
    // Half the inputs are read with columns given, X and Y settled.
    ImportSettings settings;
    if (size && (data[size - 1] & 1)) {
        settings.csv.columns = {0, 2, 1, kCsvSkip, 4, 3};
        settings.csv.xIsNorth = data[size - 1] & 2 ? 1 : 0;
    }

    JobImport whole(csv, settings);
    std::string job;
    whole.Feed(bytes, job);
    whole.Finish(job);
    JobImport pieces(csv, settings);
    std::string again;
    pieces.Feed(std::string_view(bytes).substr(0, cut), again);
    pieces.Feed(std::string_view(bytes).substr(cut), again);
    pieces.Finish(again);
    Check(again == job);
    Check(pieces.Notices() == whole.Notices());
    Check(whole.Notices().size() <= 1);
    Check(pieces.Refusal() == whole.Refusal() && pieces.RefusalText() == whole.RefusalText());
    Check(pieces.Refused().size() == whole.Refused().size());
    // A refused file writes nothing; refused records name lines in order.
    if (whole.Refusal() != CsvFileRefusal::None) Check(job.empty() && !whole.RefusalText().empty());
    long long last = 0;
    for (const RefusedRecord& r : whole.Refused()) {
        Check(r.line > last && !r.reason.empty());
        last = r.line;
    }

    std::vector<std::string> notices;
    const std::vector<std::string> lines = SplitTextLines(bytes);
    Check(JoinLinesCRLF(RebuildCoordLines(ImportTextBytes(csv, bytes, &notices, settings))) == job);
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

    // The program's own rule: a first line with comma-separated numbers, no
    // byte order mark, no quote, blank or control byte inside a line and
    // nothing refused keeps every line as before.
    bool plain = settings.csv.columns.empty() && whole.Refused().empty();
    for (char c : bytes) plain = plain && (static_cast<unsigned char>(c) > 32 || c == '\r' || c == '\n') && c != '"';
    if (plain && !lines.empty() && bytes.compare(0, 2, "\xFF\xFE") != 0 && bytes.compare(0, 2, "\xFE\xFF") != 0 &&
        bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) {
        const std::vector<std::string> items = former_csv::Items(lines[0]);
        if (items.size() >= 3 && IsNumberText(items[1]) && IsNumberText(items[2]))
            Check(job == former_csv::Job(bytes));
    }
    return 0;
}
