#include "interchange/Data_format.h"

#include <cmath>
#include <string_view>

#include "records/LineReader.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

const char kDxfHead[] = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
const char kDxfTail[] = "0\r\nENDSEC\r\n0\r\nEOF";
const char kImportFilterText[] =
    "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV";
const char kPolarFilterText[] = "Polar Format Dat(*.dat)|*.dat";

namespace {

const char kExportFilterBase[] = "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
                                 "AutoCAD DXF File(*.DXF)|*.DXF";

// The export of a large job reads every field once, as a view into its
// line (RecordView), without copying.
using Fields = RecordView;

std::string_view TrimView(std::string_view v) {
    std::size_t b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= 32) --e;
    return v.substr(b, e - b);
}

} // namespace

namespace {

Fields ReadFields(std::string_view line) { return ReadRecordView(line); }
bool RebuildFields(Fields& r) { return RebuildRecordView(r); }

void Append(std::string& out, std::string_view v) { out.append(v.data(), v.size()); }

void AppendPts(std::string& out, const Fields& r) {
    Append(out, r.f[0]);
    out += ',';
    Append(out, r.f[2]);
    out += ',';
    Append(out, r.f[1]);
    out += ',';
    Append(out, r.f[3]);
    out += ',';
    Append(out, r.f[4]);
}

void AppendQuoted(std::string& out, std::string_view field) {
    out += '"';
    std::size_t from = 0, quote;
    while ((quote = field.find('"', from)) != std::string_view::npos) {
        Append(out, field.substr(from, quote + 1 - from));
        out += '"';
        from = quote + 1;
    }
    Append(out, field.substr(from));
    out += '"';
}

void AppendCsv(std::string& out, const Fields& r) {
    AppendQuoted(out, r.f[0]);
    out += ',';
    AppendQuoted(out, r.f[1]);
    out += ',';
    AppendQuoted(out, r.f[2]);
    out += ',';
    AppendQuoted(out, r.f[3]);
    if (!r.f[4].empty()) {
        out += ',';
        AppendQuoted(out, r.f[4]);
    }
}

void AppendDxf(std::string& out, const Fields& r) {
    const std::string_view e = r.f[2];
    const std::string_view n = r.f[1];
    const std::string_view z = r.f[3];
    out += "0\r\nPOINT\r\n8\r\npoint\r\n10\r\n";
    Append(out, e);
    out += "\r\n20\r\n";
    Append(out, n);
    out += "\r\n30\r\n";
    Append(out, z);
    out += "\r\n0\r\nTEXT\r\n8\r\nPT#\r\n10\r\n";
    Append(out, e);
    out += "\r\n20\r\n";
    Append(out, n);
    out += "\r\n30\r\n";
    Append(out, z);
    out += "\r\n40\r\n0.2\r\n1\r\n";
    Append(out, r.f[0]);
}

void AppendDecimal(std::string& out, long long v) {
    char buf[24];
    int len = 0;
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        buf[len++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) out += '-';
    while (len) out += buf[--len];
}

// A field index outside 0..4 (never produced by the settings file or the
// dialog) selects an empty field instead of reading past the record.
std::string_view UserField(const Fields& r, int index) {
    return (index >= 0 && index < 5) ? r.f[index] : std::string_view();
}

void AppendUser(std::string& out, const Fields& r, long long seq, const USER_DEF_FORMAT& fmt) {
    if (fmt.AddSeqNumber == 1) {
        AppendDecimal(out, seq);
        out += ',';
    }
    for (int k = 0; k < 4; ++k) {
        if (k) out += ',';
        Append(out, UserField(r, fmt.FieldOrder[k]));
    }
    const std::string_view last = UserField(r, fmt.FieldOrder[4]);
    if (!last.empty()) {
        out += ',';
        Append(out, last);
    }
}

bool IsCsvBlank(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}


} // namespace

// ---------------------------------------------------------------------------
// Export

void AppendExportRecord(std::string& out, const RecordView& r, ExportFormat format, long long seq,
                        const USER_DEF_FORMAT& userFormat) {
    switch (format) {
    case ExportFormat::Pts: AppendPts(out, r); break;
    case ExportFormat::Csv: AppendCsv(out, r); break;
    case ExportFormat::Dxf: AppendDxf(out, r); break;
    case ExportFormat::User: AppendUser(out, r, seq, userFormat); break;
    }
}

std::string ExportPtsLine(const std::string& line) {
    std::string out;
    AppendPts(out, ReadFields(line));
    return out;
}

std::string ExportCsvLine(const std::string& line) {
    std::string out;
    AppendCsv(out, ReadFields(line));
    return out;
}

std::string ExportDxfEntities(const std::string& line) {
    std::string out;
    AppendDxf(out, ReadFields(line));
    return out;
}

std::string ExportUserLine(const std::string& line, long long seq, const USER_DEF_FORMAT& fmt) {
    std::string out;
    AppendUser(out, ReadFields(line), seq, fmt);
    return out;
}

namespace {

void AppendRecord(std::string& out, const Fields& r, ExportFormat format, long long seq,
                  const USER_DEF_FORMAT& userFormat) {
    AppendExportRecord(out, r, format, seq, userFormat);
    out += "\r\n";
}

// Output bytes per record, with room to spare, so the file is built in one
// allocation.
std::size_t BytesPerRecord(ExportFormat format) { return format == ExportFormat::Dxf ? 176 : 72; }

} // namespace

std::string ExportCoordFile(const std::vector<std::string>& lines, ExportFormat format,
                            const USER_DEF_FORMAT& userFormat) {
    std::string out;
    out.reserve(lines.size() * BytesPerRecord(format) + sizeof kDxfHead + sizeof kDxfTail);
    if (format == ExportFormat::Dxf) out += kDxfHead;
    long long seq = 0;
    for (const std::string& line : lines) AppendRecord(out, ReadFields(line), format, ++seq, userFormat);
    if (format == ExportFormat::Dxf) out += kDxfTail;
    return out;
}

struct JobFileExporter::Impl {
    ExportFormat format;
    USER_DEF_FORMAT user;
    TextLineSplitter lines;
    long long seq = 0;
    bool started = false;

    void Begin(std::string& out) {
        if (started) return;
        started = true;
        if (format == ExportFormat::Dxf) out += kDxfHead;
    }
    void Line(std::string_view line, std::string& out) {
        Fields r = ReadFields(line);
        if (RebuildFields(r)) AppendRecord(out, r, format, ++seq, user);
    }
};

JobFileExporter::JobFileExporter(ExportFormat format, const USER_DEF_FORMAT& userFormat)
    : impl_(new Impl{format, userFormat, TextLineSplitter(), 0, false}) {}

JobFileExporter::~JobFileExporter() = default;

bool JobFileExporter::Feed(std::string_view piece, std::string& out) {
    impl_->Begin(out);
    return impl_->lines.Feed(piece, [&](std::string_view line) { impl_->Line(line, out); });
}

bool JobFileExporter::Finish(std::string& out) {
    impl_->Begin(out);
    if (!impl_->lines.Finish([&](std::string_view line) { impl_->Line(line, out); })) return false;
    if (impl_->format == ExportFormat::Dxf) out += kDxfTail;
    return true;
}

long long JobFileExporter::Records() const { return impl_->seq; }
unsigned long long JobFileExporter::LongLine() const { return impl_->lines.LongLine(); }

struct LineStream::Impl {
    TextLineSplitter lines;
};

LineStream::LineStream() : impl_(new Impl) {}
LineStream::~LineStream() = default;

bool LineStream::Feed(std::string_view piece, const std::function<void(std::string_view)>& each) {
    return impl_->lines.Feed(piece, each);
}

bool LineStream::Finish(const std::function<void(std::string_view)>& each) { return impl_->lines.Finish(each); }

unsigned long long LineStream::LongLine() const { return impl_->lines.LongLine(); }

std::string ExportJobBytes(const std::string& jobBytes, ExportFormat format, const USER_DEF_FORMAT& userFormat) {
    std::string out;
    // A job line is 56 bytes with its line end.
    out.reserve(jobBytes.size() / 56 * BytesPerRecord(format) + 4096);
    JobFileExporter exporter(format, userFormat);
    exporter.Feed(jobBytes, out);
    exporter.Finish(out);
    return out;
}

std::string ExportFilterText(const USER_DEF_FORMAT& userFormat) {
    std::string filter = kExportFilterBase;
    filter += '|';
    filter += userFormat.DefName;
    filter += "(User's)|";
    filter += userFormat.DefFileExt.empty() ? std::string("*.*") : "*." + userFormat.DefFileExt;
    return filter;
}

std::string ExportDefaultExt(const USER_DEF_FORMAT& userFormat) {
    return userFormat.DefFileExt.empty() ? std::string() : std::string("*.pts");
}

// ---------------------------------------------------------------------------
// Import

std::string ImportPtsLine(const std::string& text) {
    // File order PT, E, N, Z, CODE; widths and which fields are coordinates.
    static const std::size_t kWidth[5] = {8, 11, 11, 11, 8};
    static const bool kCoord[5] = {false, true, true, true, false};
    std::string field[5];
    bool have[5] = {false, false, false, false, false};

    std::size_t pos = 0;
    int taken = 0;
    for (; taken < 5; ++taken) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) break;
        std::string& f = field[taken];
        for (std::size_t i = pos; i < comma && f.size() < kWidth[taken]; ++i)
            if (text[i] != ' ') f += text[i];
        if (kCoord[taken]) {
            double v = ReadDecimal(f);
            if (v > 10000000.0 || v < -1000000.0) f = "0";
        }
        have[taken] = true;
        pos = comma + 1;
    }
    if (taken < 5) {
        std::size_t rest = text.size() - pos;
        if (rest <= kWidth[taken]) {
            field[taken] = text.substr(pos);
            have[taken] = true;
        }
    }
    for (int k = 0; k < 5; ++k)
        if (!have[k] && kCoord[k]) field[k] = "0";
    return MakeCoordLine(TrimText(field[0]), TrimText(field[4]), TrimText(field[2]), TrimText(field[1]),
                         TrimText(field[3]));
}

namespace {

// How a CSV file separates its items. The program's own rule (comma) lets
// an unquoted blank end an item too; a file separated by semicolons (a
// spreadsheet set to a decimal comma writes such files) separates items
// only by the semicolon, blanks around them trimmed, and writes its
// coordinates with a decimal comma.
struct CsvDialect {
    char separator;
    bool blankEndsItem;
};
constexpr CsvDialect kCommaCsv = {',', true};
constexpr CsvDialect kSemicolonCsv = {';', false};

// Scans the items of a CSV line: blanks are bytes 1..32; leading blanks are
// skipped; an item in double quotes runs to the matching quote ("" inside
// stands for one quote), any other item to the next separator (or blank,
// when a blank ends an item); blanks, one separator and the blanks after it
// end each item. `each(item)` returns false to stop early. A quoted item
// with doubled quotes is built in `scratch[k]` (k = its index, while k <
// scratchCount; later ones share one buffer, valid until the next such
// item); the others are views into the line.
template <typename Each>
void ScanCsvItems(std::string_view text, const CsvDialect& dialect, std::string* scratch, std::size_t scratchCount,
                  Each each) {
    const std::size_t n = text.size();
    const char sep = dialect.separator;
    std::size_t i = 0, k = 0;
    std::string overflow; // doubled-quote items past the scratch strings
    while (i < n && IsCsvBlank(text[i])) ++i;
    while (i < n) {
        std::string_view item;
        if (text[i] == '"') {
            const std::size_t begin = ++i;
            bool doubled = false;
            std::size_t stop = n;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        doubled = true;
                        i += 2;
                        continue;
                    }
                    stop = i++;
                    break;
                }
                ++i;
            }
            item = text.substr(begin, stop - begin);
            if (doubled) {
                std::string& built = k < scratchCount ? scratch[k] : overflow;
                built.clear();
                for (std::size_t j = 0; j < item.size(); ++j) {
                    built += item[j];
                    if (item[j] == '"') ++j; // the second of a doubled pair
                }
                item = built;
            }
        } else {
            const std::size_t begin = i;
            while (i < n && text[i] != sep && !(dialect.blankEndsItem && IsCsvBlank(text[i]))) ++i;
            item = text.substr(begin, i - begin);
        }
        if (!each(item)) return;
        ++k;
        while (i < n && IsCsvBlank(text[i])) ++i;
        if (i < n && text[i] == sep) {
            ++i;
            while (i < n && IsCsvBlank(text[i])) ++i;
        }
    }
}

// The first five items of a CSV line as trimmed views, in the table's
// order (PT, N, E, Z, CODE); missing items are empty.
Fields CsvItems(std::string_view text, const CsvDialect& dialect, std::string (&scratch)[5]) {
    Fields r;
    std::size_t k = 0;
    ScanCsvItems(text, dialect, scratch, 5, [&](std::string_view item) {
        r.f[k] = TrimView(item);
        return ++k < 5;
    });
    return r;
}

// The five fields of a CSV line as views: items trimmed, cut to what the
// coordinate line reads back (8 bytes of PT and CODE, 11 of N, E and Z, so
// a long item cannot shift the fields after it), an empty N, E or Z as
// "0.000". `scratch` holds up to five items with doubled quotes.
Fields CsvFields(std::string_view text, std::string (&scratch)[5], const CsvDialect& dialect = kCommaCsv) {
    static const std::size_t kWidth[5] = {8, 11, 11, 11, 8};
    Fields r = CsvItems(text, dialect, scratch);
    for (int k = 0; k < 5; ++k)
        if (r.f[k].size() > kWidth[k]) r.f[k] = r.f[k].substr(0, kWidth[k]);
    for (int j = 1; j <= 3; ++j)
        if (r.f[j].empty()) r.f[j] = "0.000";
    return r;
}

// A coordinate written with a decimal comma ("100,5") as the same number
// with a point; anything else as it stands.
std::string_view PointDecimal(std::string_view v, std::string& scratch) {
    const std::size_t comma = v.find(',');
    if (comma == std::string_view::npos || v.find_first_of(",.", comma + 1) != std::string_view::npos ||
        v.find('.') != std::string_view::npos)
        return v;
    scratch.assign(v.data(), v.size());
    scratch[comma] = '.';
    if (!IsNumberText(scratch)) return v;
    return scratch;
}

// What the coordinate items of a line say about it: a record (N and E
// numbers, Z empty or a number), numbers (N and E numbers, Z text), text
// (some of N, E, Z given and none a number: a header), or neither.
enum class CsvLineKind { Record, Numbers, Text, Other };

CsvLineKind ClassifyCsvLine(std::string_view text, const CsvDialect& dialect) {
    // Without its separator a line is one item in a dialect where only the
    // separator ends one (a quoted item followed by more text aside).
    if (!dialect.blankEndsItem && text.find(dialect.separator) == std::string_view::npos) return CsvLineKind::Other;
    std::string scratch[5], decimal[3];
    const Fields r = CsvItems(text, dialect, scratch);
    bool number[3], given[3];
    for (int j = 0; j < 3; ++j) {
        std::string_view v = r.f[j + 1];
        if (dialect.separator == ';') v = PointDecimal(v, decimal[j]);
        given[j] = !v.empty();
        number[j] = IsNumberText(v);
    }
    if (number[0] && number[1]) return number[2] || !given[2] ? CsvLineKind::Record : CsvLineKind::Numbers;
    if ((given[0] || given[1] || given[2]) && !number[0] && !number[1] && !number[2]) return CsvLineKind::Text;
    return CsvLineKind::Other;
}

} // namespace

bool IsNumberText(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i == n) return digits < 300; // no exponent: finite unless absurdly long
    if (s[i] == 'e' || s[i] == 'E') {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    // With an exponent the value must also be one a reader can hold (1e999
    // is not).
    double value = 0;
    ScanDecimal(s.data(), s.size(), value);
    return std::isfinite(value);
}

CsvFileReader::Result CsvFileReader::Line(std::string_view text, RecordView& r) {
    if (++line_ == 1 || !decided_) {
        if (line_ == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        // A line whose N and E read as numbers by the program's own rule
        // keeps that rule, for every line of the file: what was read right
        // before still is.
        const CsvLineKind comma = ClassifyCsvLine(text, kCommaCsv);
        const CsvLineKind semicolon = ClassifyCsvLine(text, kSemicolonCsv);
        if (comma == CsvLineKind::Record || comma == CsvLineKind::Numbers) {
            semicolons_ = false;
        } else if (semicolon == CsvLineKind::Record) {
            semicolons_ = true;
        } else if (line_ == 1 && (comma == CsvLineKind::Text || semicolon == CsvLineKind::Text)) {
            // A header: the next line decides the separator; failing that,
            // the one the header reads as text with.
            semicolons_ = comma != CsvLineKind::Text;
            header_.assign(text.data(), text.size());
            return Result::Header;
        }
        decided_ = true;
    }
    r = CsvFields(text, scratch_, semicolons_ ? kSemicolonCsv : kCommaCsv);
    for (std::string_view& f : r.f) f = TrimView(f);
    if (semicolons_) {
        std::string decimal[3];
        for (int j = 1; j <= 3; ++j) {
            std::string_view v = PointDecimal(r.f[j], decimal[j - 1]);
            if (v.data() != r.f[j].data()) r.f[j] = scratch_[j].assign(v.data(), v.size());
        }
    }
    return Result::Record;
}

std::vector<std::string> SplitCsvItems(const std::string& text) {
    std::vector<std::string> items;
    ScanCsvItems(text, kCommaCsv, nullptr, 0, [&](std::string_view item) {
        items.emplace_back(item);
        return true;
    });
    return items;
}

RecordView ReadCsvRecord(std::string_view text, std::string (&scratch)[5]) {
    // A field cut to its width may end in a blank the coordinate line would
    // not give back.
    RecordView r = CsvFields(text, scratch);
    for (std::string_view& f : r.f) f = TrimView(f);
    return r;
}

std::string ImportCsvLine(const std::string& text) {
    std::string scratch[5];
    const Fields r = CsvFields(text, scratch);
    return MakeCoordLine(std::string(r.f[0]), std::string(r.f[4]), std::string(r.f[1]), std::string(r.f[2]),
                         std::string(r.f[3]));
}

struct ImportFileConverter::Impl {
    ImportFormat format;
    TextLineSplitter lines;
    std::string scratch[5];
    long long records = 0;

    void Line(std::string_view text, std::string& out) {
        Fields r;
        std::string line;
        if (format == ImportFormat::Csv) {
            // The composed line would read back each field trimmed; read
            // them so straight away.
            r = CsvFields(text, scratch);
            for (std::string_view& f : r.f) f = TrimView(f);
        } else {
            line = ImportPtsLine(std::string(text));
            r = ReadFields(line);
        }
        if (!RebuildFields(r)) return;
        AppendCoordLine(out, r);
        out += "\r\n";
        ++records;
    }
};

ImportFileConverter::ImportFileConverter(ImportFormat format) : impl_(new Impl{format, TextLineSplitter(), {}, 0}) {}

ImportFileConverter::~ImportFileConverter() = default;

bool ImportFileConverter::Feed(std::string_view piece, std::string& out) {
    return impl_->lines.Feed(piece, [&](std::string_view line) { impl_->Line(line, out); });
}

bool ImportFileConverter::Finish(std::string& out) {
    return impl_->lines.Finish([&](std::string_view line) { impl_->Line(line, out); });
}

long long ImportFileConverter::Records() const { return impl_->records; }
unsigned long long ImportFileConverter::LongLine() const { return impl_->lines.LongLine(); }

std::string ImportFileToJobBytes(const std::string& bytes, ImportFormat format) {
    std::string out;
    out.reserve(bytes.size() * 2 + 64);
    ImportFileConverter converter(format);
    converter.Feed(bytes, out);
    converter.Finish(out);
    return out;
}

std::vector<std::string> ImportLines(const std::vector<std::string>& lines, ImportFormat format) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& l : lines)
        out.push_back(format == ImportFormat::Pts ? ImportPtsLine(l) : ImportCsvLine(l));
    return out;
}
