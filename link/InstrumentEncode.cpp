// Upload encoders: names, packed-decimal numbers, the feet-to-metres
// conversion and the two upload record forms, plus the pre-check that names
// the lines whose numbers the record cannot hold.
#include "link/InstrumentCodec.h"
#include "records/CoordLine.h"

#include "records/NumText.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::uint8_t kUnknownNameCode = 0x4A; // the code of "#"
constexpr std::uint8_t kBlankCode = 0xFF;
constexpr std::size_t kIntegerPositions = 7; // a minus sign takes one
constexpr std::size_t kDecimals = 3;

// Character -> code, 0x4A for characters outside the set. A full byte table,
// so a NUL or a byte above 0x7F in a name is simply outside the set.
std::array<std::uint8_t, 256> MakeEncodeTable() {
    std::array<std::uint8_t, 256> t{};
    t.fill(kUnknownNameCode);
    for (std::size_t i = kNameCharsetSize; i-- > 0;)
        t[static_cast<unsigned char>(NameCharset[i])] = NameCodeTable[i];
    return t;
}

const std::array<std::uint8_t, 256>& EncodeTable() {
    static const std::array<std::uint8_t, 256> table = MakeEncodeTable();
    return table;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as sign, integer digits and decimal digits.
struct DecimalDigits {
    bool negative = false;
    std::string integer;  // no leading zeros; "0" for a zero integer part
    std::string decimals; // exactly three digits once rounded
};

// [-]digits[.digits] or [-].digits, nothing else (the text is trimmed):
// the plain decimal form of IsPlainDecimal.
bool SplitPlain(const std::string& text, DecimalDigits& d) {
    std::size_t i = 0;
    d = DecimalDigits();
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    while (i < text.size() && IsDigit(text[i])) d.integer += text[i++];
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) d.decimals += text[i++];
    }
    return i == text.size() && (!d.integer.empty() || !d.decimals.empty());
}

// Adds one to a digit string; "999" -> "1000".
void Increment(std::string& digits) {
    std::size_t i = digits.size();
    while (i > 0) {
        --i;
        if (digits[i] < '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(0, 1, '1');
}

// The text's value rounded half away from zero to three decimals, worked on
// the decimal digits so that 9.9996, 1.2995 and 0.0045 round as written.
// A text that is not a plain [-]digits[.digits] is read as a number and
// written with three decimals first (exponent forms, a "+"; no number
// reads as 0).
DecimalDigits RoundedDigits(const std::string& raw) {
    std::string text = TrimText(raw);
    DecimalDigits d;
    if (!SplitPlain(text, d)) {
        double v = ReadDecimal(text);
        if (!std::isfinite(v)) v = v < 0 ? -1e300 : 1e300; // far out of range either way
        SplitPlain(FormatFixed(v, static_cast<int>(kDecimals)), d);
    }
    bool roundUp = d.decimals.size() > kDecimals && d.decimals[kDecimals] >= '5';
    d.decimals.resize(kDecimals, '0');
    if (roundUp) {
        std::string all = d.integer + d.decimals;
        Increment(all);
        d.integer = all.substr(0, all.size() - kDecimals);
        d.decimals = all.substr(all.size() - kDecimals);
    }
    std::size_t nz = d.integer.find_first_not_of('0');
    d.integer = nz == std::string::npos ? "0" : d.integer.substr(nz);
    // The number field has no negative zero: a minus sign belongs before a
    // significant digit, so -0.0004 goes out as all zeros.
    if (d.integer == "0" && d.decimals == "000") d.negative = false;
    return d;
}

bool Fits(const DecimalDigits& d) {
    return d.integer.size() + (d.negative ? 1 : 0) <= kIntegerPositions;
}

std::string MetresText(const std::string& feet, int unit) {
    long double product = static_cast<long double>(ReadDecimal(feet)) * MetresPerFoot(unit);
    return FormatFixed(static_cast<double>(product), static_cast<int>(kDecimals));
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A value of the text upload record: a plain decimal goes as the line
// holds it; any other text (an exponent, a "+", words) goes as the value
// the binary record would carry, so the instrument never gets text that is
// not a number.
std::string TextRecordNumber(const std::string& text) {
    if (IsPlainDecimal(text)) return text;
    const std::string digits = FixedNumberText(text);
    std::string integer = digits.substr(0, kIntegerPositions);
    const bool negative = integer.find('-') != std::string::npos;
    integer.erase(0, integer.find_first_not_of("0-"));
    if (integer.empty()) integer = "0";
    return (negative ? "-" : "") + integer + "." + digits.substr(kIntegerPositions);
}

std::string PadRight(const std::string& s, std::size_t width) {
    std::string out = s.substr(0, width);
    out.append(width - out.size(), ' ');
    return out;
}

} // namespace

std::string EncodeName(const std::string& text, std::size_t length) {
    const auto& table = EncodeTable();
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < text.size() && i < length; ++i)
        out += static_cast<char>(table[static_cast<unsigned char>(text[i])]);
    out.append(length - out.size(), static_cast<char>(kBlankCode));
    return out;
}

bool NumberFitsField(const std::string& text) {
    return IsPlainDecimal(text) && Fits(RoundedDigits(text));
}

std::string FixedNumberText(const std::string& text) {
    DecimalDigits d = RoundedDigits(text);
    if (!Fits(d)) return d.negative ? "-999999999" : "9999999999";
    std::string integer = (d.negative ? "-" : "") + d.integer;
    return std::string(kIntegerPositions - integer.size(), '0') + integer + d.decimals;
}

std::string EncodeNumber(const std::string& text) {
    std::string digits = FixedNumberText(text);
    std::string out;
    out.reserve(5);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        char hi = digits[i], lo = digits[i + 1];
        std::uint8_t b;
        if (lo == '-')
            b = 0x0F;
        else if (hi == '-')
            b = static_cast<std::uint8_t>(0xF0 + (lo - '0'));
        else
            b = static_cast<std::uint8_t>(((hi - '0') << 4) | (lo - '0'));
        out += static_cast<char>(b);
    }
    return out;
}

std::string LineFeetToMetres(const std::string& line, int unit) {
    return MakeCoordLine(CoordLinePT(line), CoordLineCode(line), MetresText(CoordLineN(line), unit),
                         MetresText(CoordLineE(line), unit), MetresText(CoordLineZ(line), unit));
}

std::string LineToBinaryCoord(const std::string& line, int coordUnit) {
    std::string l = UpperAscii(line);
    if (coordUnit > 0) l = LineFeetToMetres(l, coordUnit);
    std::string out;
    out.reserve(kBinaryCoordSize);
    out += EncodeName(CoordLinePT(l));
    out += EncodeName(CoordLineCode(l));
    out += EncodeNumber(CoordLineN(l));
    out += EncodeNumber(CoordLineE(l));
    out += EncodeNumber(CoordLineZ(l));
    out += '\0'; // reserved byte, always sent as 0x00
    return out;
}

std::string LineToTextCoord(const std::string& line, int coordUnit) {
    std::string l = coordUnit > 0 ? LineFeetToMetres(line, coordUnit) : line;
    return PadRight(CoordLinePT(l), 8) + PadRight(CoordLineCode(l), 8) + PadRight(TextRecordNumber(CoordLineN(l)), 11) +
           PadRight(TextRecordNumber(CoordLineE(l)), 11) + PadRight(TextRecordNumber(CoordLineZ(l)), 11);
}

std::vector<UnsendableValue> FindUnsendableLines(const std::vector<std::string>& lines, int coordUnit) {
    std::vector<UnsendableValue> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::pair<char, std::string> values[3] = {
            {'N', CoordLineN(line)}, {'E', CoordLineE(line)}, {'Z', CoordLineZ(line)}};
        for (const auto& v : values) {
            UnsendableValue u;
            if (!IsPlainDecimal(v.second)) {
                u.notNumber = true;
            } else {
                std::string metres = coordUnit > 0 ? MetresText(v.second, coordUnit) : v.second;
                if (NumberFitsField(metres)) continue;
            }
            u.line = i;
            u.pt = CoordLinePT(line);
            u.field = v.first;
            u.text = v.second;
            found.push_back(std::move(u));
        }
    }
    return found;
}
