/*
 * Turns record views into export text for the pts, csv, dxf and user layouts, and checks and
 * cleans text on import. AppendExportRecord picks one appender by format; each appends to the
 * caller's string and writes no line end. On import, ImportPtsLine cuts a line into five cleaned
 * fields before MakeCoordLine builds the coordinate line, and IsNumberText checks a coordinate's
 * syntax. No state is shared between calls beyond constant tables.
 */
#include "interchange/Data_format.h"

#include <cmath>
#include <string_view>

#include "records/LineReader.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

const char kDxfHead[] = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
const char kDxfTail[] = "0\r\nENDSEC\r\n0\r\nEOF";
const char kPolarFilterText[] = "Polar Format Dat(*.dat)|*.dat";

namespace {

// The export of a large job reads every field once, as a view into its
// line (RecordView), without copying.
using Fields = RecordView;

void Append(std::string& out, std::string_view v) { out.append(v.data(), v.size()); }

// Record fields run PT 0, N 1, E 2, Z 3, CODE 4, so index 2 comes before 1 to give the file order
// PT,E,N,Z,CODE.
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
    // Each quote is copied and then written once more, so the field a"b comes out as "a""b".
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
    // Negating in unsigned arithmetic keeps the lowest long long representable: its magnitude does
    // not fit a long long but does fit the unsigned type. Twenty digits at most fit the 24-byte
    // buffer.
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
    // Output fields 1 to 4 are written even when empty, keeping the column count fixed; only field
    // 5 is dropped when empty.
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

std::string ExportDefaultExt(const USER_DEF_FORMAT& userFormat) {
    // Gives "*.pts" whenever the user format has any extension, and "" otherwise.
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
        // Spaces are dropped and the width counts only kept characters, so "  12.5" in an 11-wide
        // field keeps "12.5".
        for (std::size_t i = pos; i < comma && f.size() < kWidth[taken]; ++i)
            if (text[i] != ' ') f += text[i];
        if (kCoord[taken]) {
            double v = ReadDecimal(f);
            // The range check runs only on fields that a comma follows.
            if (v > 10000000.0 || v < -1000000.0) f = "0";
        }
        have[taken] = true;
        pos = comma + 1;
    }
    // The field after the last comma is kept only when it fits its width whole, and it is neither
    // stripped of spaces nor range-checked. "P1,100.5,200" gives PT "P1", E "100.5", N "200"; Z
    // becomes "0" and CODE stays empty.
    if (taken < 5) {
        std::size_t rest = text.size() - pos;
        if (rest <= kWidth[taken]) {
            field[taken] = text.substr(pos);
            have[taken] = true;
        }
    }
    // A coordinate never reached, or too long as the last field, becomes "0".
    for (int k = 0; k < 5; ++k)
        if (!have[k] && kCoord[k]) field[k] = "0";
    return MakeCoordLine(TrimText(field[0]), TrimText(field[4]), TrimText(field[2]), TrimText(field[1]),
                         TrimText(field[3]));
}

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
    // At least one digit is required, on either side of the point: ".5" and "5." pass, "." and "-"
    // fail.
    if (digits == 0) return false;
    // With fewer than 300 digits the integer part is below 1e300, inside a double's range, so no
    // parse is needed.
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
    // Only text with an exponent is parsed: "1e999" overflows and fails the finite check.
    ScanDecimal(s.data(), s.size(), value);
    return std::isfinite(value);
}
