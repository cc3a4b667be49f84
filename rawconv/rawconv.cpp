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

// Field loads in either byte order, inline where the listing reads them.
inline std::uint16_t LoadLe16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint16_t LoadBe16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint32_t LoadBe32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline float BitsToFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The byte order and units a record's values are read and written in.
// StateUnits looks them up in the decode state at every value; FixedUnits
// has them at compile time, for the states listing and export files are
// nearly always written in (metres and degrees in either byte order): no
// test per value, and the compiler drops what those units do not use.
struct StateUnits {
    static bool Big() { return g_state.BigEndian; }
    static int Angle() { return g_state.AngleUnit; }
    static int Length() { return g_state.LengthUnit; }
};
template <bool B, int A, int L>
struct FixedUnits {
    static constexpr bool Big() { return B; }
    static constexpr int Angle() { return A; }
    static constexpr int Length() { return L; }
};

template <typename U>
std::int16_t ReadS16(const unsigned char* rec, std::size_t offset) {
    return static_cast<std::int16_t>(U::Big() ? LoadBe16(rec + offset) : LoadLe16(rec + offset));
}
template <typename U>
std::uint32_t ReadU32(const unsigned char* rec, std::size_t offset) {
    return U::Big() ? LoadBe32(rec + offset) : LoadLe32(rec + offset);
}
template <typename U>
float ReadF32(const unsigned char* rec, std::size_t offset) {
    return BitsToFloat(ReadU32<U>(rec, offset));
}
template <typename U>
RawFixed ReadFixed(const unsigned char* rec, std::size_t offset) {
    RawFixed f;
    f.Whole = static_cast<std::int32_t>(ReadU32<U>(rec, offset));
    f.Thousandths = ReadS16<U>(rec, offset + 4);
    return f;
}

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

// Text written straight into a buffer that has room for the whole of it
// (kRawLineRoom for one record's text): nothing is checked.
class RoomOut {
public:
    explicit RoomOut(char* p) : p_(p) {}
    void append(const char* s, std::size_t n) {
        std::memcpy(p_, s, n);
        p_ += n;
    }
    template <std::size_t W>
    void appendFrom(const char* s, std::size_t n) {
        std::memcpy(p_, s, W);
        p_ += n;
    }
    RoomOut& operator+=(char c) {
        *p_++ = c;
        return *this;
    }
    RoomOut& operator+=(const std::string& s) {
        append(s.data(), s.size());
        return *this;
    }
    RoomOut& operator+=(const char* s) {
        append(s, std::strlen(s));
        return *this;
    }
    char* End() const { return p_; }
    char*& Cursor() { return p_; }

private:
    char* p_;
};

// Numbers are written forwards by put(p), which writes at most `most`
// bytes from p (some of them may be scratch past the text) and returns
// the end of its text. In a LineOut or RoomOut they are written in place.
constexpr std::size_t kNumberRoom = 64;
template <typename Put>
void PutForward(std::string& out, std::size_t most, Put put) {
    const std::size_t old = out.size();
    out.resize(old + most);
    char* const at = &out[0] + old;
    out.resize(old + static_cast<std::size_t>(put(at) - at));
}
template <typename Put>
void PutForward(LineOut& out, std::size_t most, Put put) {
    if (char* p = out.Room(most)) {
        out.Advance(static_cast<std::size_t>(put(p) - p));
        return;
    }
    char buf[kNumberRoom];
    out.append(buf, static_cast<std::size_t>(put(buf) - buf));
}
template <typename Put>
void PutForward(RoomOut& out, std::size_t, Put put) {
    out.Cursor() = put(out.Cursor());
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

const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                      "8081828384858687888990919293949596979899";

// Writes the decimal digits of v so that they end just before `end`, at
// least `width` of them (zero-padded); returns where they start. Two digits
// at a time, from a table.
char* DigitsBefore(char* end, unsigned long long v, int width = 1) {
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

// Writes the decimal digits of v at p and returns their end.
char* PutAnyDigits(char* p, unsigned long long v) {
    char* end = p + DigitCount(v);
    DigitsBefore(end, v);
    return end;
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TSLINK_DIGIT_WORDS 1

// For the values v whose highest set bit is bit b, v + kDigitSteps[b]
// holds the count of v's decimal digits in its upper 32 bits: the count for
// 2^b, plus a carry when the values of bit b also reach the next power of
// ten and v does.
struct DigitSteps {
    std::uint64_t step[32];
    constexpr DigitSteps() : step() {
        for (int b = 0; b < 32; ++b) {
            const std::uint64_t low = 1ull << b, high = (2ull << b) - 1;
            std::uint64_t digits = 1, power = 10;
            while (power <= low) {
                power *= 10;
                ++digits;
            }
            step[b] = (digits << 32) + (power <= high ? (1ull << 32) - power : 0);
        }
    }
};
constexpr DigitSteps kDigitSteps;

inline unsigned SmallDigitCount(std::uint32_t v) {
    return static_cast<unsigned>((v + kDigitSteps.step[31 - __builtin_clz(v | 1)]) >> 32);
}
#endif

// Writes the decimal digits of v at p and returns their end; up to 20
// bytes are written. Below 10^8, which is nearly every value of a listing,
// the eight digits are made side by side in one 64-bit word (split into
// halves, quarters and single digits by multiplying with reciprocals) and
// stored at once without their leading zeros: no loop and no branch that
// depends on the number of digits. Below 10^4 (lengths, degrees, the
// coordinates of many sites) four digits in a 32-bit word will do. The
// count of digits, and so where the next text starts, comes from the value
// directly, so the next piece need not wait for these digits.
inline char* PutDigits(char* p, unsigned long long v) {
#ifdef TSLINK_DIGIT_WORDS
    if (v < 10000) {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        const unsigned n = SmallDigitCount(u);
        // Two lanes of 16 bits, then four of 8 bits, as below.
        std::uint32_t hi = (u * 10486) >> 20;
        std::uint32_t x = hi | ((u - 100 * hi) << 16);
        hi = ((x * 103) >> 10) & 0x000F000Fu;
        x = hi | ((x - 10 * hi) << 8);
        x = (x | 0x30303030u) >> (32 - 8 * n);
        std::memcpy(p, &x, 4);
        return p + n;
    }
    if (v < 100000000) {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        const unsigned n = SmallDigitCount(u);
        // Lanes of 32 bits: the first four digits low, the last four high.
        std::uint64_t x = (u / 10000) | (static_cast<std::uint64_t>(u % 10000) << 32);
        // Lanes of 16 bits, two digits each: x / 100 is (x * 10486) >> 20
        // for x below 10 000.
        std::uint64_t hi = ((x * 10486) >> 20) & 0x0000007F0000007Full;
        x = hi | ((x - 100 * hi) << 16);
        // Lanes of 8 bits, one digit each: x / 10 is (x * 103) >> 10 below 100.
        hi = ((x * 103) >> 10) & 0x000F000F000F000Full;
        x = hi | ((x - 10 * hi) << 8);
        // The leading zero digits are the low bytes.
        x = (x | 0x3030303030303030ull) >> (64 - 8 * n);
        std::memcpy(p, &x, 8);
        return p + n;
    }
#endif
    return PutAnyDigits(p, v);
}

// A point and D decimals of `fraction` (below 10^D), zero-padded.
template <int D>
char* PutDecimals(char* p, std::uint32_t fraction) {
    *p = '.';
    if constexpr (D == 3) {
        p[1] = static_cast<char>('0' + fraction / 100);
        std::memcpy(p + 2, kPairs + 2 * (fraction % 100), 2);
    } else if constexpr (D == 2) {
        std::memcpy(p + 1, kPairs + 2 * fraction, 2);
    } else {
        DigitsBefore(p + 1 + D, fraction, D);
    }
    return p + 1 + D;
}

template <typename Out>
void AppendInt(Out& out, long long v) {
    unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    PutForward(out, 21, [&](char* p) {
        *p = '-';
        return PutDigits(p + (v < 0), magnitude);
    });
}

template <typename Out, std::size_t N>
void AppendLabel(Out& out, const char (&label)[N]) {
    out.append(label, N - 1);
}

constexpr std::uint64_t Pow10(int n) { return n == 0 ? 1 : 10 * Pow10(n - 1); }

// The pattern "0.0..0" with D places (1..6) for a value that came from a
// float: rounded half away from zero on its exact value. A float has 24
// significant bits and 10^6 fits in 20, so value * 10^D is exact in a
// double; below 1e9 it stays under 2^50, so adding the half to its
// magnitude is exact too and truncation then rounds half away from zero. A
// negative value keeps its minus sign when it rounds to zero (-0.0004 is
// "-0.000"); a zero, also a negative one, has none. Larger values and NaN /
// infinities go through FormatFixed, which writes all digits, in a
// function of their own: the common case then needs no stack frame.
template <typename Out>
#ifdef __GNUC__
__attribute__((noinline))
#endif
void AppendAllDigits(Out& out, double value, int decimals) {
    out += FormatFixed(value, decimals);
}

template <int D, typename Out>
void AppendFloatPattern(Out& out, double value) {
    if (!(std::fabs(value) < 1e9)) {
        AppendAllDigits(out, value, D);
        return;
    }
    // Below 1e15, so the signed conversion (one instruction) will do.
    const std::uint64_t a =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(std::fabs(value) * static_cast<double>(Pow10(D)) + 0.5));
    const std::uint64_t whole = a / Pow10(D);
    const std::uint32_t fraction = static_cast<std::uint32_t>(a - whole * Pow10(D));
    const bool negative = value < 0;
    PutForward(out, 1 + 20 + 1 + D, [&](char* p) {
        *p = '-';
        return PutDecimals<D>(PutDigits(p + negative, whole), fraction);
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
// offset, so the bytes go over in one fixed-width copy. The first NUL is
// found in the first eight bytes at once: a byte b is 0 exactly when
// (b - 1) & ~b has its top bit set, and below the first such byte no
// borrow disturbs the others.
template <typename Out>
void AppendNameField(Out& out, const unsigned char* rec, std::size_t offset) {
    const unsigned char* p = rec + offset;
    std::size_t n;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t nul = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    n = nul ? static_cast<std::size_t>(__builtin_ctzll(nul) / 8) : 8u + (p[8] != 0);
#else
    n = 0;
    while (n < 9 && p[n] != 0) ++n;
#endif
    out.template appendFrom<16>(reinterpret_cast<const char*>(p), n);
}

template <typename Out>
void AppendPaddedText(Out& out, const unsigned char* p, std::size_t width) {
    std::size_t b = 0, e = width;
    while (b < e && p[b] <= 32) ++b;
    while (e > b && p[e - 1] <= 32) --e;
    out.append(reinterpret_cast<const char*>(p + b), e - b);
}

template <typename U, typename Out>
void AppendAngle(Out& out, std::uint32_t seconds) {
    switch (U::Angle()) {
    case 1:
        out += FormatPrintfFixed(static_cast<double>(seconds * (1.0L / 3240.0L)), 4);
        return;
    case 2:
        out += FormatPrintfFixed(static_cast<double>(seconds * 2.0L * (1.0L / 405.0L)), 3);
        return;
    default: {
        // The degree count is kept in 16 unsigned bits, so it wraps at 65536.
        const std::uint16_t degrees = static_cast<std::uint16_t>(seconds / 3600);
        const std::uint32_t minutes = seconds / 60 % 60;
        PutForward(out, 16, [&](char* p) { // "65535.5959" at most
            p = PutDigits(p, degrees);
            *p = '.';
            std::memcpy(p + 1, kPairs + 2 * minutes, 2);
            std::memcpy(p + 3, kPairs + 2 * (seconds % 60), 2);
            return p + 5;
        });
        return;
    }
    }
}

// Metres times the foot factor of the length unit (2: US survey foot,
// otherwise international foot), computed in extended precision.
double ToFeet(double metres, int lengthUnit) {
    long double factor = lengthUnit == 2 ? kUsFeetPerMetre : kIntlFeetPerMetre;
    return static_cast<double>(metres * factor);
}

template <typename U, typename Out>
void AppendFixed(Out& out, std::int32_t whole, std::int16_t thousandths) {
    if (U::Length() == 0) {
        // "%ld.%03d" of the whole part and the thousandths' magnitude, or
        // "-0.%03d" when only the thousandths carry the sign.
        const long long t = thousandths, w = whole;
        const std::uint32_t tm = static_cast<std::uint32_t>(t < 0 ? -t : t);
        const unsigned long long wm = static_cast<unsigned long long>(w < 0 ? -w : w);
        const bool negative = w < 0 || (w == 0 && t < 0);
        PutForward(out, 40, [&](char* p) { // "-2147483648.32768" at most
            *p = '-';
            p = PutDigits(p + negative, wm);
            if (tm < 1000) return PutDecimals<3>(p, tm);
            *p = '.';
            return PutDigits(p + 1, tm);
        });
        return;
    }
    double v = whole + thousandths * 0.001;
    out += FormatPrintfFixed(ToFeet(v, U::Length()), 2);
}

template <typename U, typename Out>
void AppendLength(Out& out, float metres) {
    if (U::Length() == 0) {
        AppendFloatPattern<3>(out, metres);
        return;
    }
    AppendFloatPattern<2>(out, ToSingle(ToFeet(metres, U::Length())));
}

template <typename U, typename Out>
void AppendFixedAt(Out& out, const unsigned char* rec, std::size_t offset) {
    RawFixed f = ReadFixed<U>(rec, offset);
    AppendFixed<U>(out, f.Whole, f.Thousandths);
}

template <typename Out>
void AppendCode(Out& out, const unsigned char* rec) {
    if (rec[10] == 0) return;
    out += ',';
    AppendNameField(out, rec, 10);
}

// Point name, height and the three coordinates at 23, 29, 35 (CRD, STN, BS).
template <typename U, typename Out, std::size_t N>
void AppendCoordRecord(Out& out, const char (&label)[N], const unsigned char* rec) {
    AppendLabel(out, label);
    AppendNameField(out, rec, 1);
    out += ',';
    AppendLength<U>(out, ReadF32<U>(rec, 19));
    for (std::size_t off : {23u, 29u, 35u}) {
        out += ',';
        AppendFixedAt<U>(out, rec, off);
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
    AppendFloatPattern<6>(second, u.ScaleFactor);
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

std::uint16_t GetLeU16(const unsigned char* p) { return LoadLe16(p); }
std::uint16_t GetBeU16(const unsigned char* p) { return LoadBe16(p); }
std::int16_t GetLeS16(const unsigned char* p) { return static_cast<std::int16_t>(GetLeU16(p)); }
std::int16_t GetBeS16(const unsigned char* p) { return static_cast<std::int16_t>(GetBeU16(p)); }
std::uint32_t GetLeU32(const unsigned char* p) { return LoadLe32(p); }
std::uint32_t GetBeU32(const unsigned char* p) { return LoadBe32(p); }
std::int32_t GetLeS32(const unsigned char* p) { return static_cast<std::int32_t>(GetLeU32(p)); }
std::int32_t GetBeS32(const unsigned char* p) { return static_cast<std::int32_t>(GetBeU32(p)); }
float GetLeF32(const unsigned char* p) { return BitsToFloat(LoadLe32(p)); }
float GetBeF32(const unsigned char* p) { return BitsToFloat(LoadBe32(p)); }

std::int16_t RawReadS16(const unsigned char* rec, std::size_t offset) { return ReadS16<StateUnits>(rec, offset); }
std::uint32_t RawReadU32(const unsigned char* rec, std::size_t offset) { return ReadU32<StateUnits>(rec, offset); }
float RawReadF32(const unsigned char* rec, std::size_t offset) { return ReadF32<StateUnits>(rec, offset); }
RawFixed RawReadFixed(const unsigned char* rec, std::size_t offset) { return ReadFixed<StateUnits>(rec, offset); }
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

double MetresToFeet(double metres) { return ToFeet(metres, g_state.LengthUnit); }

std::string FormatRawAngle(std::uint32_t seconds) {
    std::string s;
    AppendAngle<StateUnits>(s, seconds);
    return s;
}

std::string FormatRawFixed(std::int32_t whole, std::int16_t thousandths) {
    std::string s;
    AppendFixed<StateUnits>(s, whole, thousandths);
    return s;
}

std::string FormatRawFixed(RawFixed value) { return FormatRawFixed(value.Whole, value.Thousandths); }

std::string FormatRawLength(float metres) {
    std::string s;
    AppendLength<StateUnits>(s, metres);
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

bool RawInstBigEndian(const unsigned char* rec) {
    std::string model = RawReadPaddedText(rec, 1, 10);
    for (const char* m : kLittleEndianModels)
        if (model == m) return false;
    return true;
}

RawInstInfo DecodeInstRecord(const unsigned char* rec) {
    RawInstInfo info;
    info.Model = RawReadPaddedText(rec, 1, 10);
    g_state.BigEndian = RawInstBigEndian(rec);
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

template <typename U, typename Out>
bool ListInto(const unsigned char* rec, Out& out) {
    switch (rec[0]) {
    case static_cast<unsigned char>(RawKind::CRD):
        AppendCoordRecord<U>(out, kLabelCrd, rec);
        return true;
    case static_cast<unsigned char>(RawKind::STN):
        AppendCoordRecord<U>(out, kLabelStn, rec);
        return true;
    case static_cast<unsigned char>(RawKind::BS):
        AppendCoordRecord<U>(out, kLabelBs, rec);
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
        AppendLength<U>(out, ReadF32<U>(rec, 19));
        out += ',';
        AppendAngle<U>(out, ReadU32<U>(rec, 31));
        out += ',';
        AppendAngle<U>(out, ReadU32<U>(rec, 27));
        if (rec[0] == static_cast<unsigned char>(RawKind::DIST)) {
            out += ',';
            AppendLength<U>(out, ReadF32<U>(rec, 23));
        }
        AppendCode(out, rec);
        return true;
    case static_cast<unsigned char>(RawKind::PT):
        AppendLabel(out, kLabelPt);
        AppendNameField(out, rec, 1);
        for (std::size_t off : {19u, 25u, 31u}) {
            out += ',';
            AppendFixedAt<U>(out, rec, off);
        }
        return true;
    case static_cast<unsigned char>(RawKind::BKB):
        AppendLabel(out, kLabelBkb);
        AppendNameField(out, rec, 1);
        out += ',';
        AppendLength<U>(out, ReadF32<U>(rec, 19));
        out += ',';
        AppendAngle<U>(out, ReadU32<U>(rec, 27));
        out += ',';
        AppendAngle<U>(out, ReadU32<U>(rec, 31));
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
        out.append("\r\n", 2);
        out += second;
        return true;
    }
    default:
        return false;
    }
}

// The text into(units, rec, out) makes of a record, and CR LF, written at
// `at` in the units of the decode state: compiled in for metres and
// degrees in either byte order, looked up at each value otherwise.
template <typename Into>
char* LineAt(const unsigned char* rec, char* at, Into into) {
    auto write = [&](auto units) {
        RoomOut out(at);
        if (!into(units, rec, out)) return at;
        out.append("\r\n", 2);
        return out.End();
    };
    if (g_state.AngleUnit == 0 && g_state.LengthUnit == 0)
        return g_state.BigEndian ? write(FixedUnits<true, 0, 0>()) : write(FixedUnits<false, 0, 0>());
    return write(StateUnits());
}

} // namespace

char* PutRawListingLine(const unsigned char* rec, char* at) {
    return LineAt(rec, at, [](auto units, const unsigned char* r, RoomOut& out) {
        return ListInto<decltype(units)>(r, out);
    });
}

bool AppendRawListingText(const unsigned char* rec, std::string& text) {
    LineOut out;
    if (!ListInto<StateUnits>(rec, out)) return false;
    out.AppendTo(text);
    return true;
}

bool AppendRawListingLine(const unsigned char* rec, std::string& text) {
    LineOut out;
    if (!ListInto<StateUnits>(rec, out)) return false;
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

template <typename U, typename Out>
bool ExportInto(const unsigned char* rec, Out& out) {
    switch (rec[0]) {
    case static_cast<unsigned char>(RawKind::STN):
    case static_cast<unsigned char>(RawKind::BS):
        // E before N.
        AppendNameField(out, rec, 1);
        out += ',';
        AppendLength<U>(out, ReadF32<U>(rec, 19));
        for (std::size_t off : {29u, 23u, 35u}) {
            out += ',';
            AppendFixedAt<U>(out, rec, off);
        }
        AppendCode(out, rec);
        return true;
    case static_cast<unsigned char>(RawKind::DIST):
        // Slope distance before the horizontal and zenith angles.
        AppendNameField(out, rec, 1);
        out += ',';
        AppendLength<U>(out, ReadF32<U>(rec, 19));
        out += ',';
        AppendLength<U>(out, ReadF32<U>(rec, 23));
        out += ',';
        AppendAngle<U>(out, ReadU32<U>(rec, 31));
        out += ',';
        AppendAngle<U>(out, ReadU32<U>(rec, 27));
        AppendCode(out, rec);
        return true;
    default:
        return false;
    }
}

} // namespace

char* PutRawExportLine(const unsigned char* rec, char* at) {
    return LineAt(rec, at, [](auto units, const unsigned char* r, RoomOut& out) {
        return ExportInto<decltype(units)>(r, out);
    });
}

bool AppendRawExportText(const unsigned char* rec, std::string& text) {
    LineOut out;
    if (!ExportInto<StateUnits>(rec, out)) return false;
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
