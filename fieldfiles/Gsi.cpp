// Leica GSI-8 and GSI-16 (Geo Serial Interface).
//
// One block a line; a GSI-16 block starts with '*'. A block is a row of
// words, each
//   WI  info   sign  data             blank
//   81  ..00   +     00001234         ' '        (GSI-8: 8 data characters)
//   81  ..00   +     0000000000001234 ' '        (GSI-16: 16)
// The two-digit word index (WI) says what the word holds. Positions 3-6
// hold the block number for WI 11 and 41; for measured values position 4
// is the automatic index, 5 the input mode and 6 the unit of the data:
//   0 m (3 decimals)   1 ft (3)   6 m (4)   7 ft (4)   8 m (5)
//   2 gon (5)   3 decimal degrees (5)   4 degrees DDD.MMSSs (5)   5 mil (4)
// The data carry no decimal point: the unit says where it goes.
//
// Words read:
//   11 point number          21 horizontal circle   31 slope distance
//   41 code (a code block    22 vertical (zenith)   32 horizontal distance
//      when it comes first)     angle               33 height difference
//   42-49 information 1-8    81/82/83 E, N, height of the target
//   71 remark 1: the code    84/85/86 E, N, height of the station
//   72-79 remarks 2-9        87 target height       88 instrument height
// Every other word index is named in the notices and left out.
#include <cstdint>
#include <string>
#include <string_view>

#include "fieldfiles/FieldModules.h"
#include "fieldfiles/FieldText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where a word's data start: the sign, after the six characters of word
// index and information.
constexpr std::size_t kSignAt = 6;

// The length of the data of the line's words (8 or 16), from its first
// word; 0 when the line does not start like a GSI block.
std::size_t DataLength(std::string_view line, std::size_t at) {
    if (line.size() < at + kSignAt + 1) return 0;
    if (!IsDigit(line[at]) || !IsDigit(line[at + 1])) return 0;
    const char sign = line[at + kSignAt];
    if (sign != '+' && sign != '-') return 0;
    std::size_t end = at + kSignAt + 1;
    while (end < line.size() && line[end] != ' ') ++end;
    const std::size_t n = end - (at + kSignAt + 1);
    return n == 8 || n == 16 ? n : 0;
}

// The word index: two digits, or three for the newer three-digit indexes
// (their third position is a digit where a two-digit index has a '.' or
// the block number of WI 11 and 41).
int WordIndex(std::string_view head, int& digits) {
    int wi = (head[0] - '0') * 10 + (head[1] - '0');
    digits = 2;
    if (wi != 11 && wi != 41 && IsDigit(head[2])) {
        wi = wi * 10 + (head[2] - '0');
        digits = 3;
    }
    return wi;
}

// The text of an alphanumeric word: blanks and the zeros that pad it on
// the left taken off ("0000A110" -> "A110"); all zeros stay "0".
std::string_view WordText(std::string_view data) {
    std::size_t b = 0, e = data.size();
    while (b < e && data[b] == ' ') ++b;
    while (e > b && data[e - 1] == ' ') --e;
    std::size_t z = b;
    while (z + 1 < e && data[z] == '0') ++z;
    return data.substr(z, e - z);
}

enum class UnitKind { None, Length, Angle };

struct GsiUnit {
    UnitKind kind = UnitKind::None;
    FieldLengthUnit length = FieldLengthUnit::Metre;
    FieldAngleUnit angle = FieldAngleUnit::Gon;
    int decimals = 0;
};

// The unit digit (position 6 of a word).
GsiUnit UnitOf(char digit) {
    GsiUnit u;
    switch (digit) {
    case '0': u = {UnitKind::Length, FieldLengthUnit::Metre, FieldAngleUnit::Gon, 3}; break;
    case '1': u = {UnitKind::Length, FieldLengthUnit::Foot, FieldAngleUnit::Gon, 3}; break;
    case '6': u = {UnitKind::Length, FieldLengthUnit::Metre, FieldAngleUnit::Gon, 4}; break;
    case '7': u = {UnitKind::Length, FieldLengthUnit::Foot, FieldAngleUnit::Gon, 4}; break;
    case '8': u = {UnitKind::Length, FieldLengthUnit::Metre, FieldAngleUnit::Gon, 5}; break;
    case '2': u = {UnitKind::Angle, FieldLengthUnit::Metre, FieldAngleUnit::Gon, 5}; break;
    case '3': u = {UnitKind::Angle, FieldLengthUnit::Metre, FieldAngleUnit::Degree, 5}; break;
    case '4': u = {UnitKind::Angle, FieldLengthUnit::Metre, FieldAngleUnit::DegreeDms, 5}; break;
    case '5': u = {UnitKind::Angle, FieldLengthUnit::Metre, FieldAngleUnit::Mil, 4}; break;
    default: break;
    }
    return u;
}

const double kPow10[] = {1, 10, 100, 1000, 10000, 100000};

// Eight digits as their number, when all eight are digits (else false):
// eight characters at a time, as the data of a block of a million points
// would otherwise be read one by one.
bool EightDigits(const char* p, std::uint64_t& value) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]); // p[0] lowest
    // Every byte 0x30-0x39: its high half 3, and adding 6 keeps it below 0x40.
    if ((v & 0xF0F0F0F0F0F0F0F0ULL) != 0x3030303030303030ULL ||
        ((v + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) != 0x3030303030303030ULL)
        return false;
    // Digit pairs, then fours, then the eight.
    v = ((v & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
    value = ((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
    return true;
}

// The data of a measured word as a whole number of its last digit;
// blanks before the digits are allowed. False when it is not all digits.
bool WholeNumber(std::string_view data, std::int64_t& value) {
    std::uint64_t hi = 0, lo = 0;
    if (data.size() == 8 && EightDigits(data.data(), lo)) {
        value = static_cast<std::int64_t>(lo);
        return true;
    }
    if (data.size() == 16 && EightDigits(data.data(), hi) && EightDigits(data.data() + 8, lo)) {
        value = static_cast<std::int64_t>(hi * 100000000ULL + lo);
        return true;
    }
    std::size_t i = 0;
    while (i < data.size() && data[i] == ' ') ++i;
    if (i == data.size()) return false;
    value = 0;
    for (; i < data.size(); ++i) {
        if (!IsDigit(data[i])) return false;
        value = value * 10 + (data[i] - '0');
    }
    return true;
}

class GsiReader : public FieldReader {
public:
    void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) override;
    std::string Summary() const override {
        if (lines8_ && lines16_) return "GSI-8 and GSI-16 blocks";
        return lines16_ ? "GSI-16 blocks" : "GSI-8 blocks";
    }

private:
    // Reads a measured word into a length or an angle; false (after a
    // notice) when its unit or data cannot be read as `kind`.
    bool Measured(std::string_view head, char sign, std::string_view data, int wi, UnitKind kind,
                  unsigned long long line, int word, double& value, GsiUnit& unit);
    void Length(FieldLength& out, std::string_view head, char sign, std::string_view data, int wi,
                unsigned long long line, int word);
    void Angle(FieldAngle& out, std::string_view head, char sign, std::string_view data, int wi,
               unsigned long long line, int word);

    FieldRecord r_;
    unsigned long long lines8_ = 0, lines16_ = 0;
};

bool GsiReader::Measured(std::string_view head, char sign, std::string_view data, int wi, UnitKind kind,
                         unsigned long long line, int word, double& value, GsiUnit& unit) {
    unit = UnitOf(head[5]);
    if (unit.kind != kind) {
        notices.Add("word index " + std::to_string(wi) + " with unit '" + std::string(1, head[5]) +
                        "', which is not " + (kind == UnitKind::Angle ? "an angle" : "a length") +
                        " unit: not read",
                    line, word);
        return false;
    }
    std::int64_t whole = 0;
    if (!WholeNumber(data, whole)) {
        notices.Add("word index " + std::to_string(wi) + " holds no number: not read", line, word);
        return false;
    }
    value = static_cast<double>(whole) / kPow10[unit.decimals];
    if (sign == '-') value = -value;
    return true;
}

void GsiReader::Length(FieldLength& out, std::string_view head, char sign, std::string_view data, int wi,
                       unsigned long long line, int word) {
    double v = 0;
    GsiUnit u;
    if (Measured(head, sign, data, wi, UnitKind::Length, line, word, v, u)) out.Set(v, u.length, u.decimals);
}

void GsiReader::Angle(FieldAngle& out, std::string_view head, char sign, std::string_view data, int wi,
                      unsigned long long line, int word) {
    double v = 0;
    GsiUnit u;
    if (Measured(head, sign, data, wi, UnitKind::Angle, line, word, v, u)) out.Set(v, u.angle, u.decimals);
}

void GsiReader::Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) return; // a blank line
    const bool star = text[at] == '*';
    if (star) ++at;
    const std::size_t len = DataLength(text, at);
    if (len == 0) {
        notices.Add("not a GSI block: not read", number);
        return;
    }
    ++(len == 16 ? lines16_ : lines8_);

    r_.Clear();
    r_.line = number;
    FieldLength stationE, stationN, stationZ;
    bool codeBlock = false, measured = false, target = false;
    int word = 0;
    while (at < text.size()) {
        ++word;
        if (text.size() - at < kSignAt + 1 + len) {
            notices.Add("a word cut short: not read", number, word);
            break;
        }
        const std::string_view head = text.substr(at, kSignAt);
        const char sign = text[at + kSignAt];
        const std::string_view data = text.substr(at + kSignAt + 1, len);
        at += kSignAt + 1 + len;
        if (!IsDigit(head[0]) || !IsDigit(head[1]) || (sign != '+' && sign != '-') ||
            (at < text.size() && text[at] != ' ')) {
            notices.Add("not a GSI word: the rest of the block is not read", number, word);
            break;
        }
        while (at < text.size() && text[at] == ' ') ++at;
        int digits = 2;
        const int wi = WordIndex(head, digits);
        switch (wi) {
        case 11:
            r_.name.assign(WordText(data));
            break;
        case 41:
            r_.code.assign(WordText(data));
            if (word == 1) {
                codeBlock = true;
                r_.type = "41";
            }
            break;
        case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
        case 72: case 73: case 74: case 75: case 76: case 77: case 78: case 79: {
            const std::string_view t = WordText(data);
            if (t.empty() || t == "0") break;
            if (!r_.text.empty()) r_.text += ' ';
            r_.text += wi < 70 ? "info" : "remark";
            r_.text += std::to_string(wi < 70 ? wi - 41 : wi - 70);
            r_.text += '=';
            r_.text.append(t.data(), t.size());
            break;
        }
        case 71:
            // Remark 1 is where the instruments that keep the code in the
            // measurement block put it.
            if (r_.code.empty()) r_.code.assign(WordText(data));
            break;
        case 21: Angle(r_.ha, head, sign, data, wi, number, word); measured = true; break;
        case 22: Angle(r_.va, head, sign, data, wi, number, word); measured = true; break;
        case 31: Length(r_.sd, head, sign, data, wi, number, word); measured = true; break;
        case 32: Length(r_.hd, head, sign, data, wi, number, word); measured = true; break;
        case 33: Length(r_.vd, head, sign, data, wi, number, word); measured = true; break;
        case 81: Length(r_.e, head, sign, data, wi, number, word); target = true; break;
        case 82: Length(r_.n, head, sign, data, wi, number, word); target = true; break;
        case 83: Length(r_.z, head, sign, data, wi, number, word); target = true; break;
        case 84: Length(stationE, head, sign, data, wi, number, word); break;
        case 85: Length(stationN, head, sign, data, wi, number, word); break;
        case 86: Length(stationZ, head, sign, data, wi, number, word); break;
        case 87: Length(r_.th, head, sign, data, wi, number, word); break;
        case 88: Length(r_.ih, head, sign, data, wi, number, word); break;
        default:
            notices.Add("word index " + std::to_string(wi) + " not read", number, word);
            break;
        }
    }

    const bool station = stationE.set || stationN.set || stationZ.set;
    if (codeBlock) {
        r_.kind = FieldRecordKind::Note;
    } else if (station && !measured) {
        r_.kind = FieldRecordKind::Station;
        // The station's own coordinates; a target's 81-83 in the same
        // block would be another point, which no instrument writes there.
        if (target) notices.Add("target coordinates in a station block: not read", number);
        r_.e = stationE;
        r_.n = stationN;
        r_.z = stationZ;
    } else if (measured) {
        r_.kind = FieldRecordKind::Observation;
        if (station) notices.Add("station coordinates in a measurement block: not read", number);
    } else if (target) {
        r_.kind = FieldRecordKind::Point;
    } else if (r_.ih.set) {
        r_.kind = FieldRecordKind::Station;
    } else {
        r_.kind = FieldRecordKind::Note;
    }
    sink(r_);
}

// A GSI block's first word, strictly: optional '*', word index and
// information, sign, 8 or 16 data characters, then a blank or the end.
FieldMatch Identify(std::string_view head) {
    const std::string_view line = FirstLine(head);
    // Whether the line runs to the end of what was looked at (a block cut
    // short there is no reason to say no).
    const bool cut = line.data() + line.size() == head.data() + head.size();
    if (line.empty()) return FieldMatch::No;
    std::size_t at = line[0] == '*' ? 1 : 0;
    const std::size_t len = DataLength(line, at);
    if (len == 0) return FieldMatch::No;
    int words = 0;
    while (at < line.size()) {
        if (line.size() - at < kSignAt + 1 + len) return cut && words ? FieldMatch::Maybe : FieldMatch::No;
        const std::string_view w = line.substr(at, kSignAt + 1 + len);
        if (!IsDigit(w[0]) || !IsDigit(w[1]) || (w[kSignAt] != '+' && w[kSignAt] != '-')) return FieldMatch::No;
        for (std::size_t i = 2; i < kSignAt; ++i)
            if (!IsDigit(w[i]) && w[i] != '.') return FieldMatch::No;
        for (std::size_t i = kSignAt + 1; i < w.size(); ++i)
            if (static_cast<unsigned char>(w[i]) < 32 || static_cast<unsigned char>(w[i]) > 126) return FieldMatch::No;
        at += w.size();
        if (at < line.size() && line[at] != ' ') return FieldMatch::No;
        while (at < line.size() && line[at] == ' ') ++at;
        ++words;
    }
    return words >= 2 || line[0] == '*' ? FieldMatch::Unmistakable : FieldMatch::Maybe;
}

} // namespace

FieldFormat GsiFieldFormat() {
    FieldFormat f;
    f.key = "gsi";
    f.label = "Leica GSI-8/GSI-16";
    f.extensions = "gsi";
    f.identify = Identify;
    f.reader = [] { return std::unique_ptr<FieldReader>(new GsiReader()); };
    return f;
}
