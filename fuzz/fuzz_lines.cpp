// libFuzzer target: the splitters that cut text read in pieces into lines
// (the bounded one of the file readers, and the format table's job reader
// built on it), against SplitTextLines on the whole text.
//
// The first two bytes give two cut points; the third sets the longest line
// the bounded splitter takes (1 to 64 bytes, or its own 65536 when the byte
// is a multiple of 65), so small inputs reach the refusal of a line over
// the limit; the rest is the text, fed in three pieces. Lines end at CR LF,
// a lone CR or a lone LF, also when a CR LF is cut between its two bytes. A
// line over the limit stops the bounded splitter at that line's number.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/Data_format.h"
#include "records/JobText.h"
#include "records/LineReader.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t limit = data[2] % 65 == 0 ? kMaxTextLineBytes : data[2] % 65;
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    std::size_t a = data[0] * text.size() / 255, b = data[1] * text.size() / 255;
    if (a > b) std::swap(a, b);
    const std::string_view pieces[3] = {text.substr(0, a), text.substr(a, b - a), text.substr(b)};

    const std::vector<std::string> whole = SplitTextLines(std::string(text));
    std::size_t firstLong = 0; // 1-based, 0: none
    for (std::size_t i = 0; i < whole.size() && !firstLong; ++i)
        if (whole[i].size() > limit) firstLong = i + 1;

    std::vector<std::string> got;
    auto take = [&got](std::string_view line) { got.emplace_back(line); };
    TextLineSplitter bounded(limit);
    bool ok = true;
    for (std::string_view p : pieces) ok = bounded.Feed(p, take) && ok;
    ok = bounded.Finish(take) && ok;
    if (firstLong) {
        Check(!ok && bounded.LongLine() == firstLong);
        Check(got.size() == firstLong - 1);
        Check(std::equal(got.begin(), got.end(), whole.begin()));
    } else {
        Check(ok && bounded.LongLine() == 0);
        Check(got == whole);
        Check(bounded.Lines() == whole.size() && bounded.Consumed() == text.size());
    }

    // The format table's job reader takes the same lines, each numbered by
    // its place in the file.
    if (!firstLong || limit == kMaxTextLineBytes) {
        std::vector<long long> numbers, expected;
        auto each = [&numbers](const RecordView&, long long line) { numbers.push_back(line); };
        JobRecordReader reader;
        for (std::string_view p : pieces) reader.Feed(p, each);
        reader.Finish(each);
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (firstLong && i + 1 >= firstLong) break;
            RecordView r = ReadRecordView(whole[i]);
            if (RebuildRecordView(r)) expected.push_back(static_cast<long long>(i + 1));
        }
        Check(numbers == expected);
    }
    return 0;
}
