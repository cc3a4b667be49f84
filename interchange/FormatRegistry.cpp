/*
 * Keeps one process-wide table of interchange formats, seeded with the built-in pts, csv, dxf,
 * user and csv-header entries, and offers look-up, registration, labels, patterns and file sets
 * over it. For numeric formats it picks out the records that must be left out, and it drives both
 * the whole-file export (ExportTextLines) and the piecewise JobExport and JobImport. Records reach
 * a format's writer only after LeftOutReason accepts them. JobExport numbers them by position
 * (seq) and keeps a seq-to-line map so that file formats can report job-file lines. JobImport
 * passes bytes through the decoder and the line splitter to the format's reader, then rebuilds
 * each record it emits into `out`.
 */
#include "interchange/FormatRegistry.h"

#include <memory>
#include <utility>

#include "interchange/TextCp936.h"
#include "records/LineReader.h"

// Default hooks: importers with nothing pending at end of file, exporters with no head or tail,
// and writers with nothing to leave out or report.
void TextImporter::Finish(const Emit&) {}
void TextExporter::Begin(std::string&) {}
void TextExporter::End(std::string&) {}
std::vector<LeftOutRecord> FileExporter::LeftOut() const { return {}; }
std::vector<std::string> FileExporter::Notices() const { return {}; }
std::vector<std::string> TextExporter::Notices() const { return {}; }

namespace {

// ---------------------------------------------------------------------------
// Built-in writers

// pts, csv, dxf and user: the File > Export converters, each record on its
// own line, the DXF file inside its section head and tail.
// With lines, a DXF file also holds each line of coded points as a 3D
// polyline, after the points.
class ClassicExporter : public TextExporter {
public:
    // lines_ is set only for Dxf with settings.lines, so other formats never build lines. builder_
    // keeps the address of this object's own table_, which is declared before it and so is
    // constructed first.
    ClassicExporter(ExportFormat format, const ExportSettings& settings)
        : format_(format), user_(settings.userFormat), lines_(format == ExportFormat::Dxf && settings.lines),
          table_(settings.codeTable), builder_(&table_) {}
    void Begin(std::string& out) override {
        if (format_ == ExportFormat::Dxf) out += kDxfHead;
    }
    // Field order, as kFieldNames shows, is f[0] PT, f[1] N, f[2] E, f[3] Z, f[4] CODE; the
    // builder gets PT, CODE, N, E, Z.
    void Record(const RecordView& r, long long seq, std::string& out) override {
        AppendExportRecord(out, r, format_, seq, user_);
        out += "\r\n";
        if (lines_) builder_.Add(r.f[0], r.f[4], r.f[1], r.f[2], r.f[3]);
    }
    // The polylines go after every point and before the DXF tail; Finish also fills notices_,
    // which Notices reports afterwards.
    void End(std::string& out) override {
        if (lines_) AppendDxfCodeLines(out, builder_.Finish(notices_));
        if (format_ == ExportFormat::Dxf) out += kDxfTail;
    }
    std::vector<std::string> Notices() const override { return notices_; }

private:
    ExportFormat format_;
    USER_DEF_FORMAT user_;
    bool lines_;
    CodeTable table_;
    CodeLineBuilder builder_;
    std::vector<std::string> notices_;
};

// csv-header: the header PT,CODE,N,E,Z, then one record a line in that
// order, as RFC 4180 writes it (a field holding a comma, a quote or a line
// end is quoted, its quotes doubled; CR LF line ends), PT and CODE as UTF-8,
// so that spreadsheets and GDAL read it without being told anything.
class CsvHeaderExporter : public TextExporter {
public:
    void Begin(std::string& out) override { out += "PT,CODE,N,E,Z\r\n"; }
    // N, E and Z are written as raw bytes without conversion, since LeftOutReason has already
    // required them to be numbers for this numeric format.
    void Record(const RecordView& r, long long, std::string& out) override {
        AppendField(out, Utf8(r.f[0]));
        out += ',';
        AppendField(out, Utf8(r.f[4]));
        for (int k = 1; k <= 3; ++k) {
            out += ',';
            AppendField(out, r.f[k]);
        }
        out += "\r\n";
    }

private:
    // When converted, the returned view points into scratch_, so it is valid only until the next
    // Utf8 call; Record consumes each view in AppendField before converting the next field.
    std::string_view Utf8(std::string_view bytes) {
        if (IsAsciiText(bytes)) return bytes;
        scratch_ = Cp936ToUtf8(bytes);
        return scratch_;
    }
    // Only a field holding a comma, quote, CR or LF is quoted: a"b,c becomes "a""b,c", while abc
    // and an empty field are written bare.
    static void AppendField(std::string& out, std::string_view v) {
        bool quote = false;
        for (char c : v) quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
        if (!quote) {
            out.append(v.data(), v.size());
            return;
        }
        out += '"';
        for (char c : v) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    std::string scratch_;
};

// ---------------------------------------------------------------------------
// Built-in readers

class PtsImporter : public TextImporter {
public:
    // Every line yields exactly one record, numbered by call count. coordLine_ is a member so the
    // bytes the RecordView refers to stay alive while emit runs.
    void Line(std::string_view text, const Emit& emit) override {
        ++line_;
        coordLine_ = ImportPtsLine(std::string(text));
        emit(ReadRecordView(coordLine_), line_);
    }

private:
    std::string coordLine_;
    long long line_ = 0;
};

// ---------------------------------------------------------------------------
// The table

InterchangeFormat Classic(const char* key, const char* label, const char* extension, bool numeric,
                          ExportFormat exportFormat) {
    // Classic entries get an exporter only; BuiltInFormats adds textImport to the ones that read.
    InterchangeFormat f;
    f.key = key;
    f.label = label;
    f.extension = extension;
    f.numeric = numeric;
    f.textExport = [exportFormat](const ExportSettings& s) -> std::unique_ptr<TextExporter> {
        return std::make_unique<ClassicExporter>(exportFormat, s);
    };
    return f;
}

std::vector<InterchangeFormat> BuiltInFormats() {
    std::vector<InterchangeFormat> table;
    // The push order is the table order the dialogs list, so a new built-in belongs after user.
    table.push_back(Classic("pts", "Topcon GTS-700/600/800 Coords(*.pts)", "pts", true, ExportFormat::Pts));
    table.back().textImport = [](const ImportSettings&) { return std::unique_ptr<TextImporter>(new PtsImporter); };
    // The program's own CSV quotes every field and reads any text back: it
    // keeps a record whatever its fields hold.
    table.push_back(Classic("csv", "CSV File(comma separated)(*.CSV)", "CSV", false, ExportFormat::Csv));
    table.back().textImport = [](const ImportSettings& s) { return MakeCsvImporter(s.csv); };
    table.push_back(Classic("dxf", "AutoCAD DXF File(*.DXF)", "DXF", true, ExportFormat::Dxf));
    table.back().drawsLines = true;
    // Label and extension come from the settings (FormatLabel, FormatPattern).
    table.push_back(Classic("user", "", "", true, ExportFormat::User));
    // csv-header is built by hand because its writer is CsvHeaderExporter; it sets no textImport,
    // so ImportFormatKeys leaves it out.
    InterchangeFormat header;
    header.key = "csv-header";
    header.label = "CSV File with header PT,CODE,N,E,Z(*.csv)";
    header.extension = "csv";
    header.numeric = true;
    header.textExport = [](const ExportSettings&) { return std::unique_ptr<TextExporter>(new CsvHeaderExporter); };
    table.push_back(std::move(header));
    return table;
}

std::vector<InterchangeFormat>& Table() {
    // Built on the first call from any public function, RegisterInterchangeFormat included, so the
    // built-ins always come first.
    static std::vector<InterchangeFormat> table = BuiltInFormats();
    return table;
}

// The user format is recognised by key alone, so a registered format that replaces "user" also
// gets the settings' label, pattern and field check.
bool IsUser(const InterchangeFormat& format) { return format.key == "user"; }

// Indexed like RecordView::f, used to name the failing coordinate in reasons.
const char* const kFieldNames[5] = {"PT", "N", "E", "Z", "CODE"};

} // namespace

const std::vector<InterchangeFormat>& InterchangeFormats() { return Table(); }

const InterchangeFormat* FindInterchangeFormat(std::string_view key) {
    for (const InterchangeFormat& f : Table())
        if (f.key == key) return &f;
    return nullptr;
}

// A replacement keeps its table position; a new key goes to the end. push_back may move the
// vector's elements, so pointers and references from earlier look-ups (FindInterchangeFormat, a
// JobExport's format) do not survive an append.
void RegisterInterchangeFormat(InterchangeFormat format) {
    for (InterchangeFormat& f : Table())
        if (f.key == format.key) {
            f = std::move(format);
            return;
        }
    Table().push_back(std::move(format));
}

namespace {

// `path` first, then each other file of `files`.
std::vector<std::string> PathFirst(const std::string& path, const std::vector<std::string>& files) {
    // `path` is always first, even when `files` is empty; copies of `path` in `files` are dropped,
    // other duplicates kept.
    std::vector<std::string> out{path};
    for (const std::string& f : files)
        if (f != path) out.push_back(f);
    return out;
}

} // namespace

std::vector<std::string> ExportedFiles(const InterchangeFormat& format, const std::string& path,
                                       const ExportSettings& settings) {
    // Without exportFiles the result is just {path}.
    return PathFirst(path, format.exportFiles ? format.exportFiles(path, settings) : std::vector<std::string>());
}

std::vector<std::string> ImportedFiles(const InterchangeFormat& format, const std::string& path) {
    return PathFirst(path, format.importFiles ? format.importFiles(path) : std::vector<std::string>());
}

std::vector<std::string> ExportFormatKeys() {
    std::vector<std::string> keys;
    for (const InterchangeFormat& f : Table())
        if (f.CanExport()) keys.push_back(f.key);
    return keys;
}

std::vector<std::string> ImportFormatKeys() {
    std::vector<std::string> keys;
    for (const InterchangeFormat& f : Table())
        if (f.CanImport()) keys.push_back(f.key);
    return keys;
}

std::string FormatLabel(const InterchangeFormat& format, const ExportSettings& settings) {
    // For example, a DefName of Mine gives "Mine(User's)".
    return IsUser(format) ? settings.userFormat.DefName + "(User's)" : format.label;
}

std::string FormatPattern(const InterchangeFormat& format, const ExportSettings& settings) {
    const std::string& ext = IsUser(format) ? settings.userFormat.DefFileExt : format.extension;
    // An extension of txt gives "*.txt"; an empty one gives "*.*".
    return ext.empty() ? std::string("*.*") : "*." + ext;
}

// ---------------------------------------------------------------------------
// Records left out

std::string ShowableText(std::string_view text) {
    // Bytes below 0x20, and 0x7F, become \xNN (a tab becomes \x09); bytes from 0x80 up pass
    // unchanged, so multibyte text stays whole.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string LeftOutReason(const InterchangeFormat& format, const ExportSettings& settings, const RecordView& r) {
    // A non-numeric format such as csv never leaves a record out.
    if (!format.numeric) return {};
    // The user format checks only the coordinates it writes.
    bool writes[5] = {false, true, true, true, false};
    if (IsUser(format)) {
        writes[1] = writes[2] = writes[3] = false;
        // FieldOrder entries outside 1 to 3 are ignored, so a user format that writes no
        // coordinate leaves nothing out.
        for (int index : settings.userFormat.FieldOrder)
            if (index >= 1 && index <= 3) writes[index] = true;
    }
    std::string reason;
    // Each failing coordinate adds a clause, joined by "; ": N "x" and Z "y" give N "x" is not a
    // number; Z "y" is not a number.
    for (int k = 1; k <= 3; ++k) {
        if (!writes[k] || IsNumberText(r.f[k])) continue;
        if (!reason.empty()) reason += "; ";
        reason += std::string(kFieldNames[k]) + " \"" + ShowableText(r.f[k]) + "\" is not a number";
    }
    return reason;
}

std::string DescribeLeftOut(const LeftOutRecord& record) {
    return "line " + std::to_string(record.line) + " (" + ShowableText(record.pt) + "): " + record.reason;
}

std::string LeftOutMessage(const std::vector<LeftOutRecord>& records) {
    // One record takes the singular sentence, any other count the plural, zero included.
    std::string message = records.size() == 1
                              ? std::string("1 record was left out of the export:")
                              : std::to_string(records.size()) + " records were left out of the export:";
    for (const LeftOutRecord& r : records) message += "\n" + DescribeLeftOut(r);
    return message;
}

std::vector<LeftOutRecord> FindLeftOutRecords(const InterchangeFormat& format, const ExportSettings& settings,
                                              const std::vector<std::string>& lines) {
    std::vector<LeftOutRecord> out;
    // `line` is the 1-based index into `lines`, matching the seq ExportTextLines gives the same
    // record.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RecordView r = ReadRecordView(lines[i]);
        std::string reason = LeftOutReason(format, settings, r);
        if (!reason.empty())
            out.push_back({static_cast<long long>(i + 1), std::string(r.f[0]), std::move(reason)});
    }
    return out;
}

std::string ExportTextLines(const InterchangeFormat& format, const ExportSettings& settings,
                            const std::vector<std::string>& lines, std::vector<LeftOutRecord>* leftOut) {
    std::string out;
    // A format without a text writer gives an empty string and leaves `leftOut` untouched.
    if (!format.textExport) return out;
    std::unique_ptr<TextExporter> exporter = format.textExport(settings);
    // Only capacity is reserved, about 80 bytes a record plus room for the head; longer output
    // still grows.
    out.reserve(lines.size() * 80 + 64);
    exporter->Begin(out);
    long long seq = 0;
    for (const std::string& line : lines) {
        const RecordView r = ReadRecordView(line);
        // seq counts every record, those left out included, so written records keep their position
        // numbers and the numbering has gaps.
        ++seq;
        std::string reason = LeftOutReason(format, settings, r);
        if (reason.empty()) exporter->Record(r, seq, out);
        else if (leftOut) leftOut->push_back({seq, std::string(r.f[0]), std::move(reason)});
    }
    exporter->End(out);
    return out;
}

// ---------------------------------------------------------------------------
// A job file's export in pieces

struct JobExport::Impl {
    // A reference into the format table, so that entry must outlive this export.
    const InterchangeFormat& format;
    ExportSettings settings;
    std::unique_ptr<TextExporter> text;
    std::unique_ptr<FileExporter> file;
    JobRecordReader reader;
    long long seq = 0;
    long long written = 0;
    bool begun = false;
    std::vector<LeftOutRecord> leftOut;
    // Slot seq holds the job-file line of the record given that seq; slot 0 and the slots of
    // left-out records stay 0.
    std::vector<long long> lineOfSeq; // file formats: to name what they leave out
    std::string coordLine;
    std::string error; // the first write failure of a file format

    Impl(const InterchangeFormat& f, const ExportSettings& s) : format(f), settings(s) {
        if (f.textExport) text = f.textExport(s);
        else if (f.fileExport) file = f.fileExport(s);
    }

    // `line` is the job-file line from the reader; seq is the record's position among all records.
    void Record(const RecordView& r, long long line, std::string& out) {
        ++seq;
        std::string reason = LeftOutReason(format, settings, r);
        if (!reason.empty()) {
            leftOut.push_back({line, std::string(r.f[0]), std::move(reason)});
            return;
        }
        if (text) {
            text->Record(r, seq, out);
            ++written;
            return;
        }
        // After a file format's first write failure, later records are neither added nor counted,
        // though the left-out check still runs.
        if (!error.empty()) return;
        coordLine.clear();
        AppendCoordLine(coordLine, r);
        // The map grows to seq + 1 before the store, since seq rises by one per record.
        lineOfSeq.resize(static_cast<std::size_t>(seq) + 1, 0);
        lineOfSeq[static_cast<std::size_t>(seq)] = line;
        // A failed Add sets `error` and is not counted in written.
        if (file->Add(coordLine, seq, error)) ++written;
    }
};

JobExport::JobExport(const InterchangeFormat& format, const ExportSettings& settings)
    : impl_(new Impl(format, settings)) {}

JobExport::~JobExport() = default;

bool JobExport::IsText() const { return impl_->text != nullptr; }

bool JobExport::Open(const std::string& path, std::string& error) {
    // Text formats have nothing to open.
    if (!impl_->file) return true;
    return impl_->file->Open(path, error);
}

bool JobExport::Feed(std::string_view piece, std::string& out, std::string& error) {
    Impl& m = *impl_;
    // Neither a text nor a file writer: the format cannot export.
    if (!m.text && !m.file) {
        error = "the format " + m.format.key + " does not export";
        return false;
    }
    // Begin is written once, into the `out` of the first Feed.
    if (!m.begun && m.text) m.text->Begin(out);
    m.begun = true;
    if (!m.reader.Feed(piece, [&](const RecordView& r, long long line) { m.Record(r, line, out); })) {
        error = LongLineReason(m.reader.LongLine());
        return false;
    }
    // A file format's write error is reported on the Feed that hit it and on every later one.
    error = m.error;
    return error.empty();
}

bool JobExport::Finish(std::string& out, std::string& error) {
    Impl& m = *impl_;
    // An empty Feed writes Begin even when Feed was never called, and it reports any earlier error
    // before the reader is finished.
    if (!Feed(std::string_view(), out, error)) return false;
    if (!m.reader.Finish([&](const RecordView& r, long long line) { m.Record(r, line, out); })) {
        error = LongLineReason(m.reader.LongLine());
        return false;
    }
    if (!m.error.empty()) {
        error = m.error;
        return false;
    }
    if (m.text) {
        m.text->End(out);
    } else {
        // A file format's left-out lines hold seqs; they are mapped back to job-file lines where
        // the map covers them, and written drops by one each, since Add counted those records.
        for (LeftOutRecord r : m.file->LeftOut()) {
            if (r.line > 0 && static_cast<std::size_t>(r.line) < m.lineOfSeq.size())
                r.line = m.lineOfSeq[static_cast<std::size_t>(r.line)];
            m.leftOut.push_back(std::move(r));
            --m.written;
        }
    }
    return true;
}

// Text formats commit trivially: the caller writes their bytes.
bool JobExport::Commit(std::string& error) { return !impl_->file || impl_->file->Commit(error); }

long long JobExport::Written() const { return impl_->written; }

unsigned long long JobExport::LongLine() const { return impl_->reader.LongLine(); }

const std::vector<LeftOutRecord>& JobExport::LeftOut() const { return impl_->leftOut; }

std::vector<std::string> JobExport::Notices() const {
    // A file writer's notices take precedence; with no writer at all the list is empty.
    if (impl_->file) return impl_->file->Notices();
    return impl_->text ? impl_->text->Notices() : std::vector<std::string>();
}

// ---------------------------------------------------------------------------
// Imports of text formats

struct JobImport::Impl {
    std::unique_ptr<TextImporter> importer;
    bool tableRows = false;
    TextFileDecoder decoder;
    std::string decoded;
    TextLineSplitter lines;
    long long records = 0;
    std::vector<std::string> noNotices;
    std::vector<RefusedRecord> noRefused;
    std::string none;

    void Line(std::string_view text, std::string& out) {
        // The importer's line number is ignored; only the record matters here.
        importer->Line(text, [&](const RecordView& given, long long) { Take(given, out); });
    }
    void Take(const RecordView& r, std::string& out) {
        // For the table every record is kept. Otherwise AppendRebuiltLine may drop an incomplete
        // row, which then gets no line end and is not counted.
        if (tableRows) AppendCoordLine(out, r);
        else if (!AppendRebuiltLine(out, r)) return;
        out += "\r\n";
        ++records;
    }
    // A refusal is signalled by a non-empty fatal message on the importer.
    bool Refused() const { return importer && !importer->fatal.empty(); }
};

JobImport::JobImport(const InterchangeFormat& format, const ImportSettings& settings, bool tableRows)
    : impl_(new Impl) {
    if (format.textImport) impl_->importer = format.textImport(settings);
    impl_->tableRows = tableRows;
}

JobImport::~JobImport() = default;

bool JobImport::Feed(std::string_view piece, std::string& out) {
    Impl& m = *impl_;
    // Without a text reader the import accepts everything and produces nothing.
    if (!m.importer) return true;
    if (m.Refused()) return false;
    m.decoded.clear();
    m.decoder.Feed(piece, m.decoded);
    // The flag is set after each decode, before the lines reach the importer.
    m.importer->unicode = m.decoder.Unicode();
    // False either from the splitter (a line too long) or from a refusal during these lines.
    return m.lines.Feed(m.decoded, [&](std::string_view text) { m.Line(text, out); }) && !m.Refused();
}

bool JobImport::Finish(std::string& out) {
    Impl& m = *impl_;
    if (!m.importer) return true;
    if (m.Refused()) return false;
    m.decoded.clear();
    // Order: flush the decoder, split its last bytes, let the splitter give up an unterminated
    // last line, then let the importer settle an open record.
    m.decoder.Finish(m.decoded);
    m.importer->unicode = m.decoder.Unicode();
    if (!m.lines.Feed(m.decoded, [&](std::string_view text) { m.Line(text, out); })) return false;
    if (!m.lines.Finish([&](std::string_view text) { m.Line(text, out); })) return false;
    m.importer->Finish([&](const RecordView& given, long long) { m.Take(given, out); });
    return !m.Refused();
}

unsigned long long JobImport::LongLine() const { return impl_->lines.LongLine(); }

long long JobImport::Records() const { return impl_->records; }

const std::vector<std::string>& JobImport::Notices() const {
    return impl_->importer ? impl_->importer->notices : impl_->noNotices;
}

const std::vector<RefusedRecord>& JobImport::Refused() const {
    return impl_->importer ? impl_->importer->refused : impl_->noRefused;
}

CsvFileRefusal JobImport::Refusal() const {
    return impl_->importer ? impl_->importer->fatalKind : CsvFileRefusal::None;
}

const std::string& JobImport::RefusalText() const { return impl_->importer ? impl_->importer->fatal : impl_->none; }

const std::string& JobImport::RefusedHeader() const {
    return impl_->importer ? impl_->importer->fatalHeader : impl_->none;
}

std::vector<std::string> ImportTextBytes(const InterchangeFormat& format, std::string_view bytes,
                                         std::vector<std::string>* notices, const ImportSettings& settings) {
    // Feed and Finish results are ignored, so the rows produced before a refusal or long line are
    // still returned.
    JobImport job(format, settings, true);
    std::string out;
    job.Feed(bytes, out);
    job.Finish(out);
    if (notices) *notices = job.Notices();
    std::vector<std::string> rows;
    // Takes 54 bytes from every 56, dropping the CR LF that Take appends; this holds only while
    // each coordinate line is 54 bytes, and a shorter tail is dropped.
    for (std::size_t at = 0; at + 54 <= out.size(); at += 56) rows.push_back(out.substr(at, 54));
    return rows;
}
