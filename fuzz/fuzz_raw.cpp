// Lists and exports arbitrary bytes as a raw measurement stream.
//
// The first byte picks the decode state to start from (byte order, length
// unit, angle unit); the rest is the stream. Besides running clean
// under the sanitizers, the target checks that
//   - the whole-stream listing equals the record-by-record lines joined and
//     the listing written block by block (what a large file takes), and
//     the state the listing leaves equals the state applied without text,
//   - the bucketed export equals the one-pass-per-station walk (up to 300
//     records), the whole-stream export text and the export streamed
//     through its sorted runs (while the text stays within 50 000 lines),
//   - decoding never changes the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rawconv/RawFileText.h"
#include "rawconv/rawconv.h"

namespace {

class StringSink : public TextSink {
public:
    std::string text;
    bool Write(const char* data, std::size_t size, std::string&) override {
        text.append(data, size);
        return true;
    }
};

bool SameState(const RawDecodeState& a, const RawDecodeState& b) {
    return a.BigEndian == b.BigEndian && a.LengthUnit == b.LengthUnit && a.AngleUnit == b.AngleUnit;
}

void SetState(std::uint8_t b) {
    ResetRawDecodeState();
    RawDecodeState& s = TheRawDecodeState();
    s.BigEndian = (b & 1) != 0;
    s.LengthUnit = (b >> 1) % 3;
    s.AngleUnit = (b >> 3) % 3;
}

std::vector<std::string> PlainWalk(const std::string& raw) {
    std::vector<std::string> out;
    const std::size_t n = raw.size() / 42;
    auto at = [&](std::size_t i, std::size_t off) { return static_cast<unsigned char>(raw[42 * i + off]); };
    for (std::size_t i = 0; i < n; ++i) {
        if (at(i, 0) != 3) continue;
        if (!out.empty()) out.emplace_back();
        out.push_back(RawExportText(raw.substr(42 * i, 42)));
        const std::size_t s = out.size() - 1;
        for (std::size_t j = 1; j < n; ++j) {
            std::size_t k = i + j;
            if (k >= n) k -= n;
            if (at(k, 41) != at(i, 41)) continue;
            if (at(k, 0) == 6)
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(s) + 1, RawExportText(raw.substr(42 * k, 42)));
            else if (at(k, 0) == 1)
                out.push_back(RawExportText(raw.substr(42 * k, 42)));
        }
    }
    return out;
}

// Lines the export writes: each station with the BS and DIST records of
// its link byte, a blank line between stations.
constexpr unsigned long long kMaxExportLines = 50000;
unsigned long long ExportLines(const std::string& raw) {
    unsigned long long stations[256] = {}, observations[256] = {};
    for (std::size_t i = 0; i + 42 <= raw.size(); i += 42) {
        const unsigned char kind = static_cast<unsigned char>(raw[i]), link = static_cast<unsigned char>(raw[i + 41]);
        if (kind == 3) ++stations[link];
        else if (kind == 1 || kind == 6) ++observations[link];
    }
    unsigned long long lines = 0;
    for (int l = 0; l < 256; ++l) lines += stations[l] * (2 + observations[l]);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string copy = stream;

    std::string reason;
    CheckRawFile(stream, reason);

    SetState(mode);
    const std::string whole = RawListingFileText(stream);
    const RawDecodeState listed = TheRawDecodeState();

    SetState(mode);
    RawMemorySource source(stream);
    StringSink blocks;
    std::string error;
    if (WriteRawListing(source, blocks, error) != RawTextFailure::None || blocks.text != whole) std::abort();
    if (!SameState(TheRawDecodeState(), listed)) std::abort();
    SetState(mode);
    if (ApplyRawListingState(source, error) != RawTextFailure::None || !SameState(TheRawDecodeState(), listed))
        std::abort();

    SetState(mode);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i + 42 <= stream.size(); i += 42) AppendRawListingLines(stream.substr(i, 42), lines);
    std::string joined;
    for (const std::string& l : lines) joined.append(l).append("\r\n");
    if (joined != whole) std::abort();

    // A short or odd-sized record handed over on its own.
    RawListingText(stream.substr(0, stream.size() % 42));

    // Export in the units the listing left, when its text stays of the
    // order of the stream: stations sharing a link byte multiply it.
    const RawDecodeState after = TheRawDecodeState();
    if (ExportLines(stream) <= kMaxExportLines) {
        // The bucketed export's lines (which RawExportFileText joins) against
        // the walk, on streams small enough for it.
        if (stream.size() / 42 <= 300) {
            std::vector<std::string> out;
            ExportRawRecords(stream, out);
            if (out != PlainWalk(stream)) std::abort();
        }
        const std::string text = RawExportFileText(stream);
        if (!SameState(TheRawDecodeState(), after)) std::abort();
        // Streamed through the sorted runs (in memory here, not a file).
        RawMemoryScratch scratch;
        StringSink polar;
        if (WriteRawExport(source, polar, scratch, error) != RawTextFailure::None || polar.text != text) std::abort();
        if (!SameState(TheRawDecodeState(), after)) std::abort();
    }

    if (stream != copy) std::abort();
    return 0;
}
