/*
 * Composes and reads the fixed-width coordinate line through one column table. MakeCoordLine fills
 * a RecordView in table order and AppendCoordLine writes PT, CODE, N, E and Z padded to 9, 9, 12,
 * 12 and 12 bytes; the readers cut each field's read window out of a line and trim it. Writing and
 * reading share FieldColumns, so a value shorter than its written width reads back as it went in.
 */
#include "records/CoordLine.h"

namespace {

struct FieldColumns {
    std::size_t start;      // 0-based first column
    std::size_t readLength; // bytes read
};

constexpr FieldColumns kPT{0, 8};
constexpr FieldColumns kCode{9, 8};
constexpr FieldColumns kN{18, 11};
constexpr FieldColumns kE{30, 11};
constexpr FieldColumns kZ{42, 11};

constexpr std::size_t kNameWidth = 9;   // PT and CODE written width
constexpr std::size_t kNumberWidth = 12; // N, E and Z written width

// A value longer than its width keeps only its first readLength bytes, then pads to the full
// width: a 13-byte N writes its first 11 bytes and one space, so the next field still starts at
// its column. readLength is below width for every field here, so the padding count never goes
// negative.
void AppendField(std::string& line, std::string_view value, std::size_t width, std::size_t readLength) {
    if (value.size() > width) {
        // Only an uncut producer can hand us this; keep the columns by
        // cutting to what a reader would see anyway.
        line.append(value.data(), readLength);
        line.append(width - readLength, ' ');
        return;
    }
    line.append(value.data(), value.size());
    line.append(width - value.size(), ' ');
}

std::string_view ReadFieldView(std::string_view line, FieldColumns f) {
    // A line ending before the field gives an empty view; substr clamps a line that ends inside
    // the field to the bytes that are there.
    if (line.size() <= f.start) return std::string_view();
    return TrimTextView(line.substr(f.start, f.readLength));
}

std::string ReadField(const std::string& line, FieldColumns f) { return std::string(ReadFieldView(line, f)); }

} // namespace

// The cast to unsigned char keeps bytes 128 and up, such as double-byte text, from being trimmed:
// as a signed char they would compare below 32.
std::string_view TrimTextView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

std::string TrimText(const std::string& s) { return std::string(TrimTextView(s)); }

// Fills the view in table order, so CODE goes into f[4] though it is the line's second field.
RecordView ReadRecordView(std::string_view line) {
    RecordView r;
    r.f[0] = ReadFieldView(line, kPT);
    r.f[1] = ReadFieldView(line, kN);
    r.f[2] = ReadFieldView(line, kE);
    r.f[3] = ReadFieldView(line, kZ);
    r.f[4] = ReadFieldView(line, kCode);
    return r;
}

void AppendCoordLine(std::string& out, const RecordView& r) {
    AppendField(out, r.f[0], kNameWidth, kPT.readLength);
    AppendField(out, r.f[4], kNameWidth, kCode.readLength);
    AppendField(out, r.f[1], kNumberWidth, kN.readLength);
    AppendField(out, r.f[2], kNumberWidth, kE.readLength);
    AppendField(out, r.f[3], kNumberWidth, kZ.readLength);
}

std::string MakeCoordLine(const std::string& pt, const std::string& code, const std::string& n,
                          const std::string& e, const std::string& z) {
    std::string line;
    // 54 bytes, the full written width of a composed line.
    line.reserve(2 * kNameWidth + 3 * kNumberWidth);
    RecordView r;
    r.f[0] = pt;
    r.f[1] = n;
    r.f[2] = e;
    r.f[3] = z;
    r.f[4] = code;
    AppendCoordLine(line, r);
    return line;
}

std::string CoordLinePT(const std::string& line) { return ReadField(line, kPT); }
std::string CoordLineCode(const std::string& line) { return ReadField(line, kCode); }
std::string CoordLineN(const std::string& line) { return ReadField(line, kN); }
std::string CoordLineE(const std::string& line) { return ReadField(line, kE); }
std::string CoordLineZ(const std::string& line) { return ReadField(line, kZ); }
