/*
 * Reduces a field file to coordinate lines and fills the window's table from a field file.
 * ReduceFieldSource reads records through ReadFieldSource, turns them into reduce events with a
 * FieldReduceAdapter and lets a Reducer compute the points; with Orient every event is held until
 * the file is read, surveyed, then taken. ImportFieldForTable and ReduceFieldForTable open the
 * file through ReadForTable, whose TableTaker keeps the first rows and counts the rest; then they
 * add their notices.
 */
#include "job/FieldFileJobs.h"

#include "job/Import.h"
#include "records/JobText.h"

FieldReadOutcome ReduceFieldSource(const FieldSource& source, const std::string& key,
                                   const FieldReduceStation& station, const ReduceOptions& options, int unit,
                                   const FieldOutput& line, ReduceReport& report, const FieldChosen& chosen) {
    Reducer reducer(options);
    FieldReduceAdapter adapter(station);
    ReducedPoint point;
    // With Orient the reducer sees every event twice: they are held.
    struct Held {
        ReduceEvent event;
        bool write;
    };
    std::vector<Held> held;
    // The stand-in station's point is no point of the file: not handed on,
    // and not counted in the report.
    std::size_t unwritten = 0;
    // Once `line` returns false no more lines are handed on; the reducer still takes events, and
    // the piece callback returns false so reading stops.
    bool going = true;
    auto take = [&](const ReduceEvent& e, bool write) {
        // Take returns true only when the event completes a point in `point`.
        if (!reducer.Take(e, point)) return;
        if (!write) {
            ++unwritten;
            return;
        }
        if (going) going = line(ReducedPointLine(point, unit));
    };
    FieldReadOutcome o = ReadFieldSource(
        source, key,
        [&](const FieldRecord& r) {
            adapter.Take(r, [&](const ReduceEvent& e, bool write) {
                // With Orient nothing reaches the reducer while the file is read.
                if (options.Orient) held.push_back({e, write});
                else take(e, write);
            });
        },
        [&] { return going; }, chosen);
    // A failed read returns before `report` is assigned, so the caller's report is untouched.
    if (!o.Ok()) return o;
    if (options.Orient) {
        // All events are surveyed first, then taken in the same order; the second pass runs after
        // reading, so a refusing `line` is recorded as Stopped here.
        for (const Held& h : held) reducer.Survey(h.event);
        for (const Held& h : held) take(h.event, h.write);
        if (!going) o.end = FieldReadEnd::Stopped;
    }
    for (std::string& n : adapter.Notices()) o.notices.push_back(std::move(n));
    report = reducer.Report();
    // Example: the reducer reports 11 points, one of them the unwritten station's, so the report
    // says 10.
    report.Points -= unwritten;
    return o;
}

std::string NoFieldPointsNotice(const std::string& inputName) {
    return inputName + " holds no point with coordinates";
}

namespace {

// Keeps the first `rowLimit` lines and counts the rest.
struct TableTaker {
    TableTaker(FieldTableLines& o, std::size_t limit) : out(o), rowLimit(limit) {}
    void Line(std::string_view line) {
        // With rowLimit 0 every line is counted as left out.
        if (out.lines.size() < rowLimit) out.lines.emplace_back(line);
        else ++out.leftOut;
    }
    // The import hands on whole lines ended by CR LF, in pieces.
    void Lines(std::string_view bytes) {
        std::size_t at = 0;
        // Each piece must end on CR LF: bytes after a piece's last CR LF are not taken as a line.
        for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string_view::npos; at = end + 2)
            Line(bytes.substr(at, end - at));
    }
    FieldTableLines& out;
    std::size_t rowLimit;
};

// Opens the file at `path` and hands `read` its bytes and a taker of the
// table's lines: what both operations of the table begin with.
template <class Read>
FieldReadOutcome ReadForTable(const std::string& path, std::size_t rowLimit, FieldTableLines& out, Read read) {
    // Reset first, so a reused FieldTableLines starts empty; when the file does not open, `out`
    // stays empty.
    out = FieldTableLines();
    FieldReadOutcome o;
    FieldSource source;
    if (!OpenFieldSource(path, source, o.error)) {
        o.end = FieldReadEnd::CannotRead;
        return o;
    }
    TableTaker taker(out, rowLimit);
    return read(source, taker);
}

} // namespace

FieldReadOutcome ImportFieldForTable(const std::string& path, const std::string& key, int unit,
                                     std::size_t rowLimit, const std::string& inputName, FieldTableLines& out) {
    FieldReadOutcome o = ReadForTable(path, rowLimit, out, [&](const FieldSource& source, TableTaker& taker) {
        // The table never refuses bytes, so the import reads to the end of the file.
        return ImportFieldSource(source, key, unit, [&](std::string_view bytes) {
            taker.Lines(bytes);
            return true;
        });
    });
    if (!o.Ok()) return o;
    // This notice follows the import's own notices and comes before the row limit's.
    if (o.points == 0) o.notices.push_back(NoFieldPointsNotice(inputName));
    if (out.leftOut) o.notices.push_back(RowLimitNotice(out.lines.size(), out.leftOut));
    return o;
}

FieldReadOutcome ReduceFieldForTable(const std::string& path, const std::string& key, int unit,
                                     std::size_t rowLimit, FieldTableLines& out) {
    FieldReadOutcome o = ReadForTable(path, rowLimit, out, [&](const FieldSource& source, TableTaker& taker) {
        return ReduceFieldSource(source, key, FieldReduceStation(), ReduceOptions(), unit,
                                 [&](std::string_view line) {
                                     taker.Line(line);
                                     return true;
                                 },
                                 out.report);
    });
    if (!o.Ok()) return o;
    // The report's text becomes one notice per line, blank lines dropped.
    for (const std::string& line : SplitTextLines(ReduceReportText(out.report)))
        if (!line.empty()) o.notices.push_back(line);
    if (out.leftOut) {
        // Example: 1000 rows kept and 250 left out give "writes all 1250".
        const unsigned long long all = out.lines.size() + out.leftOut;
        o.notices.push_back(RowLimitNotice(out.lines.size(), out.leftOut, "points are computed") +
                            "; tslink-cli reduce writes all " + std::to_string(all));
    }
    return o;
}
