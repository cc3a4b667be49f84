// Instrument record decoders: names, packed-decimal numbers and angles, the
// metre-to-feet conversion of downloaded coordinates, the coordinate
// records (types 0 and 2) and the listing renderers (types 1, 3 to 6).
#include "link/InstrumentCodec.h"
#include "records/CoordLine.h"

#include "records/CoordCsv.h"
#include "records/NumText.h"

#include <array>

const char NameCharset[kNameCharsetSize + 1] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-+*#$&@!_/% ";

const std::uint8_t NameCodeTable[kNameCharsetSize] = {
    // A..Z
    0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24,
    // a..z
    0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31,
    0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,
    // 0..9
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    // . - + * #
    0x0A, 0x3F, 0x43, 0x46, 0x4A,
    // $ & @ ! _ / %
    0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
    // blank
    0xFF};

long double FeetPerMetre(int unit) { return unit == 1 ? kFeetPerMetreIntl : kFeetPerMetreUS; }
long double MetresPerFoot(int unit) { return unit == 1 ? kMetresPerFootIntl : kMetresPerFootUS; }

namespace {

// Byte code -> character, '#' for bytes that are no code of the set. The
// first position holding a code wins, as the lookup in the parallel lists.
std::array<char, 256> MakeDecodeTable() {
    std::array<char, 256> t{};
    t.fill('#');
    for (std::size_t i = kNameCharsetSize; i-- > 0;) t[NameCodeTable[i]] = NameCharset[i];
    return t;
}

const std::array<char, 256>& DecodeTable() {
    static const std::array<char, 256> table = MakeDecodeTable();
    return table;
}

// The characters of one packed-decimal byte (two for well-formed data,
// three for some malformed bytes).
void AppendPackedByte(std::string& out, std::uint8_t b) {
    if (b <= 0x09) {
        out += '0';
        out += static_cast<char>('0' + b);
    } else if (b == 0x0F) {
        out += "0-";
    } else if (b >= 0xF0) {
        out += '-';
        out += std::to_string(b & 0x0F);
    } else {
        out += std::to_string(b - 6 * (b >> 4));
    }
}

std::string PackedText(const std::uint8_t* bytes, std::size_t n) {
    std::string s;
    s.reserve(3 * n + 2);
    for (std::size_t i = 0; i < n; ++i) AppendPackedByte(s, bytes[i]);
    return s;
}

void StripLeadingZeros(std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == '0') ++i;
    s.erase(0, i);
}

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// `width` bytes of the payload from `offset`; bytes beyond its end read as
// `fill`, so a short payload never leads to a read past it.
std::string FieldBytes(const std::string& payload, std::size_t offset, std::size_t width, char fill) {
    std::string f;
    if (offset < payload.size()) f = payload.substr(offset, width);
    f.resize(width, fill);
    return f;
}

std::string NameAt(const std::string& payload, std::size_t offset) {
    return DecodeName(FieldBytes(payload, offset, kNameFieldSize, '\xFF'));
}
std::string NumberAt(const std::string& payload, std::size_t offset, std::size_t width) {
    return DecodeNumber(FieldBytes(payload, offset, width, '\0'));
}
std::string AngleAt(const std::string& payload, std::size_t offset) {
    return DecodeAngle(FieldBytes(payload, offset, 4, '\0'));
}

// The text of a fixed-column record: at most `size` bytes, up to the first NUL.
std::string RecordText(const std::string& payload, std::size_t size) {
    std::string t = payload.substr(0, size);
    std::size_t nul = t.find('\0');
    if (nul != std::string::npos) t.resize(nul);
    return t;
}

// Columns first..last (counted from 1) of the text, trimmed; empty when the
// text ends before them.
std::string Columns(const std::string& text, std::size_t first, std::size_t last) {
    if (text.size() < first) return std::string();
    return TrimText(text.substr(first - 1, last - first + 1));
}

const std::string kFullWidthColon = "\xA3\xBA";

} // namespace

std::string DecodeName(const std::uint8_t* bytes, std::size_t count) {
    const auto& table = DecodeTable();
    std::string s;
    s.reserve(count);
    for (std::size_t i = 0; i < count; ++i) s += table[bytes[i]];
    std::size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    s.resize(e);
    return s;
}

std::string DecodeName(const std::string& bytes) { return DecodeName(Bytes(bytes), bytes.size()); }

std::string DecodeNumber(const std::uint8_t* bytes, std::size_t n) {
    std::string s = PackedText(bytes, n);
    // The point goes where three characters of a well-formed field follow
    // it; a malformed byte that gave three characters shifts the digits
    // after it, not the point.
    std::size_t at = 2 * n >= 3 ? 2 * n - 3 : 0;
    s.insert(at, 1, '.');
    StripLeadingZeros(s); // a minus sign stops this, so "-000012.345" keeps its zeros
    if (!s.empty() && s[0] == '.') s.insert(0, 1, '0');
    return s;
}

std::string DecodeNumber(const std::string& bytes) { return DecodeNumber(Bytes(bytes), bytes.size()); }

std::string DecodeAngle(const std::uint8_t* bytes, std::size_t count) {
    std::string s = PackedText(bytes, count);
    // Four characters follow the point, counted on the text as built.
    std::size_t at = s.size() >= 4 ? s.size() - 4 : 0;
    s.insert(at, 1, '.');
    StripLeadingZeros(s); // no "0" goes back before a leading point: ".0530"
    if (s.size() == 10) s.insert(0, 1, '0');
    return s;
}

std::string DecodeAngle(const std::string& bytes) { return DecodeAngle(Bytes(bytes), bytes.size()); }

std::string MetresToFeetText(const std::string& text, int unit) {
    long double product = static_cast<long double>(ReadDecimal(text)) * FeetPerMetre(unit);
    return FormatFixed(static_cast<double>(product), 2);
}

std::string LineMetresToFeet(const std::string& line, int unit) {
    return MakeCoordLine(CoordLinePT(line), CoordLineCode(line), MetresToFeetText(CoordLineN(line), unit),
                         MetresToFeetText(CoordLineE(line), unit), MetresToFeetText(CoordLineZ(line), unit));
}

std::string BinaryCoordToLine(const std::string& payload, int coordUnit) {
    std::string pt = NameAt(payload, 0);
    std::string code = NameAt(payload, 8);
    std::string n = NumberAt(payload, 16, 5);
    std::string e = NumberAt(payload, 21, 5);
    std::string z = NumberAt(payload, 26, 5);
    if (coordUnit > 0) {
        n = MetresToFeetText(n, coordUnit);
        e = MetresToFeetText(e, coordUnit);
        z = MetresToFeetText(z, coordUnit);
    }
    return MakeCoordLine(pt, code, n, e, z);
}

std::string TextCoordToLine(const std::string& payload, int coordUnit) {
    std::string line = ParseCoordCsv(RecordText(payload, kTextCoordSize));
    if (coordUnit > 0) line = LineMetresToFeet(line, coordUnit);
    return line;
}

std::string ListingSeparator() { return std::string(60, '-'); }

std::vector<std::string> RenderBinaryObservation(const std::string& payload) {
    const std::string& c = kFullWidthColon;
    std::string point = NameAt(payload, 0);
    std::string id = NameAt(payload, 8);
    std::string ha = AngleAt(payload, 16);
    std::string va = AngleAt(payload, 20);
    std::string sd = NumberAt(payload, 24, 4);
    std::string n = NumberAt(payload, 28, 5);
    std::string e = NumberAt(payload, 33, 5);
    std::string z = NumberAt(payload, 38, 5);
    std::string ih = NumberAt(payload, 43, 3);
    std::string rh = NumberAt(payload, 46, 3);
    return {
        ListingSeparator(),
        "  PT#" + c + point,
        "  ID" + c + id,
        "  HA" + c + ha + "  VA" + c + " " + va + "  SD" + c + " " + sd + "m",
        "  Stn" + c + "N: " + n + "m" + "   E" + c + e + "m" + "   Z" + c + z + "m",
        "  Ins Ht" + c + ih + "m",
        "  R Ht" + c + rh + "m",
    };
}

std::vector<std::string> RenderTextPoint(const std::string& payload) {
    std::string t = RecordText(payload, kTextPointSize);
    return {ListingSeparator(), "Pt.:" + Columns(t, 1, 8) + " Tgt.h:" + Columns(t, 50, 56) + "m N:" +
                                    Columns(t, 17, 27) + "m E:" + Columns(t, 28, 38) + "m Z:" +
                                    Columns(t, 39, 49) + "m Code:" + Columns(t, 9, 16)};
}

std::vector<std::string> RenderDistanceObservation(const std::string& payload) {
    std::string t = RecordText(payload, kTextDistanceSize);
    return {ListingSeparator(), "Pt.:" + Columns(t, 1, 8) + " Tgt.h:" + Columns(t, 41, 47) + "m HAR:" +
                                    Columns(t, 33, 40) + " ZA:" + Columns(t, 25, 32) + " Sdist:" +
                                    Columns(t, 17, 24) + "m Code:" + Columns(t, 9, 16)};
}

std::vector<std::string> RenderAngleObservation(const std::string& payload) {
    std::string t = RecordText(payload, kTextAngleSize);
    return {ListingSeparator(), "Pt.:" + Columns(t, 1, 8) + " Tgt.h:" + Columns(t, 33, 39) + "m HAR:" +
                                    Columns(t, 25, 32) + " ZA:" + Columns(t, 17, 24) + " Code:" +
                                    Columns(t, 9, 16)};
}

std::vector<std::string> RenderTextStation(const std::string& payload) {
    std::string t = RecordText(payload, kTextStationSize);
    return {ListingSeparator(), "Pt.:" + Columns(t, 1, 8) + " Ins.h:" + Columns(t, 50, 56) + "m N0:" +
                                    Columns(t, 17, 27) + "m E0:" + Columns(t, 28, 38) + "m Z0:" +
                                    Columns(t, 39, 49) + "m Code:" + Columns(t, 9, 16)};
}
