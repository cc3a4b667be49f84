/*
 * Reduces measurement records to coordinate lines. RawEventReader turns each fixed-size record
 * into a ReduceEvent, EachEvent walks the source a block at a time feeding events to a callback,
 * and TextBuffer gathers the lines a Reducer yields before handing them to a TextSink.
 * ReduceRawRecords makes one survey pass when orienting, then the pass that takes points;
 * ReduceRawStream and ReduceRawStreamForTable wrap it for a stream in memory and for the window's
 * table.
 */
#include "job/RawReduce.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "job/Import.h"
#include "rawconv/rawconv.h"
#include "records/JobText.h"

namespace {

// Seconds of arc to radians: pi over 180 × 3600 = 648000, so 3600 seconds give pi/180, one degree.
constexpr double kRadiansPerSecond = 3.14159265358979323846 / 648000.0;

// Records read at a time, and text gathered before it goes to the sink.
constexpr std::size_t kBlockRecords = 4096;
constexpr std::size_t kTextBlock = 1 << 16;

class TextBuffer {
public:
    explicit TextBuffer(TextSink& sink) : sink_(sink) { text_.reserve(kTextBlock + 128); }
    bool Add(const std::string& line, std::string& error) {
        text_ += line;
        text_ += "\r\n";
        // The sink is written only once the text reaches kTextBlock; a failed write makes Add
        // return false.
        return text_.size() < kTextBlock || Flush(error);
    }
    bool Flush(std::string& error) {
        // An empty buffer succeeds without calling the sink; the buffer is cleared even when the
        // write fails.
        bool ok = text_.empty() || sink_.Write(text_.data(), text_.size(), error);
        text_.clear();
        return ok;
    }

private:
    TextSink& sink_;
    std::string text_;
};

class StringSink : public TextSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    // Appends everything and never reports an error, so it cannot fail a reduction.
    bool Write(const char* data, std::size_t size, std::string&) override {
        out_.append(data, size);
        return true;
    }

private:
    std::string& out_;
};

// Runs `take` on the event of every record of the source, in stream order.
template <typename Take>
bool EachEvent(RawRecordSource& source, std::vector<unsigned char>& block, Take take, std::string& error) {
    RawEventReader reader;
    ReduceEvent event;
    std::size_t count = source.Count();
    for (std::size_t first = 0; first < count; first += kBlockRecords) {
        // The last block takes what remains: 10000 records read as 4096, 4096 and 1808.
        std::size_t n = std::min(kBlockRecords, count - first);
        if (!source.Read(first, n, block.data(), error)) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (reader.Read(block.data() + i * kRawRecordSize, event) && !take(event)) return false;
    }
    return true;
}

} // namespace

bool RawEventReader::Read(const unsigned char* rec, ReduceEvent& event) {
    // Byte order comes from the last INST record read, kept across calls, so records must arrive
    // in stream order.
    auto u32 = [&](std::size_t at) { return bigEndian_ ? GetBeU32(rec + at) : GetLeU32(rec + at); };
    auto f32 = [&](std::size_t at) { return static_cast<double>(bigEndian_ ? GetBeF32(rec + at) : GetLeF32(rec + at)); };
    // Whole metres and thousandths, each part in the record's byte order.
    auto fixed = [&](std::size_t at) {
        auto whole = static_cast<std::int32_t>(u32(at));
        auto thousandths = bigEndian_ ? GetBeS16(rec + at + 4) : GetLeS16(rec + at + 4);
        // Whole 12 with thousandths 345 gives 12.345.
        return whole + thousandths / 1000.0;
    };
    auto coords = [&](std::size_t at) {
        event.HasCoords = true;
        event.N = fixed(at);
        event.E = fixed(at + 6);
        event.Z = fixed(at + 12);
    };
    auto common = [&](ReduceEventKind kind) {
        // Resetting the event keeps no field of the previous record.
        event = ReduceEvent();
        event.Kind = kind;
        event.Name = RawReadNulText(rec, 1, 9);
        // The code is read only when its first byte is non-zero; otherwise it stays empty.
        if (rec[10] != 0) event.Code = RawReadNulText(rec, 10, 9);
        event.Height = f32(19);
        event.StationKey = rec[kRawLinkOffset];
    };
    switch (rec[0]) {
    case static_cast<unsigned char>(RawKind::CRD):
        common(ReduceEventKind::Point);
        coords(23);
        return true;
    case static_cast<unsigned char>(RawKind::DIST):
    case static_cast<unsigned char>(RawKind::ANG):
        common(ReduceEventKind::Observation);
        // Both angles are stored as unsigned whole seconds.
        event.Za = u32(27) * kRadiansPerSecond;
        event.Ha = u32(31) * kRadiansPerSecond;
        if (rec[0] == static_cast<unsigned char>(RawKind::DIST)) {
            event.Slope = f32(23);
            // A distance that is no number was not measured.
            event.HasDistance = std::isfinite(event.Slope);
        }
        return true;
    case static_cast<unsigned char>(RawKind::STN):
        common(ReduceEventKind::Station);
        coords(23);
        return true;
    case static_cast<unsigned char>(RawKind::PT):
        // A PT record has no code or height: only a name and coordinates from offset 19.
        event = ReduceEvent();
        event.Kind = ReduceEventKind::Point;
        event.Name = RawReadNulText(rec, 1, 9);
        coords(19);
        return true;
    case static_cast<unsigned char>(RawKind::BS):
        common(ReduceEventKind::Backsight);
        coords(23);
        return true;
    case static_cast<unsigned char>(RawKind::INST):
        bigEndian_ = RawInstBigEndian(rec);
        return false;
    case static_cast<unsigned char>(RawKind::BKB):
    case static_cast<unsigned char>(RawKind::JOB):
    case static_cast<unsigned char>(RawKind::UNIT):
        return false;
    default:
        // An unrecognised kind still yields an event, a default one, so the reducer sees it.
        event = ReduceEvent();
        return true;
    }
}

RawTextFailure ReduceRawRecords(RawRecordSource& source, TextSink& sink, const ReduceOptions& options, int unit,
                                ReduceReport& report, std::string& error) {
    std::vector<unsigned char> block(kBlockRecords * kRawRecordSize);
    Reducer reducer(options);
    // Orienting needs every event surveyed before any point is taken, hence a whole first pass.
    if (options.Orient &&
        !EachEvent(source, block, [&](const ReduceEvent& e) { return reducer.Survey(e), true; }, error))
        return RawTextFailure::Input;
    TextBuffer text(sink);
    ReducedPoint point;
    bool outputFailed = false;
    bool ok = EachEvent(
        source, block,
        [&](const ReduceEvent& e) {
            // A failed write sets `outputFailed`, which also stops the walk, so no later lines are
            // attempted.
            if (reducer.Take(e, point) && !text.Add(ReducedPointLine(point, unit), error)) outputFailed = true;
            return !outputFailed;
        },
        error);
    // The report is filled even when the reduction fails.
    report = reducer.Report();
    // Output is checked before input because an output failure also makes `ok` false.
    if (outputFailed) return RawTextFailure::Output;
    if (!ok) return RawTextFailure::Input;
    if (!text.Flush(error)) return RawTextFailure::Output;
    return RawTextFailure::None;
}

std::string ReduceRawStream(const std::string& rawStream, const ReduceOptions& options, int unit,
                            ReduceReport& report) {
    std::string out;
    RawMemorySource source(rawStream);
    StringSink sink(out);
    std::string error;
    // The failure is not passed on; `out` holds whatever lines reached the sink.
    ReduceRawRecords(source, sink, options, unit, report, error);
    return out;
}

TableReduceOutcome ReduceRawStreamForTable(const std::string& rawStream, std::size_t rowLimit) {
    TableReduceOutcome out;
    ReduceReport report;
    out.lines = SplitTextLines(ReduceRawStream(rawStream, ReduceOptions(), 0, report));
    for (const std::string& line : SplitTextLines(ReduceReportText(report)))
        if (!line.empty()) out.notices.push_back(line);
    // 16010 lines with a row limit of 15999 leave out 11; the table keeps the first 15999 and the
    // notice names all 16010.
    if (out.lines.size() > rowLimit) {
        const std::size_t all = out.lines.size();
        out.leftOut = all - rowLimit;
        out.lines.resize(rowLimit);
        out.notices.push_back(RowLimitNotice(rowLimit, out.leftOut, "points are computed") +
                              "; tslink-cli reduce writes all " + std::to_string(all));
    }
    return out;
}
