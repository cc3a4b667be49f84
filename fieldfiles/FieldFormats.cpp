/*
 * Keeps the four field formats in one table and finds them by key or by content. FieldNotices
 * folds a reader's complaints into one line per kind, with a count of the rest. FieldFileReader
 * splits the bytes it is fed into lines with a TextLineSplitter and gives each line, with its
 * number, to the format's own reader, which passes finished records to the sink. Feed is called
 * for each piece and Finish once at the end, and only then are Notices and Summary complete.
 * ReadFieldBytes runs this over a whole buffer at once.
 */
#include "fieldfiles/FieldFormats.h"

#include "fieldfiles/FieldModules.h"
#include "records/LineReader.h"

void FieldNotices::Add(const std::string& what, unsigned long long line, const std::string& where) {
    auto it = kinds_.find(what);
    if (it != kinds_.end()) {
        ++it->second.more;
        return;
    }
    Kind k;
    k.first = "line " + std::to_string(line) + (where.empty() ? "" : ", " + where) + ": " + what;
    kinds_.emplace(what, std::move(k));
    order_.push_back(what);
}

// Looks the kind up before making the "word N" text, so repeats never build it.
void FieldNotices::Add(const std::string& what, unsigned long long line, int word) {
    auto it = kinds_.find(what);
    if (it != kinds_.end()) {
        ++it->second.more;
        return;
    }
    Add(what, line, "word " + std::to_string(word));
}

// The map's std::less<> comparator lets a string_view find a key without making a std::string.
bool FieldNotices::Again(std::string_view what) {
    auto it = kinds_.find(what);
    if (it == kinds_.end()) return false;
    ++it->second.more;
    return true;
}

// Walks order_ rather than the map, which would sort the kinds by their text.
std::vector<std::string> FieldNotices::Texts() const {
    std::vector<std::string> texts;
    for (const std::string& what : order_) {
        const Kind& k = kinds_.at(what);
        std::string t = k.first;
        if (k.more) t += " (and " + std::to_string(k.more) + " more like it)";
        texts.push_back(std::move(t));
    }
    return texts;
}

// Built once, on the first call, so the pointers that FindFieldFormat and IdentifyFieldFile return
// stay valid until the program ends.
const std::vector<FieldFormat>& FieldFormats() {
    static const std::vector<FieldFormat> formats = {
        GsiFieldFormat(),
        SdrFieldFormat(),
        Rw5FieldFormat(),
        NikonFieldFormat(),
    };
    return formats;
}

const FieldFormat* FindFieldFormat(std::string_view key) {
    for (const FieldFormat& f : FieldFormats())
        if (f.key == key) return &f;
    return nullptr;
}

std::vector<std::string> FieldFormatKeys() {
    std::vector<std::string> keys;
    for (const FieldFormat& f : FieldFormats()) keys.push_back(f.key);
    return keys;
}

std::string FieldFormatList() {
    std::string text;
    for (const FieldFormat& f : FieldFormats()) text += (text.empty() ? "" : ", ") + f.key + " (" + f.label + ")";
    return text;
}

// Only an Unmistakable answer counts, and Maybe is passed over. When two formats each claim the
// bytes, the answer is nullptr, so the caller falls back to -f.
const FieldFormat* IdentifyFieldFile(std::string_view head) {
    if (head.size() > kFieldIdentifyBytes) head = head.substr(0, kFieldIdentifyBytes);
    const FieldFormat* found = nullptr;
    for (const FieldFormat& f : FieldFormats()) {
        if (f.identify(head) != FieldMatch::Unmistakable) continue;
        if (found) return nullptr;
        found = &f;
    }
    return found;
}

FieldFile ReadFieldBytes(const FieldFormat& format, std::string_view bytes) {
    FieldFile file;
    FieldFileReader reader(format, [&](const FieldRecord& r) { file.records.push_back(r); });
    // No line limit here beyond the usual one: a longer line ends the read
    // with a notice, as it ends tslink-cli's.
    if (!reader.Feed(bytes) || !reader.Finish())
        file.notices.push_back(LongLineReason(reader.LongLine()) + "; the rest of the file is not read");
    // Inserted at the front, so a long-line notice stays last, after the reader's own.
    std::vector<std::string> notices = reader.Notices();
    file.notices.insert(file.notices.begin(), notices.begin(), notices.end());
    file.summary = reader.Summary();
    return file;
}

struct FieldFileReader::Impl {
    std::unique_ptr<FieldReader> reader;
    FieldRecordSink sink;
    TextLineSplitter lines;
};

// Each FieldFileReader gets a fresh reader from the format's factory, so notices and held state
// belong to one file.
FieldFileReader::FieldFileReader(const FieldFormat& format, FieldRecordSink sink)
    : impl_(new Impl{format.reader(), std::move(sink), TextLineSplitter()}) {}

FieldFileReader::~FieldFileReader() = default;

bool FieldFileReader::Feed(std::string_view piece) {
    Impl& i = *impl_;
    // The line's number is Lines() + 1, as FieldReader::Line numbers lines from 1.
    return i.lines.Feed(piece, [&](std::string_view line) { i.reader->Line(line, i.lines.Lines() + 1, i.sink); });
}

bool FieldFileReader::Finish() {
    Impl& i = *impl_;
    // The splitter hands over its last, unended line before the reader's Finish sends out what it
    // still holds.
    const bool ok = i.lines.Finish([&](std::string_view line) { i.reader->Line(line, i.lines.Lines() + 1, i.sink); });
    i.reader->Finish(i.sink);
    return ok;
}

unsigned long long FieldFileReader::LongLine() const { return impl_->lines.LongLine(); }

std::vector<std::string> FieldFileReader::Notices() const { return impl_->reader->notices.Texts(); }

std::string FieldFileReader::Summary() const { return impl_->reader->Summary(); }
