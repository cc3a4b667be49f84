#include "rawconv/rawconv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "records/NumText.h"

namespace {

RawDecodeState g_state;

// Extended-precision foot factors. The US survey foot is the instrument's own
// value, not 3937/1200.
const long double kIntlFeetPerMetre = 1250.0L / 381.0L;
const long double kUsFeetPerMetre = 3.28083333333332455L;

// The models whose records are stored least significant byte first.
const char* const kLittleEndianModels[] = {"KLX420", "KLX310", "PNV700", "PNV710", "PNV6200", "GW-R"};

const char kLabelCrd[] = "CRD:  ";
const char kLabelDist[] = "DIST: ";
const char kLabelAng[] = "ANG:  ";
const char kLabelStn[] = "STN:  ";
const char kLabelPt[] = "PT:   ";
const char kLabelBkb[] = "BKB:  ";
const char kLabelBs[] = "BS:  ";
const char kLabelInst[] = "INST: ";
const char kLabelJob[] = "JOB:  ";
const char kLabelUnit[] = "UNIT: ";
const char kLabelEdm[] = "EDM:  ";

// One line of text built in a fixed buffer and handed to its string with a
// single append. A listing line is a dozen small pieces, and a string checks
// and grows its capacity for each; in a listing of a million records that
// is most of the time. A line never comes near the buffer's size, but one
// that did would go on in a string of its own.
class LineOut {
public:
    void append(const char* p, std::size_t n) {
        if (!spilled_ && n <= sizeof buf_ - n_) {
            std::memcpy(buf_ + n_, p, n);
            n_ += n;
        } else {
            spilled_ = true;
            spill_.append(p, n);
        }
    }
    // Appends n bytes (n <= W) from `p`, where W bytes may be read: copying
    // a fixed width is a few register moves, a variable one a call.
    template <std::size_t W>
    void appendFrom(const char* p, std::size_t n) {
        if (!spilled_ && W <= sizeof buf_ - n_) {
            std::memcpy(buf_ + n_, p, W);
            n_ += n;
        } else {
            append(p, n);
        }
    }
    // Where `n` more bytes can be written in place, or null.
    char* Room(std::size_t n) { return !spilled_ && n <= sizeof buf_ - n_ ? buf_ + n_ : nullptr; }
    void Advance(std::size_t n) { n_ += n; }
    LineOut& operator+=(char c) {
        if (!spilled_ && n_ < sizeof buf_) {
            buf_[n_++] = c;
        } else {
            spilled_ = true;
            spill_ += c;
        }
        return *this;
    }
    LineOut& operator+=(const std::string& s) {
        append(s.data(), s.size());
        return *this;
    }
    LineOut& operator+=(const char* s) {
        append(s, std::strlen(s));
        return *this;
    }
    void AppendTo(std::string& out) const {
        out.append(buf_, n_);
        if (spilled_) out += spill_;
    }

private:
    char buf_[512];
    std::size_t n_ = 0;
    bool spilled_ = false;
    std::string spill_;
};

// Number texts are written backwards, from their last digit. PutText
// makes room for `len` characters and calls fill(end), which writes exactly
// `len` characters ending just before `end`. In a LineOut they are written
// in place: writing them elsewhere first and copying them over makes the
// processor wait for the bytes just stored.
constexpr std::size_t kNumberRoom = 64;
template <typename Fill>
void PutText(std::string& out, std::size_t len, Fill fill) {
    const std::size_t old = out.size();
    out.resize(old + len);
    fill(&out[0] + old + len);
}
template <typename Fill>
void PutText(LineOut& out, std::size_t len, Fill fill) {
    if (char* p = out.Room(len)) {
        fill(p + len);
        out.Advance(len);
        return;
    }
    char buf[kNumberRoom];
    fill(buf + len);
    out.append(buf, len);
}

// Decimal digits of v.
std::size_t DigitCount(unsigned long long v) {
    std::size_t n = 1;
    while (v >= 100000000) {
        v /= 100000000;
        n += 8;
    }
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    return n + (u >= 10) + (u >= 100) + (u >= 1000) + (u >= 10000) + (u >= 100000) + (u >= 1000000) +
           (u >= 10000000);
}

// Writes the decimal digits of v so that they end just before `end`, at
// least `width` of them (zero-padded); returns where they start. Two digits
// at a time, from a table.
char* DigitsBefore(char* end, unsigned long long v, int width = 1) {
    static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                 "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                 "8081828384858687888990919293949596979899";
    char* p = end;
    while (v >= 100) {
        const unsigned r = static_cast<unsigned>(v % 100);
        v /= 100;
        p -= 2;
        p[0] = kPairs[2 * r];
        p[1] = kPairs[2 * r + 1];
    }
    if (v >= 10) {
        p -= 2;
        p[0] = kPairs[2 * v];
        p[1] = kPairs[2 * v + 1];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    while (end - p < width) *--p = '0';
    return p;
}

template <typename Out>
void AppendInt(Out& out, long long v) {
    unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    PutText(out, DigitCount(magnitude) + (v < 0), [&](char* end) {
        char* p = DigitsBefore(end, magnitude);
        if (v < 0) *--p = '-';
    });
}

template <typename Out, std::size_t N>
void AppendLabel(Out& out, const char (&label)[N]) {
    out.append(label, N - 1);
}

const long long kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// The pattern "0.0..0" with `decimals` places (1..6) for a value that came
// from a float: rounded half away from zero on its exact value. A float has
// 24 significant bits and 10^6 fits in 20, so value * 10^decimals is exact in
// a double; below 1e9 it stays under 2^50, so adding or subtracting the half
// is exact too and truncation then rounds half away from zero. A negative
// value keeps its minus sign when it rounds to zero (-0.0004 is "-0.000");
// a zero, also a negative one, has none. Larger values and NaN / infinities
// go through FormatFixed, which writes all digits.
template <typename Out>
void AppendFloatPattern(Out& out, double value, int decimals) {
    if (!(std::fabs(value) < 1e9)) {
        out += FormatFixed(value, decimals);
        return;
    }
    double x = value * static_cast<double>(kPow10[decimals]);
    long long q = static_cast<long long>(x < 0 ? x - 0.5 : x + 0.5);
    unsigned long long a = static_cast<unsigned long long>(q < 0 ? -q : q);
    // Whole part and decimals; the listing's own widths divide by a
    // constant, which is several times quicker than by a variable.
    unsigned long long whole;
    switch (decimals) {
    case 2: whole = a / 100; break;
    case 3: whole = a / 1000; break;
    default: whole = a / static_cast<unsigned long long>(kPow10[decimals]); break;
    }
    const unsigned long long fraction = a - whole * static_cast<unsigned long long>(kPow10[decimals]);
    // At most 16 digits, the point and the sign.
    const bool negative = value < 0;
    PutText(out, negative + DigitCount(whole) + 1 + static_cast<std::size_t>(decimals), [&](char* end) {
        char* p = DigitsBefore(end, fraction, decimals);
        *--p = '.';
        p = DigitsBefore(p, whole);
        if (negative) *--p = '-';
    });
}

// Rounds a double to single precision as the FPU does (nearest, ties to
// even, overflow to infinity) without the undefined out-of-range cast.
float ToSingle(double v) {
    // Halfway between FLT_MAX and 2^128: from here on the float is infinite.
    const double overflow = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    if (v >= overflow) return std::numeric_limits<float>::infinity();
    if (v <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Characters up to the first NUL, at most `width` of them.
template <typename Out>
void AppendNulText(Out& out, const unsigned char* p, std::size_t width) {
    const void* nul = std::memchr(p, 0, width);
    std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) : width;
    out.append(reinterpret_cast<const char*>(p), len);
}

// The point name (offset 1) or the code (offset 10) of a record: its 9
// bytes up to the first NUL. A record holds at least 16 bytes from either
// offset, so the bytes go over in one fixed-width copy.
void AppendNameField(LineOut& out, const unsigned char* rec, std::size_t offset) {
    const unsigned char* p = rec + offset;
    std::size_t n = 0;
    while (n < 9 && p[n] != 0) ++n;
    out.appendFrom<16>(reinterpret_cast<const char*>(p), n);
}

template <typename Out>
void AppendPaddedText(Out& out, const unsigned char* p, std::size_t width) {
    std::size_t b = 0, e = width;
    while (b < e && p[b] <= 32) ++b;
    while (e > b && p[e - 1] <= 32) --e;
    out.append(reinterpret_cast<const char*>(p + b), e - b);
}

template <typename Out>
void AppendAngle(Out& out, std::uint32_t seconds) {
    switch (g_state.AngleUnit) {
    case 1:
        out += FormatPrintfFixed(static_cast<double>(seconds * (1.0L / 3240.0L)), 4);
        return;
    case 2:
        out += FormatPrintfFixed(static_cast<double>(seconds * 2.0L * (1.0L / 405.0L)), 3);
        return;
    default: {
        // The degree count is kept in 16 unsigned bits, so it wraps at 65536.
        const std::uint16_t degrees = static_cast<std::uint16_t>(seconds / 3600);
        PutText(out, DigitCount(degrees) + 5, [&](char* end) { // "65535.5959" at most
            char* p = DigitsBefore(end, seconds % 60, 2);
            p = DigitsBefore(p, (seconds / 60) % 60, 2);
            *--p = '.';
            DigitsBefore(p, degrees);
        });
        return;
    }
    }
}

template <typename Out>
void AppendFixed(Out& out, std::int32_t whole, std::int16_t thousandths) {
    if (g_state.LengthUnit == 0) {
        // "%ld.%03d" of the whole part and the thousandths' magnitude, or
        // "-0.%03d" when only the thousandths carry the sign.
        const long long t = thousandths, w = whole;
        const unsigned long long tm = static_cast<unsigned long long>(t < 0 ? -t : t);
        const unsigned long long wm = static_cast<unsigned long long>(w < 0 ? -w : w);
        const bool negative = w < 0 || (w == 0 && t < 0);
        const std::size_t len = negative + DigitCount(wm) + 1 + std::max<std::size_t>(3, DigitCount(tm));
        PutText(out, len, [&](char* end) { // "-2147483648.32768" at most
            char* p = DigitsBefore(end, tm, 3);
            *--p = '.';
            p = DigitsBefore(p, wm);
            if (negative) *--p = '-';
        });
        return;
    }
    double v = whole + thousandths * 0.001;
    out += FormatPrintfFixed(MetresToFeet(v), 2);
}

template <typename Out>
void AppendLength(Out& out, float metres) {
    if (g_state.LengthUnit == 0) {
        AppendFloatPattern(out, metres, 3);
        return;
    }
    AppendFloatPattern(out, ToSingle(MetresToFeet(metres)), 2);
}

template <typename Out>
void AppendFixedAt(Out& out, const unsigned char* rec, std::size_t offset) {
    RawFixed f = RawReadFixed(rec, offset);
    AppendFixed(out, f.Whole, f.Thousandths);
}

template <typename Out>
void AppendCode(Out& out, const unsigned char* rec) {
    if (rec[10] == 0) return;
    out += ',';
    AppendNameField(out, rec, 10);
}

// Point name, height and the three coordinates at 23, 29, 35 (CRD, STN, BS).
template <typename Out>
void AppendCoordRecord(Out& out, const char* label, const unsigned char* rec) {
    out += label;
    AppendNameField(out, rec, 1);
    out += ',';
    AppendLength(out, RawReadF32(rec, 19));
    for (std::size_t off : {23u, 29u, 35u}) {
        out += ',';
        AppendFixedAt(out, rec, off);
    }
    AppendCode(out, rec);
}

void UnitLines(const unsigned char* rec, std::string& first, std::string& second) {
    RawUnitInfo u = DecodeUnitRecord(rec);
    AppendLabel(first, kLabelUnit);
    AppendInt(first, u.LengthCode);
    first += ',';
    AppendInt(first, u.AngleCode);
    first += ',';
    AppendInt(first, u.TemperatureUnit);
    first += ',';
    AppendInt(first, u.PressureUnit);
    AppendLabel(second, kLabelEdm);
    second += FormatRawTemperature(u.Temperature, u.TemperatureUnit);
    second += ',';
    second += FormatRawPressure(u.Pressure, u.PressureUnit);
    second += ',';
    AppendInt(second, u.EdmValue);
    second += ',';
    AppendInt(second, u.EdmMode);
    second += ',';
    AppendInt(second, u.EdmConstant);
    second += ',';
    AppendFloatPattern(second, u.ScaleFactor, 6);
}

// A record handed over as a string: its first 42 bytes, padded with NUL
// bytes when it is shorter, so no reader goes past its end.
struct RecordBytes {
    unsigned char copy[kRawRecordSize];
    const unsigned char* p;
    explicit RecordBytes(const std::string& s) {
        if (s.size() >= kRawRecordSize) {
            p = reinterpret_cast<const unsigned char*>(s.data());
        } else {
            std::memset(copy, 0, sizeof copy);
            std::memcpy(copy, s.data(), s.size());
            p = copy;
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------

RawDecodeState& TheRawDecodeState() { return g_state; }

void ResetRawDecodeState() { g_state = RawDecodeState(); }

std::uint16_t GetLeU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint16_t GetBeU16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::int16_t GetLeS16(const unsigned char* p) { return static_cast<std::int16_t>(GetLeU16(p)); }
std::int16_t GetBeS16(const unsigned char* p) { return static_cast<std::int16_t>(GetBeU16(p)); }
std::uint32_t GetLeU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t GetBeU32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
std::int32_t GetLeS32(const unsigned char* p) { return static_cast<std::int32_t>(GetLeU32(p)); }
std::int32_t GetBeS32(const unsigned char* p) { return static_cast<std::int32_t>(GetBeU32(p)); }
float GetLeF32(const unsigned char* p) {
    std::uint32_t bits = GetLeU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
float GetBeF32(const unsigned char* p) {
    std::uint32_t bits = GetBeU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::int16_t RawReadS16(const unsigned char* rec, std::size_t offset) {
    return g_state.BigEndian ? GetBeS16(rec + offset) : GetLeS16(rec + offset);
}
std::uint32_t RawReadU32(const unsigned char* rec, std::size_t offset) {
    return g_state.BigEndian ? GetBeU32(rec + offset) : GetLeU32(rec + offset);
}
float RawReadF32(const unsigned char* rec, std::size_t offset) {
    return g_state.BigEndian ? GetBeF32(rec + offset) : GetLeF32(rec + offset);
}
RawFixed RawReadFixed(const unsigned char* rec, std::size_t offset) {
    RawFixed f;
    if (g_state.BigEndian) {
        f.Whole = GetBeS32(rec + offset);
        f.Thousandths = GetBeS16(rec + offset + 4);
    } else {
        f.Whole = GetLeS32(rec + offset);
        f.Thousandths = GetLeS16(rec + offset + 4);
    }
    return f;
}
std::string RawReadNulText(const unsigned char* rec, std::size_t offset, std::size_t width) {
    std::string s;
    AppendNulText(s, rec + offset, width);
    return s;
}
std::string RawReadPaddedText(const unsigned char* rec, std::size_t offset, std::size_t width) {
    std::string s;
    AppendPaddedText(s, rec + offset, width);
    return s;
}

// ---------------------------------------------------------------------------

double MetresToFeet(double metres) {
    long double factor = g_state.LengthUnit == 2 ? kUsFeetPerMetre : kIntlFeetPerMetre;
    return static_cast<double>(metres * factor);
}

std::string FormatRawAngle(std::uint32_t seconds) {
    std::string s;
    AppendAngle(s, seconds);
    return s;
}

std::string FormatRawFixed(std::int32_t whole, std::int16_t thousandths) {
    std::string s;
    AppendFixed(s, whole, thousandths);
    return s;
}

std::string FormatRawFixed(RawFixed value) { return FormatRawFixed(value.Whole, value.Thousandths); }

std::string FormatRawLength(float metres) {
    std::string s;
    AppendLength(s, metres);
    return s;
}

std::string FormatRawTemperature(std::int16_t fahrenheit, int unit) {
    std::string s;
    if (unit == 0) {
        // Single precision as the instrument's software keeps it; the half
        // is added away from zero and the result truncated.
        float c = static_cast<float>((fahrenheit - 32) * 0.5555556);
        if (c < 0)
            c = static_cast<float>(c - 0.5);
        else if (c > 0)
            c = static_cast<float>(c + 0.5);
        AppendInt(s, static_cast<int>(c));
    } else {
        AppendInt(s, fahrenheit);
    }
    return s;
}

std::string FormatRawPressure(std::int16_t hundredthsInHg, int unit) {
    std::string s;
    switch (unit) {
    case 0:
        AppendInt(s, static_cast<int>(hundredthsInHg * 0.3386531 + 0.5));
        break;
    case 1:
        AppendInt(s, static_cast<int>(hundredthsInHg * 0.254 + 0.5));
        break;
    default:
        s = FormatPrintfFixed(hundredthsInHg * 0.01, 2);
        break;
    }
    return s;
}

// ---------------------------------------------------------------------------

RawInstInfo DecodeInstRecord(const unsigned char* rec) {
    RawInstInfo info;
    info.Model = RawReadPaddedText(rec, 1, 10);
    bool little = false;
    for (const char* m : kLittleEndianModels)
        if (info.Model == m) little = true;
    g_state.BigEndian = !little;
    info.Version = RawReadPaddedText(rec, 11, 4);
    info.Serial = RawReadPaddedText(rec, 15, 8);
    return info;
}

RawUnitInfo DecodeUnitRecord(const unsigned char* rec) {
    RawUnitInfo u;
    if (rec[1] <= 2) g_state.LengthUnit = rec[1];
    if (rec[2] <= 2) g_state.AngleUnit = rec[2];
    u.TemperatureUnit = rec[3] <= 1 ? rec[3] : 1;
    u.PressureUnit = rec[4] <= 2 ? rec[4] : 2;
    int edmConstant = static_cast<std::int8_t>(rec[11]);
    u.EdmConstant = (edmConstant >= -99 && edmConstant <= 99) ? edmConstant : 0;
    u.EdmMode = rec[12] <= 2 ? rec[12] : 0;
    u.Temperature = RawReadS16(rec, 5);
    u.Pressure = RawReadS16(rec, 7);
    u.EdmValue = RawReadS16(rec, 9);
    double scale = RawReadF32(rec, 13);
    // Written so that a NaN fails the test and falls back as well.
    if (!(scale >= 0.98) || scale > 1.02) scale = 1.0;
    u.ScaleFactor = scale;
    u.LengthCode = g_state.LengthUnit;
    u.AngleCode = g_state.AngleUnit;
    return u;
}

// ---------------------------------------------------------------------------

namespace {

template <typename Out>
bool ListInto(const unsigned char* rec, Out& out) {
    switch (rec[0]) {
    case static_cast<unsigned char>(RawKind::CRD):
        AppendCoordRecord(out, kLabelCrd, rec);
        return true;
    case static_cast<unsigned char>(RawKind::STN):
        AppendCoordRecord(out, kLabelStn, rec);
        return true;
    case static_cast<unsigned char>(RawKind::BS):
        AppendCoordRecord(out, kLabelBs, rec);
        return true;
    case static_cast<unsigned char>(RawKind::DIST):
    case static_cast<unsigned char>(RawKind::ANG):
        // Horizontal angle (31) before zenith angle (27); DIST then its
        // slope distance.
        if (rec[0] == static_cast<unsigned char>(RawKind::DIST))
            AppendLabel(out, kLabelDist);
        else
            AppendLabel(out, kLabelAng);
        AppendNameField(out, rec, 1);
        out += ',';
        AppendLength(out, RawReadF32(rec, 19));
        out += ',';
        AppendAngle(out, RawReadU32(rec, 31));
        out += ',';
        AppendAngle(out, RawReadU32(rec, 27));
        if (rec[0] == static_cast<unsigned char>(RawKind::DIST)) {
            out += ',';
            AppendLength(out, RawReadF32(rec, 23));
        }
        AppendCode(out, rec);
        return true;
    case static_cast<unsigned char>(RawKind::PT):
        AppendLabel(out, kLabelPt);
        AppendNameField(out, rec, 1);
        for (std::size_t off : {19u, 25u, 31u}) {
            out += ',';
            AppendFixedAt(out, rec, off);
        }
        return true;
    case static_cast<unsigned char>(RawKind::BKB):
        AppendLabel(out, kLabelBkb);
        AppendNameField(out, rec, 1);
        out += ',';
        AppendLength(out, RawReadF32(rec, 19));
        out += ',';
        AppendAngle(out, RawReadU32(rec, 27));
        out += ',';
        AppendAngle(out, RawReadU32(rec, 31));
        AppendCode(out, rec);
        return true;
    case static_cast<unsigned char>(RawKind::INST): {
        RawInstInfo info = DecodeInstRecord(rec);
        AppendLabel(out, kLabelInst);
        out += info.Model;
        out += ",V";
        out += info.Version;
        out += ",No.";
        out += info.Serial;
        return true;
    }
    case static_cast<unsigned char>(RawKind::JOB):
        AppendLabel(out, kLabelJob);
        AppendPaddedText(out, rec + 1, 8);
        return true;
    case static_cast<unsigned char>(RawKind::UNIT): {
        std::string first, second;
        UnitLines(rec, first, second);
        out += first;
        out += "\r\n";
        out += second;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool AppendRawListingText(const unsigned char* rec, std::string& text) {
    LineOut out;
    if (!ListInto(rec, out)) return false;
    out.AppendTo(text);
    return true;
}

bool AppendRawListingLine(const unsigned char* rec, std::string& text) {
    LineOut out;
    if (!ListInto(rec, out)) return false;
    out.append("\r\n", 2);
    out.AppendTo(text);
    return true;
}

std::string RawListingText(const std::string& record) {
    RecordBytes r(record);
    std::string s;
    AppendRawListingText(r.p, s);
    return s;
}

void AppendRawListingLines(const std::string& record, std::vector<std::string>& lines) {
    RecordBytes r(record);
    if (r.p[0] == static_cast<unsigned char>(RawKind::UNIT)) {
        // Split where the record puts its line break, not at CR LF bytes a
        // name might hold.
        std::string first, second;
        UnitLines(r.p, first, second);
        lines.push_back(std::move(first));
        lines.push_back(std::move(second));
        return;
    }
    std::string s;
    if (AppendRawListingText(r.p, s)) lines.push_back(std::move(s));
}

std::string RawListingFileText(const std::string& rawStream) {
    const std::size_t n = rawStream.size() / kRawRecordSize;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(rawStream.data());
    std::string out;
    out.reserve(n * 64);
    for (std::size_t i = 0; i < n; ++i) AppendRawListingLine(base + i * kRawRecordSize, out);
    return out;
}

bool CheckRawFile(const std::string& bytes, std::string& reason) {
    return CheckRawFileHead(bytes.size(), bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]), reason);
}

bool CheckRawFileHead(unsigned long long size, unsigned char firstByte, std::string& reason) {
    if (size % kRawRecordSize != 0) {
        reason = "size not a multiple of 42";
        return false;
    }
    if (size > 0 && firstByte != static_cast<unsigned char>(RawKind::INST)) {
        reason = "first record is not INST";
        return false;
    }
    reason.clear();
    return true;
}

// ---------------------------------------------------------------------------

std::string RawExportText(const unsigned char* rec) {
    std::string out;
    AppendRawExportText(rec, out);
    return out;
}

namespace {

template <typename Out>
bool ExportInto(const unsigned char* rec, Out& out) {
    switch (rec[0]) {
    case static_cast<unsigned char>(RawKind::STN):
    case static_cast<unsigned char>(RawKind::BS):
        // E before N.
        AppendNameField(out, rec, 1);
        out += ',';
        AppendLength(out, RawReadF32(rec, 19));
        for (std::size_t off : {29u, 23u, 35u}) {
            out += ',';
            AppendFixedAt(out, rec, off);
        }
        AppendCode(out, rec);
        return true;
    case static_cast<unsigned char>(RawKind::DIST):
        // Slope distance before the horizontal and zenith angles.
        AppendNameField(out, rec, 1);
        out += ',';
        AppendLength(out, RawReadF32(rec, 19));
        out += ',';
        AppendLength(out, RawReadF32(rec, 23));
        out += ',';
        AppendAngle(out, RawReadU32(rec, 31));
        out += ',';
        AppendAngle(out, RawReadU32(rec, 27));
        AppendCode(out, rec);
        return true;
    default:
        return false;
    }
}

} // namespace

bool AppendRawExportText(const unsigned char* rec, std::string& text) {
    LineOut out;
    if (!ExportInto(rec, out)) return false;
    out.AppendTo(text);
    return true;
}

std::string RawExportText(const std::string& record) {
    RecordBytes r(record);
    return RawExportText(r.p);
}

void ExportRawRecords(const std::string& rawStream, std::vector<std::string>& out) {
    const std::size_t n = rawStream.size() / kRawRecordSize;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(rawStream.data());
    auto kind = [&](std::size_t i) { return base[i * kRawRecordSize]; };
    auto link = [&](std::size_t i) { return base[i * kRawRecordSize + kRawLinkOffset]; };
    const unsigned char kStn = static_cast<unsigned char>(RawKind::STN);
    const unsigned char kBs = static_cast<unsigned char>(RawKind::BS);
    const unsigned char kDist = static_cast<unsigned char>(RawKind::DIST);

    // Which link bytes have a station, and how many stations each has.
    std::size_t stationsOfLink[256] = {};
    std::size_t stations = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (kind(i) == kStn) {
            ++stationsOfLink[link(i)];
            ++stations;
        }
    if (stations == 0) return;

    // The BS and DIST records of each such link, in stream order (a counting
    // sort by link byte), each with its export line made once.
    std::size_t start[257] = {};
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char k = kind(i);
        if ((k == kBs || k == kDist) && stationsOfLink[link(i)] > 0) ++start[link(i) + 1];
    }
    for (int l = 0; l < 256; ++l) start[l + 1] += start[l];
    struct Entry {
        std::size_t index;
        bool bs;
        std::string text;
    };
    std::vector<Entry> entries(start[256]);
    {
        std::size_t fill[256];
        std::copy(start, start + 256, fill);
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char k = kind(i);
            if ((k == kBs || k == kDist) && stationsOfLink[link(i)] > 0) {
                Entry& e = entries[fill[link(i)]++];
                e.index = i;
                e.bs = k == kBs;
                e.text = RawExportText(base + i * kRawRecordSize);
            }
        }
    }

    std::size_t lines = out.size();
    for (int l = 0; l < 256; ++l) lines += stationsOfLink[l] * (2 + start[l + 1] - start[l]);
    // Stations sharing a link repeat its lines, so the count can be far
    // larger than the stream; reserve no more than a few lines a record and
    // let the list grow past that as it needs.
    out.reserve(std::min(lines, out.size() + 4 * n + 16));

    for (std::size_t i = 0; i < n; ++i) {
        if (kind(i) != kStn) continue;
        if (!out.empty()) out.emplace_back();
        out.push_back(RawExportText(base + i * kRawRecordSize));
        Entry* b = entries.data() + start[link(i)];
        Entry* e = entries.data() + start[link(i) + 1];
        // The scan runs from the first record after the station to the end,
        // then wraps round to the first record.
        Entry* p = std::upper_bound(b, e, i, [](std::size_t v, const Entry& x) { return v < x.index; });
        // A link with one station uses each of its lines once: move them.
        const bool once = stationsOfLink[link(i)] == 1;
        auto put = [&](Entry* q) {
            if (once)
                out.push_back(std::move(q->text));
            else
                out.push_back(q->text);
        };
        // BS lines: each is put right after the station line, so they come
        // out in reverse scan order.
        for (Entry* q = p; q != b;) {
            --q;
            if (q->bs) put(q);
        }
        for (Entry* q = e; q != p;) {
            --q;
            if (q->bs) put(q);
        }
        // DIST lines in scan order.
        for (Entry* q = p; q != e; ++q)
            if (!q->bs) put(q);
        for (Entry* q = b; q != p; ++q)
            if (!q->bs) put(q);
    }
}

std::string RawExportFileText(const std::string& rawStream) {
    std::vector<std::string> lines;
    ExportRawRecords(rawStream, lines);
    std::string out;
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 2;
    out.reserve(size);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}
