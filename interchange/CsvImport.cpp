/*
 * Reads delimited point files into job records, and decodes text files by their byte order mark.
 * CsvImporter receives lines one at a time and gathers the lines of a record whose quoted item
 * runs past a line end. On the first complete record it decides which separator the file uses and
 * whether that record is a header naming the columns. Every later record is split by that rule,
 * mapped to PT, N, E, Z, CODE, checked and converted field by field, and then either emitted or
 * listed in `refused` with its line. A refusal stored in `fatal` stops all further reading.
 * TextFileDecoder turns UTF-16 input into UTF-8 across pieces of any size and passes other bytes
 * through.
 */
#include "interchange/CsvImport.h"

#include <cstring>
#include <memory>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "interchange/TextCp936.h"
#include "records/LineReader.h"

// The UTF-8 bytes of U+FFFD, the Unicode replacement character, written for surrogates that cannot
// be paired and for a byte left over at the end.
const char kReplacementChar[] = "\xEF\xBF\xBD";

namespace {

const char* const kFieldNames[5] = {"PT", "N", "E", "Z", "CODE"};
// Byte widths each field is cut to, in the order of kFieldNames.
constexpr std::size_t kWidth[5] = {8, 11, 11, 11, 8};

// Header names of each field, compared in any case.
const char* const kNames[5][6] = {
    {"pt", "point", "name", "id", "pt#", nullptr},
    {"n", "north", "northing", nullptr},
    {"e", "east", "easting", nullptr},
    {"z", "elev", "elevation", "h", "height", nullptr},
    {"code", "desc", "description", nullptr},
};
// Kept outside the field numbers 0 to 4 so Decide can tell X and Y apart until xIsNorth maps them
// to N or E.
constexpr int kX = 10, kY = 11; // header names that say nothing of north

std::string Lower(std::string_view v) {
    std::string s(v);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool Blank(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // NUL is not a blank here, though Trim removes it.
    return u >= 1 && u <= 32;
}

std::string_view Trim(std::string_view v) {
    std::size_t b = 0, e = v.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= 32) --e;
    return v.substr(b, e - b);
}

// The field a header name stands for, kX, kY, or kCsvSkip.
int NameField(std::string_view name) {
    const std::string n = Lower(Trim(name));
    if (n == "x") return kX;
    if (n == "y") return kY;
    for (int f = 0; f < 5; ++f)
        for (const char* const* p = kNames[f]; *p; ++p)
            if (n == *p) return f;
    return kCsvSkip;
}

// How the items of a record are separated. A separator that is not a blank
// alone ends an item (blanks around items are trimmed); the program's own
// rule lets a blank end an item too.
struct Dialect {
    char separator = ',';
    bool blankEnds = true;
};
constexpr Dialect kProgramRule = {',', true};

struct Item {
    std::string text;
    bool quoted = false;
};

// Splits a record into items. False when a quoted item is still open at
// the end of the text (its record goes on on the next line).
bool ScanItems(std::string_view text, const Dialect& d, std::vector<Item>* items) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Blanks are skipped only when they are not the separator, so a tab-separated file keeps its
    // empty items.
    auto skipBlanks = [&] {
        while (i < n && Blank(text[i]) && text[i] != d.separator) ++i;
    };
    skipBlanks();
    while (i < n) {
        Item item;
        if (text[i] == '"') {
            item.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == '"') {
                    // A doubled quote inside a quoted item is one quote: "a""b" reads as a"b.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                item.text += text[i++];
            }
            // With `items` null the call only checks that every quote closes, which is how Take
            // tells a finished record from one that goes on.
            if (!closed) return false;
            if (!d.blankEnds) {
                // Text between the closing quote and the separator belongs
                // to the item.
                const std::size_t begin = i;
                while (i < n && text[i] != d.separator) ++i;
                item.text += std::string(Trim(text.substr(begin, i - begin)));
            }
        } else {
            const std::size_t begin = i;
            while (i < n && text[i] != d.separator && !(d.blankEnds && Blank(text[i]))) ++i;
            item.text = std::string(Trim(text.substr(begin, i - begin)));
        }
        if (items) items->push_back(std::move(item));
        skipBlanks();
        // Only one separator is eaten per item, so "a,,b" yields a, an empty item and b, while a
        // trailing separator adds no empty item.
        if (i < n && text[i] == d.separator) {
            ++i;
            skipBlanks();
        }
    }
    return true;
}

// True when `c` occurs in `text` outside quoted items (read by the
// program's rule).
bool HasOutsideQuotes(std::string_view text, char c) {
    bool quoted = false;
    for (char ch : text) {
        // Each quote toggles the state, so a doubled quote inside an item leaves it unchanged.
        if (ch == '"') quoted = !quoted;
        else if (ch == c && !quoted) return true;
    }
    return false;
}

// Reads a decimal comma: "12,5" becomes "12.5"; text with two commas or any point gives "", as
// does a result IsNumberText refuses.
std::string PointDecimal(std::string_view v) {
    const std::size_t comma = v.find(',');
    if (comma == std::string_view::npos || v.find(',', comma + 1) != std::string_view::npos ||
        v.find('.') != std::string_view::npos)
        return std::string();
    std::string s(v);
    s[comma] = '.';
    return IsNumberText(s) ? s : std::string();
}

bool IsNumberOrDecimalComma(std::string_view v) { return IsNumberText(v) || !PointDecimal(v).empty(); }

// A number written with groups: digits, a sign, and at least one
// thousands separator (comma, point, apostrophe) or blank between them.
enum class Grouped { No, Separator, Blank };
// Examples: "1 234" is Blank, "1,234,567" and "1.234.567" are Separator, "12.5" is No; a blank
// wins over a separator, and a sign counts only as the first byte.
Grouped GroupedNumber(std::string_view v) {
    bool digit = false, blank = false, sep = false;
    int points = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        if (c >= '0' && c <= '9') digit = true;
        else if ((c == '+' || c == '-') && i == 0) continue;
        else if (c == ' ' || c == '\t') blank = true;
        else if (c == 0xC2 && i + 1 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0xA0) blank = true, ++i;
        else if (c == 0xA0) blank = true;
        else if (c == ',' || c == '\'') sep = true;
        else if (c == '.') ++points;
        else return Grouped::No;
    }
    if (!digit) return Grouped::No;
    if (blank) return Grouped::Blank;
    if (sep || points > 1) return Grouped::Separator;
    return Grouped::No;
}

bool IsUtf8(std::string_view v) {
    std::size_t i = 0;
    while (i < v.size()) {
        const unsigned char c = static_cast<unsigned char>(v[i]);
        // The lead byte gives the count of continuation bytes: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two, 11110xxx three; any other lead is refused.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Leads 0xC0 and 0xC1 could only encode ASCII in two bytes, so they are refused.
        if (more < 0 || (more == 1 && c < 0xC2)) return false;
        // A sequence running past the end is refused; for a one-byte character the added 1 keeps
        // the test from ever firing.
        if (i + more >= v.size() + (more ? 0 : 1)) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(v[i + k]) & 0xC0) != 0x80) return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Cuts code page 936 text to `width` bytes without splitting a double-byte
// character.
std::string CutCp936(const std::string& s, std::size_t width) {
    if (s.size() <= width) return s;
    std::size_t i = 0;
    while (i < s.size()) {
        // A lead byte of 0x81 or more starts a double-byte character: with width 8 and seven ASCII
        // bytes before one, the cut falls at 7 so the character is not split.
        const std::size_t len = static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
        if (i + len > width) break;
        i += len;
    }
    return s.substr(0, i);
}

std::string Quoted(std::string_view v) { return "\"" + ShowableText(v) + "\""; }

// The most lines one record may span (quoted line ends in a notes field);
// past that its quote is taken as never closed.
constexpr std::size_t kMaxRecordLines = 64;

class CsvImporter : public TextImporter {
public:
    explicit CsvImporter(const CsvImportOptions& options) : options_(options) {}

    void Line(std::string_view text, const Emit& emit) override {
        // line_ counts every physical line, including continuations, so reported line numbers
        // match the file.
        ++line_;
        Take(std::string(text), line_, emit);
    }

    void Finish(const Emit& emit) override {
        while (!pending_.empty() && fatal.empty()) Unclosed(emit);
    }

    const std::vector<int>& Columns() const { return columns_; }

private:
    // One line, which may end a record or continue one.
    void Take(std::string text, long long line, const Emit& emit) {
        // After a fatal refusal every further line is ignored.
        if (!fatal.empty()) return;
        if (pending_.empty()) {
            if (ScanItems(text, ScanDialect(), nullptr)) {
                Record(text, line, emit);
                return;
            }
            pending_.push_back({std::move(text), line});
            pendingBytes_ = pending_.back().text.size();
            return;
        }
        // The +1 counts the line break the join puts back between lines.
        pendingBytes_ += text.size() + 1;
        pending_.push_back({std::move(text), line});
        std::string joined;
        // Lines are rejoined with "\n"; a multi-line item in a column mapped to a field is later
        // refused by Field, while one in a skipped column lets the record through.
        for (const Pending& p : pending_) joined += (joined.empty() && &p == &pending_.front() ? "" : "\n") + p.text;
        if (ScanItems(joined, ScanDialect(), nullptr)) {
            const long long first = pending_.front().line;
            pending_.clear();
            Record(joined, first, emit);
        } else if (pendingBytes_ > kMaxTextLineBytes || pending_.size() > kMaxRecordLines) {
            Unclosed(emit);
        }
    }

    // A quote opened on the first pending line is never closed: that line's
    // record is refused and the lines after it are read again on their own.
    void Unclosed(const Emit& emit) {
        // The rest is copied out before pending_ is cleared, because Take refills pending_ while
        // it runs.
        std::vector<Pending> rest(pending_.begin() + 1, pending_.end());
        refused.push_back({pending_.front().line, "a quoted field is never closed"});
        pending_.clear();
        pendingBytes_ = 0;
        for (Pending& p : rest) Take(std::move(p.text), p.line, emit);
    }

    Dialect ScanDialect() const { return decided_ ? dialect_ : kProgramRule; }

    // The first record decides the separator and the columns; false when it
    // is a header (or the file is refused).
    bool Decide(const std::string& text, long long line) {
        // Set first so every later record skips Decide, even when this one is a header or the file
        // is refused.
        decided_ = true;
        std::vector<Item> items;
        ScanItems(text, kProgramRule, &items);
        auto at = [&](std::size_t k) { return k < items.size() ? std::string_view(items[k].text) : std::string_view(); };
        std::vector<Item> semi;
        ScanItems(text, {';', false}, &semi);
        auto semiAt = [&](std::size_t k) { return k < semi.size() ? std::string_view(semi[k].text) : std::string_view(); };

        // Items 1 and 2 are the N and E positions in the default PT, N, E, Z, CODE order.
        const bool commaNumbers = IsNumberText(at(1)) && IsNumberText(at(2));
        // Between semicolons a decimal comma counts as a number and Z may be empty:
        // "P1;12,5;7,25;;K" is read as numbers.
        const bool semiNumbers = IsNumberOrDecimalComma(semiAt(1)) && IsNumberOrDecimalComma(semiAt(2)) &&
                                 (semiAt(3).empty() || IsNumberOrDecimalComma(semiAt(3)));
        if (!options_.columns.empty()) {
            columns_ = options_.columns;
            modern_ = true;
            // Semicolons win only when the comma reading does not already give numbers;
            // anySeparator lets a semicolon-only line still choose semicolons.
            ChooseDialect(text, semiNumbers && !commaNumbers, true);
            // With columns given, a first line whose N or E is not a number
            // is a header.
            std::vector<Item> own;
            ScanItems(text, dialect_, &own);
            for (std::size_t k = 0; k < columns_.size() && k < own.size(); ++k)
                if ((columns_[k] == 1 || columns_[k] == 2) && !own[k].text.empty() &&
                    !IsNumberOrDecimalComma(own[k].text) && GroupedNumber(own[k].text) == Grouped::No) {
                    Header(text, line);
                    return false;
                }
            return true;
        }
        // modern_ is still false on this path, so ChooseDialect keeps the program's rule.
        if (commaNumbers) {
            ChooseDialect(text, false);
            return true;
        }
        if (semiNumbers) {
            dialect_ = {';', false};
            return true;
        }
        // A header: N, E and Z items given and none a number, read by the
        // program's rule or between semicolons.
        bool given = false, number = false, semiGiven = false, semiNumber = false;
        for (std::size_t k = 1; k <= 3; ++k) {
            given = given || !at(k).empty();
            number = number || IsNumberText(at(k));
            semiGiven = semiGiven || !semiAt(k).empty();
            semiNumber = semiNumber || IsNumberOrDecimalComma(semiAt(k));
        }
        // Either reading can make the line a header; the semicolon one only when the line has a
        // semicolon outside quotes.
        const bool header = (given && !number) || (HasOutsideQuotes(text, ';') && semiGiven && !semiNumber);
        if (line != 1 || !header) {
            ChooseDialect(text, false);
            return true;
        }
        // The separator that finds the most names in it.
        const Dialect candidates[] = {{',', false}, {';', false}, {'\t', false}, kProgramRule};
        int best = -1;
        std::vector<int> bestFields;
        for (const Dialect& d : candidates) {
            std::vector<Item> names;
            ScanItems(text, d, &names);
            std::vector<int> fields;
            int known = 0;
            for (const Item& it : names) {
                fields.push_back(NameField(it.text));
                known += fields.back() != kCsvSkip;
            }
            if (known > best) {
                best = known;
                bestFields = fields;
                dialect_ = d;
            }
        }
        modern_ = true;
        Header(text, line);
        // best is 0 when no candidate found a single known name.
        if (best <= 0) {
            Refuse(CsvFileRefusal::UnknownHeader, "line " + std::to_string(line) +
                                                      " is a header that names none of the columns PT, N, E, Z, "
                                                      "CODE: " + ShowableText(text));
            return false;
        }
        bool seen[5] = {false, false, false, false, false};
        for (int& f : bestFields) {
            if (f == kX || f == kY) {
                if (options_.xIsNorth < 0) {
                    Refuse(CsvFileRefusal::XYUndecided,
                           "line " + std::to_string(line) + " is a header with X and Y columns, which do not say "
                                                            "which is north: " + ShowableText(text));
                    return false;
                }
                // With xIsNorth 1, X becomes N (1) and Y becomes E (2); with 0, the other way
                // round.
                f = (f == kX) == (options_.xIsNorth == 1) ? 1 : 2;
            }
            // A field named twice is taken from its first column.
            if (f != kCsvSkip) {
                if (seen[f]) f = kCsvSkip;
                else seen[f] = true;
            }
        }
        for (int f : {1, 2})
            if (!seen[f]) {
                Refuse(CsvFileRefusal::UnknownHeader, "line " + std::to_string(line) + " is a header without an " +
                                                          kFieldNames[f] + " column: " + ShowableText(text));
                return false;
            }
        columns_ = bestFields;
        // False: the header itself is not a record.
        return false;
    }

    // `anySeparator`: a semicolon separates too when nothing else does (a
    // header line, or a line read by given columns).
    void ChooseDialect(const std::string& text, bool semicolons, bool anySeparator = false) {
        // A file without a header or columns keeps the program's own rule
        // (a blank ends an item too), and with it its bytes.
        if (!semicolons && !modern_) {
            dialect_ = kProgramRule;
            return;
        }
        // Order of preference: semicolons when asked, then a comma, then a tab outside quotes,
        // then a semicolon if allowed, else the program's rule.
        if (semicolons) dialect_ = {';', false};
        else if (HasOutsideQuotes(text, ',')) dialect_ = {',', false};
        else if (HasOutsideQuotes(text, '\t')) dialect_ = {'\t', false};
        else if (anySeparator && HasOutsideQuotes(text, ';')) dialect_ = {';', false};
        else dialect_ = kProgramRule;
    }

    void Header(const std::string& text, long long line) {
        header_ = text;
        notices.push_back("line " + std::to_string(line) + " is a header, skipped: " + ShowableText(text));
    }

    void Refuse(CsvFileRefusal kind, std::string message) {
        fatalKind = kind;
        fatal = std::move(message);
        fatalHeader = header_;
    }

    void Record(const std::string& text, long long line, const Emit& emit) {
        // Decide returns false for a header, which emits nothing.
        if (!decided_ && !Decide(text, line)) return;
        if (!fatal.empty()) return;
        std::vector<Item> items;
        // In a file of separators, a record without one is read by the
        // program's own rule (items between blanks).
        Dialect d = dialect_;
        // A comma or tab file's record without its separator falls back to splitting on blanks;
        // semicolon files are exempt, so a one-item semicolon record stays one item.
        if (!d.blankEnds && d.separator != ';' && !HasOutsideQuotes(text, d.separator)) d = kProgramRule;
        ScanItems(text, d, &items);
        // Only a rule that splits on blanks can misread "1 234" as two items; reading the record
        // at commas finds such a number among the first five items.
        if (d.blankEnds && HasOutsideQuotes(text, ',')) {
            // A number with a blank inside would split into two items and
            // shift every field after it: the record is refused instead.
            std::vector<Item> fields;
            ScanItems(text, {',', false}, &fields);
            for (std::size_t k = 0; k < fields.size() && k < 5; ++k) {
                const std::string v(Trim(fields[k].text));
                if (!fields[k].quoted && GroupedNumber(v) == Grouped::Blank) {
                    refused.push_back({line, std::string(kFieldNames[k]) + " " + Quoted(v) + " has a blank inside"});
                    return;
                }
            }
        }
        std::string raw[5];
        // Without columns the first five items are PT, N, E, Z, CODE in that order; items beyond
        // five, or beyond the given columns, are dropped.
        if (columns_.empty()) {
            for (std::size_t k = 0; k < 5 && k < items.size(); ++k) raw[k] = std::string(Trim(items[k].text));
        } else {
            for (std::size_t k = 0; k < columns_.size() && k < items.size(); ++k)
                if (columns_[k] != kCsvSkip) raw[columns_[k]] = std::string(Trim(items[k].text));
        }
        std::string reason;
        // Fields are checked in order, and the first reason refuses the record.
        for (int f = 0; f < 5 && reason.empty(); ++f) reason = Field(f, raw[f]);
        if (!reason.empty()) {
            refused.push_back({line, reason});
            return;
        }
        RecordView r;
        for (int f = 0; f < 5; ++f) {
            fields_[f] = raw[f];
            r.f[f] = fields_[f];
        }
        emit(r, line);
    }

    // Checks and converts one field in place; the reason it cannot go into
    // a job, or "".
    std::string Field(int f, std::string& v) {
        for (char c : v) {
            const unsigned char u = static_cast<unsigned char>(c);
            // Tested before the control-byte check, which would also catch these bytes, so the
            // more specific reason is given.
            if (c == '\n' || c == '\r') return std::string(kFieldNames[f]) + " holds a line break";
            if (u < 0x20 || u == 0x7F) return std::string(kFieldNames[f]) + " " + Quoted(v) + " holds a control byte";
        }
        if (f >= 1 && f <= 3) {
            if (v.empty()) {
                // An empty N, E or Z reads as 0.000.
                v = "0.000";
                return {};
            }
            if (!IsNumberText(v)) {
                const std::string point = PointDecimal(v);
                if (!point.empty()) {
                    v = point;
                } else {
                    switch (GroupedNumber(v)) {
                    case Grouped::Blank: return std::string(kFieldNames[f]) + " " + Quoted(v) + " has a blank inside";
                    case Grouped::Separator:
                        return std::string(kFieldNames[f]) + " " + Quoted(v) + " has a thousands separator";
                    // Text that is neither a number nor grouped passes on unchanged.
                    case Grouped::No: break;
                    }
                }
            }
        }
        // Non-ASCII text is converted only when `unicode` is set or the file has a header or given
        // columns; otherwise its bytes go in unchanged, cut to width below.
        if (!IsAsciiText(v) && (unicode || modern_)) {
            // Names in Unicode go into the job in code page 936.
            if (IsUtf8(v)) {
                std::string cp;
                if (!Utf8ToCp936(v, cp))
                    return std::string(kFieldNames[f]) + " " + Quoted(v) +
                           " has a character the job's code page (CP936) cannot hold";
                // The cut is made after conversion, on code page 936 bytes, so a double-byte
                // character is never split.
                v = CutCp936(cp, kWidth[f]);
                return {};
            }
            // When `unicode` is set, bytes that are not UTF-8 are refused; otherwise they fall
            // through to the byte cut.
            if (unicode)
                return std::string(kFieldNames[f]) + " " + Quoted(v) + " is not text of the file's encoding";
        }
        // Example: an E of "1234567.8901234" is cut to its first 11 bytes, "1234567.890".
        if (v.size() > kWidth[f]) v = std::string(Trim(v.substr(0, kWidth[f])));
        return {};
    }

    struct Pending {
        std::string text;
        long long line;
    };

    CsvImportOptions options_;
    long long line_ = 0;
    std::vector<Pending> pending_;
    // Bytes of the pending lines plus one line break between each, measured against
    // kMaxTextLineBytes.
    std::size_t pendingBytes_ = 0;
    // Set by the first complete record; until then lines are split by the program's rule.
    bool decided_ = false;
    bool modern_ = false; // a header or given columns: UTF-8 names decoded
    Dialect dialect_;
    std::vector<int> columns_; // empty: PT, N, E, Z, CODE
    // The header line read so far, copied into fatalHeader on a refusal.
    std::string header_;
    // The last emitted record's fields, held by the importer after emit returns.
    std::string fields_[5];
};

} // namespace

std::unique_ptr<TextImporter> MakeCsvImporter(const CsvImportOptions& options) {
    return std::unique_ptr<TextImporter>(new CsvImporter(options));
}

std::vector<int> CsvHeaderColumns(const std::string& header, bool xIsNorth) {
    CsvImportOptions options;
    options.xIsNorth = xIsNorth ? 1 : 0;
    CsvImporter importer(options);
    importer.Line(header, [](const RecordView&, long long) {});
    return importer.fatal.empty() ? importer.Columns() : std::vector<int>();
}

bool ParseCsvColumns(std::string_view text, std::vector<int>& columns, std::string& error) {
    columns.clear();
    std::vector<Item> items;
    // Items are split at commas alone, so "PT N" is one unknown name.
    ScanItems(text, {',', false}, &items);
    // An unclosed quote leaves no items; the whole trimmed text is then tried as one name.
    if (items.empty() && !Trim(text).empty()) items.push_back({std::string(Trim(text)), false});
    bool seen[5] = {false, false, false, false, false};
    for (const Item& it : items) {
        // "-" or an empty item leaves that column out: "-,N,E" skips the first column.
        if (it.text == "-" || it.text.empty()) {
            columns.push_back(kCsvSkip);
            continue;
        }
        const int f = NameField(it.text);
        if (f == kX || f == kY) {
            error = "X and Y do not say which is north: name that column N and the other E";
            return false;
        }
        if (f == kCsvSkip) {
            error = "\"" + it.text + "\" is not a column name (PT, N, E, Z, CODE, or - to leave a column out)";
            return false;
        }
        if (seen[f]) {
            error = std::string(kFieldNames[f]) + " is named twice";
            return false;
        }
        seen[f] = true;
        columns.push_back(f);
    }
    // N and E are required; PT, Z and CODE may be absent.
    for (int f : {1, 2})
        if (!seen[f]) {
            error = std::string("the columns name no ") + kFieldNames[f];
            return false;
        }
    return true;
}

// The reverse of ParseCsvColumns: {1, 2, 3} gives "N,E,Z", and any value outside 0 to 4 is written
// as -.
std::string CsvColumnsText(const std::vector<int>& columns) {
    std::string s;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k) s += ',';
        s += columns[k] >= 0 && columns[k] < 5 ? kFieldNames[columns[k]] : "-";
    }
    return s;
}

std::string DescribeRefused(const RefusedRecord& r) { return "line " + std::to_string(r.line) + ": " + r.reason; }

// ---------------------------------------------------------------------------
// Decoding

void TextFileDecoder::Unit(unsigned u, std::string& out) {
    // high_ holds a high surrogate waiting for its pair; 0 means none, since a high surrogate is
    // never 0.
    if (high_) {
        const unsigned high = high_;
        high_ = 0;
        if (u >= 0xDC00 && u <= 0xDFFF) {
            // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
            // four UTF-8 bytes.
            const unsigned cp = 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00);
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            return;
        }
        // An unpaired high surrogate becomes a replacement character, and the current unit is then
        // handled on its own.
        out += kReplacementChar;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
        high_ = u;
        return;
    }
    // A low surrogate with no high surrogate before it becomes a replacement character.
    if (u >= 0xDC00 && u <= 0xDFFF) {
        out += kReplacementChar;
    } else if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        // Units from 0x800 up, surrogates excluded, take three bytes.
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

void TextFileDecoder::Feed(std::string_view piece, std::string& out) {
    // Bytes are held in head_ until there are enough to tell whether the text starts with a UTF-8
    // or UTF-16 mark.
    if (kind_ == Kind::Undecided) {
        head_.append(piece.data(), piece.size());
        auto starts = [&](const char* mark, std::size_t n) {
            return head_.size() >= n ? head_.compare(0, n, mark, n) == 0
                                     : std::memcmp(head_.data(), mark, head_.size()) == 0;
        };
        const bool maybe8 = starts("\xEF\xBB\xBF", 3), maybeLE = starts("\xFF\xFE", 2), maybeBE = starts("\xFE\xFF", 2);
        // Waits while the bytes so far could still be a mark: EF BB needs one more byte, and FF or
        // FE alone needs one more; an empty head matches every mark and also waits.
        if (head_.size() < 3 && (maybe8 || ((maybeLE || maybeBE) && head_.size() < 2))) return;
        std::string rest;
        // The mark is dropped from the text; bytes without one are plain and pass through
        // unchanged.
        if (maybe8 && head_.size() >= 3) kind_ = Kind::Utf8, rest = head_.substr(3);
        else if (maybeLE) kind_ = Kind::Utf16LE, rest = head_.substr(2);
        else if (maybeBE) kind_ = Kind::Utf16BE, rest = head_.substr(2);
        else kind_ = Kind::Plain, rest = head_;
        head_.clear();
        // The head buffer is released because it is never used again after the decision.
        head_.shrink_to_fit();
        // The recursion goes one level only, since kind_ is no longer Undecided.
        Feed(rest, out);
        return;
    }
    if (kind_ == Kind::Plain || kind_ == Kind::Utf8) {
        out.append(piece.data(), piece.size());
        return;
    }
    std::size_t i = 0;
    const bool le = kind_ == Kind::Utf16LE;
    // A byte left from the previous piece pairs with this piece's first byte, so units split
    // across pieces decode the same as whole ones.
    if (!odd_.empty() && !piece.empty()) {
        const unsigned char a = static_cast<unsigned char>(odd_[0]), b = static_cast<unsigned char>(piece[0]);
        // Little-endian puts the low byte first: 41 00 gives 0x0041.
        Unit(le ? a | (b << 8) : (a << 8) | b, out);
        odd_.clear();
        i = 1;
    }
    for (; i + 1 < piece.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(piece[i]), b = static_cast<unsigned char>(piece[i + 1]);
        Unit(le ? a | (b << 8) : (a << 8) | b, out);
    }
    // An odd last byte waits in odd_ for the next piece.
    if (i < piece.size()) odd_.assign(1, piece[i]);
}

void TextFileDecoder::Finish(std::string& out) {
    // Still undecided at the end means the input was too short to confirm a mark, for example a
    // single FF byte; those bytes are output as plain text.
    if (kind_ == Kind::Undecided) {
        // Fewer bytes than a mark: the text as it is.
        kind_ = Kind::Plain;
        std::string rest;
        rest.swap(head_);
        if (rest == "\xEF\xBB\xBF") kind_ = Kind::Utf8, rest.clear();
        out += rest;
        return;
    }
    // A trailing high surrogate or odd byte is written as one replacement character.
    if (high_ || !odd_.empty()) out += kReplacementChar;
    high_ = 0;
    odd_.clear();
}
