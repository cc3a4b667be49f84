/*
 * Turns field file records into the job's coordinate lines of 54 columns plus CR LF.
 * FieldImportRules checks each record's name, code and range, composes its line into the string
 * `out` points to and gathers notices and refusals. FieldImport feeds a FieldFileReader in pieces
 * and must point the rules at the caller's string on each Feed and Finish. ReadFieldSource fills a
 * 1 MiB first piece, picks the format by key or by content, feeds the rest piece by piece and asks
 * its piece callback after each; ImportFieldSource collects lines and writes them in batches of at
 * least 1 MiB, and ListFieldSource writes a heading and a listing per record.
 */
#include "job/FieldImport.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "records/LineReader.h"
#include "records/Utf8Path.h"
#include "records/NumText.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

namespace {

// Both ends are inclusive in the range test in Record, in the job's unit.
constexpr double kJobMax = 10000000.0;
constexpr double kJobMin = -1000000.0;
// A name or code keeps at most 8 bytes in its 9 columns; a number's text at most 11 bytes in its
// 12 columns.
constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kNumberBytes = 11;
constexpr std::size_t kLineBytes = 54; // 9 + 9 + 3 * 12

// Bytes 0 to 31 and 127; bytes above 127 pass, so UTF-8 names are kept.
bool HasControl(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    return false;
}

// Indexed by the rules' unit, which the constructor keeps within 0 to 2.
const char* const kUnitWord[3] = {"m", "ft", "usft"};

} // namespace

// The job's rules applied to each record, the coordinate lines appended
// to `out`.
struct FieldImportRules {
    // A unit outside 0 to 2 falls back to 0, metres.
    explicit FieldImportRules(int u) : unit(u < 0 || u > 2 ? 0 : u) {}

    // The value in the job's unit: the file's own number when the file
    // holds the job's unit, so nothing is lost going through metres.
    double InJobUnit(const FieldLength& v) const {
        // Example: a value shown as 100.0 in US feet gives 100.0 for unit 2; for unit 1 its metres
        // are scaled by the international factor in long double.
        if (unit == 0) return v.metres;
        if ((unit == 1 && v.unit == FieldLengthUnit::Foot) || (unit == 2 && v.unit == FieldLengthUnit::UsFoot))
            return v.shown;
        const long double factor = unit == 1 ? kFeetPerMetreIntl : kFeetPerMetreUS;
        return static_cast<double>(static_cast<long double>(v.metres) * factor);
    }

    void Refuse(const FieldRecord& r, const std::string& why) {
        // Counted in leftOut and noted with its line, and with its point when it has a name.
        ++leftOut;
        refused.Add(why, r.line, r.name.empty() ? std::string() : "point " + ShowName(r.name));
    }

    // Control bytes are shown as \x and two hex digits: a tab in "A\tB" gives "A\x09B".
    static std::string ShowName(const std::string& name) {
        std::string s;
        for (char c : name) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b < 32 || b == 127) {
                static const char kHex[] = "0123456789ABCDEF";
                s += "\\x";
                s += kHex[b >> 4];
                s += kHex[b & 15];
            } else {
                s += c;
            }
        }
        return s;
    }

    // A notice of the job's rules about the point of `r`; its place is
    // only written out for the first of its kind.
    void Tell(FieldNotices& notices, const char* what, const FieldRecord& r) {
        if (!notices.Again(what)) notices.Add(what, r.line, "point " + ShowName(r.name));
    }

    void Record(const FieldRecord& r) {
        // Records without coordinates, or borrowed ones, are skipped silently and are not counted
        // as left out.
        if (!r.HasCoordinates() || r.borrowed) return;
        // The checks run in this order, and the first that fails gives the reason.
        if (r.name.empty()) return Refuse(r, "a point without a name left out");
        if (HasControl(r.name)) return Refuse(r, "a point name with a control character left out");
        if (HasControl(r.code)) return Refuse(r, "a code with a control character left out");
        const std::string_view name = r.name, code = r.code;
        // The coordinate line, as MakeCoordLine composes it (every field
        // here fits its columns): name and code in 9 columns each, N, E and
        // Z in 12, CR LF.
        char line[kLineBytes + 2];
        // Columns: name from 0, code from 9, N from 18, E from 30, Z from 42; longer names and
        // codes are cut to 8 bytes.
        std::memset(line, ' ', kLineBytes);
        std::memcpy(line, name.data(), std::min(name.size(), kNameBytes));
        std::memcpy(line + 9, code.data(), std::min(code.size(), kNameBytes));
        const FieldLength* values[3] = {&r.n, &r.e, &r.z};
        static const char* const kAxis[3] = {"N", "E", "Z"};
        for (int k = 0; k < 3; ++k) {
            char* const at = line + 18 + 12 * k;
            if (!values[k]->set) {
                // An unset value is written as 0.000 and noted once.
                std::memcpy(at, "0.000", 5);
                Tell(noHeight, "points without a height take Z 0.000", r);
                continue;
            }
            // A value in the job's range has a short text.
            const double v = InJobUnit(*values[k]);
            // A value outside the range is not formatted; a null end or a text longer than 11
            // bytes refuses the point, and the partly composed line is dropped.
            const char* end = v <= kJobMax && v >= kJobMin ? PutCoordFixed(at, v, 3) : nullptr;
            if (!end || end - at > static_cast<std::ptrdiff_t>(kNumberBytes))
                return Refuse(r, std::string("a point whose ") + kAxis[k] +
                                     " lies outside the job's range (-1000000 to 10000000 " + kUnitWord[unit] +
                                     ") left out");
        }
        line[kLineBytes] = '\r';
        line[kLineBytes + 1] = '\n';
        out->append(line, kLineBytes + 2);
        // The cut notices are given only for a point whose line was written.
        if (name.size() > kNameBytes) Tell(cuts, "point names longer than 8 bytes cut to 8", r);
        if (code.size() > kNameBytes) Tell(cuts, "codes longer than 8 bytes cut to 8", r);
        ++points;
    }

    // Appended to the reader's notices.
    void AddNotices(std::vector<std::string>& all) const {
        // The cuts come before the missing heights; the refusals are kept apart and given by
        // Refused.
        for (const FieldNotices* n : {&cuts, &noHeight})
            for (std::string& t : n->Texts()) all.push_back(std::move(t));
    }

    int unit;
    std::string* out = nullptr;
    long long points = 0;
    long long leftOut = 0;
    FieldNotices cuts, noHeight, refused;
};

struct FieldImport::Impl {
    // The reader's sink calls rules.Record through `this`, so the Impl must stay where it was
    // made.
    Impl(const FieldFormat& format, int unit) : rules(unit), reader(format, [this](const FieldRecord& r) { rules.Record(r); }) {}
    FieldImportRules rules;
    FieldFileReader reader;
};

FieldImport::FieldImport(const FieldFormat& format, int unit) : impl_(new Impl(format, unit)) {}

FieldImport::~FieldImport() = default;

bool FieldImport::Feed(std::string_view piece, std::string& out) {
    // Set again on each call, since the rules append to whichever string this call is given.
    impl_->rules.out = &out;
    return impl_->reader.Feed(piece);
}

bool FieldImport::Finish(std::string& out) {
    impl_->rules.out = &out;
    return impl_->reader.Finish();
}

long long FieldImport::Points() const { return impl_->rules.points; }

unsigned long long FieldImport::LongLine() const { return impl_->reader.LongLine(); }

std::vector<std::string> FieldImport::Notices() const {
    std::vector<std::string> all = impl_->reader.Notices();
    impl_->rules.AddNotices(all);
    return all;
}

std::vector<std::string> FieldImport::Refused() const { return impl_->rules.refused.Texts(); }

std::string ImportFieldBytes(const FieldFormat& format, std::string_view bytes, int unit,
                             std::vector<std::string>* notices, std::vector<std::string>* refused) {
    FieldImport job(format, unit);
    std::string out;
    // Finish runs only when Feed took every byte; `whole` false means a line was too long.
    const bool whole = job.Feed(bytes, out) && job.Finish(out);
    if (notices) {
        *notices = job.Notices();
        if (!whole) notices->push_back(LongLineReason(job.LongLine()) + "; the rest of the file is not read");
    }
    if (refused) *refused = job.Refused();
    return out;
}

namespace {

constexpr std::size_t kPiece = 1 << 20;

// The file's first piece is filled as far as the source gives (so the
// content test sees the file's start even from a pipe), then the rest.
bool FillFirst(const FieldSource& source, std::vector<char>& buffer, std::size_t& got, std::string& error) {
    // Reads until the buffer is full or the source gives 0 bytes, which from a pipe may take
    // several reads.
    got = 0;
    while (got < buffer.size()) {
        const std::size_t n = source(buffer.data() + got, buffer.size() - got, error);
        if (n == 0) break;
        got += n;
    }
    // True when the source set no error, however few bytes came.
    return error.empty();
}

} // namespace

const FieldFormat* DetectFieldFormat(const std::string& path) {
    // Only a regular file is looked into: the bytes read from a pipe are
    // gone, and the reader opened after this one would wait for ever for
    // a writer that has already finished.
    std::error_code ec;
    // A path that does not exist is no regular file either; `ec` keeps the check from throwing.
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) return nullptr;
    FieldSource source;
    std::string error;
    if (!OpenFieldSource(path, source, error)) return nullptr;
    std::vector<char> head(kFieldIdentifyBytes);
    std::size_t got = 0;
    // A read error is not reported: the format is guessed from whatever bytes came.
    FillFirst(source, head, got, error);
    return IdentifyFieldFile(std::string_view(head.data(), got));
}

bool OpenFieldSource(const std::string& path, FieldSource& source, std::string& error) {
    // A folder opens as a stream on Linux but has no bytes to give.
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
        error = std::strerror(EISDIR);
        return false;
    }
    std::FILE* file = OpenFileUtf8(path, "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // Shared so every copy of `source` uses the one file, which is closed when the last copy goes.
    std::shared_ptr<std::FILE> owned(file, [](std::FILE* f) { std::fclose(f); });
    source = [owned](char* data, std::size_t size, std::string& err) {
        const std::size_t n = std::fread(data, 1, size, owned.get());
        // Zero bytes without an error is the end of the file; `err` is set only on a read error.
        if (n == 0 && std::ferror(owned.get())) err = std::strerror(errno);
        return n;
    };
    return true;
}

FieldReadOutcome ReadFieldSource(const FieldSource& source, const std::string& key, const FieldRecordSink& sink,
                                 const std::function<bool()>& piece, const FieldChosen& chosen) {
    FieldReadOutcome o;
    std::vector<char> buffer(kPiece);
    std::size_t first = 0;
    if (!FillFirst(source, buffer, first, o.error)) {
        o.end = FieldReadEnd::CannotRead;
        return o;
    }
    const std::string_view head(buffer.data(), first);
    // An empty key means detection by content, otherwise the format named by `key`.
    o.format = key.empty() ? IdentifyFieldFile(head) : FindFieldFormat(key);
    if (!o.format) {
        o.end = FieldReadEnd::NotRecognised;
        o.error = key.empty() ? "not a field file of a format known by its content (tried " + FieldFormatList() + ")"
                              : "no field file format is called " + key;
        return o;
    }
    // `chosen` may stop the read before any record is taken.
    if (chosen && !chosen(*o.format)) {
        o.end = FieldReadEnd::Stopped;
        return o;
    }
    FieldFileReader reader(*o.format, sink);
    auto feed = [&](std::string_view bytes) {
        if (!reader.Feed(bytes)) {
            o.end = FieldReadEnd::LongLine;
            o.error = LongLineReason(reader.LongLine());
            return false;
        }
        if (!piece()) {
            o.end = FieldReadEnd::Stopped;
            return false;
        }
        return true;
    };
    // Later pieces are read only when the first filled the whole buffer; a shorter first fill
    // means the source had already ended.
    if (first && !feed(head)) return o;
    if (first == buffer.size()) {
        while (std::size_t n = source(buffer.data(), buffer.size(), o.error))
            if (!feed(std::string_view(buffer.data(), n))) return o;
        if (!o.error.empty()) {
            o.end = FieldReadEnd::CannotRead;
            return o;
        }
    }
    reader.Finish();
    o.notices = reader.Notices();
    // The callback is asked once more after Finish, so a stop decided after the last records is
    // reported.
    if (!piece()) o.end = FieldReadEnd::Stopped;
    return o;
}

FieldReadOutcome ImportFieldSource(const FieldSource& source, const std::string& key, int unit,
                                   const FieldOutput& write, const FieldChosen& chosen) {
    FieldImportRules rules(unit);
    std::string bytes;
    rules.out = &bytes;
    auto flush = [&](bool all) {
        // Example: 700 KiB gathered after a piece stay held; 1.2 MiB are written and cleared; the
        // final call writes any remainder.
        if (bytes.empty() || (!all && bytes.size() < kPiece)) return true;
        const bool ok = write(bytes);
        bytes.clear();
        return ok;
    };
    FieldReadOutcome o = ReadFieldSource(
        source, key, [&](const FieldRecord& r) { rules.Record(r); }, [&] { return flush(false); }, chosen);
    // The final write happens only when the read succeeded; its refusal marks the outcome Stopped.
    if (o.Ok() && !flush(true)) o.end = FieldReadEnd::Stopped;
    // Points, notices and refusals are filled in even when the read failed.
    o.points = rules.points;
    rules.AddNotices(o.notices);
    o.refused = rules.refused.Texts();
    o.leftOut = rules.leftOut;
    return o;
}

FieldReadOutcome ImportFieldPath(const std::string& path, const std::string& key, int unit, std::string& lines) {
    FieldSource source;
    FieldReadOutcome o;
    if (!OpenFieldSource(path, source, o.error)) {
        o.end = FieldReadEnd::CannotRead;
        return o;
    }
    return ImportFieldSource(source, key, unit, [&](std::string_view bytes) {
        // Every batch is appended, so the import never stops for the caller.
        lines.append(bytes.data(), bytes.size());
        return true;
    });
}

FieldReadOutcome ListFieldSource(const FieldSource& source, const std::string& key, const FieldOutput& line,
                                 const FieldChosen& chosen) {
    std::string text;
    bool going = true;
    // The heading goes out once the format is known; a refusing `line` stops the read before any
    // record.
    auto choose = [&](const FieldFormat& f) {
        if (chosen && !chosen(f)) return false;
        text = f.label + " field file (" + f.key + ")";
        return going = line(text);
    };
    return ReadFieldSource(
        source, key,
        [&](const FieldRecord& r) {
            // After `line` refuses, records are ignored and the piece callback ends the read.
            if (!going) return;
            text.clear();
            AppendFieldListing(text, r);
            going = line(text);
        },
        [&] { return going; }, choose);
}

FieldReadOutcome ListFieldPath(const std::string& path, const std::string& key, const FieldOutput& line) {
    FieldSource source;
    FieldReadOutcome o;
    if (!OpenFieldSource(path, source, o.error)) {
        o.end = FieldReadEnd::CannotRead;
        return o;
    }
    return ListFieldSource(source, key, line);
}
