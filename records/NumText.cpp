#include "records/NumText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Largest text std::to_chars can give for a double in fixed notation with up
// to a few dozen decimals: 309 integer digits, sign, point and decimals.
constexpr std::size_t kFixedBuffer = 400;

std::string NonFinite(double v) {
    if (std::isnan(v)) return "nan";
    return v < 0 ? "-inf" : "inf";
}

std::string ToCharsFixed(double v, int decimals) {
    char buf[kFixedBuffer];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return NonFinite(v); // cannot happen for finite values within the buffer
    return std::string(buf, r.ptr);
}

// Adds one unit in the last place to a digit string such as "-12.99"
// (magnitude only; the sign stays).
void IncrementLastDigit(std::string& s) {
    std::size_t i = s.size();
    while (i > 0) {
        --i;
        char& c = s[i];
        if (c == '.') continue;
        if (c == '-') { ++i; break; }
        if (c < '9') { ++c; return; }
        c = '0';
        if (i == 0 || s[i - 1] == '-') break;
    }
    // Carry out of the most significant digit.
    std::size_t at = (!s.empty() && s[0] == '-') ? 1 : 0;
    s.insert(at, 1, '1');
}

} // namespace

std::size_t ScanDecimal(const char* s, std::size_t n, double& value) {
    value = 0;
    std::size_t i = 0;
    while (i < n && IsSpace(s[i])) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) { negative = s[i] == '-'; ++i; }
    std::size_t mantissaStart = i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < n && IsDigit(s[i])) { ++i; ++intDigits; }
    if (i < n && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < n && IsDigit(s[j])) { ++j; ++fracDigits; }
        if (intDigits > 0 || fracDigits > 0) i = j;
    }
    if (intDigits == 0 && fracDigits == 0) return 0;
    std::size_t end = i;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < n && IsDigit(s[j])) { ++j; ++expDigits; }
        if (expDigits > 0) end = j;
    }
    // std::from_chars takes no '+' and no leading white space.
    std::string text(s + mantissaStart, end - mantissaStart);
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the exponent's sign
        // and the mantissa's size, as strtod would.
        std::size_t epos = text.find_first_of("eE");
        bool expNegative = epos != std::string::npos && epos + 1 < text.size() && text[epos + 1] == '-';
        v = expNegative ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        v = 0;
    }
    value = negative ? -v : v;
    return end;
}

double ReadDecimal(const std::string& text) {
    double v = 0;
    ScanDecimal(text.data(), text.size(), v);
    return v;
}

bool IsPlainDecimal(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    std::size_t i = b;
    if (i < e && text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < e && IsDigit(text[i])) { ++i; ++digits; }
    if (i < e && text[i] == '.') {
        ++i;
        while (i < e && IsDigit(text[i])) { ++i; ++digits; }
    }
    return i == e && digits > 0;
}

std::string FormatPrintfFixed(double value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    return ToCharsFixed(value, decimals);
}

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    // A negative value keeps its minus sign even when it rounds to zero
    // (-0.0004 is "-0.000"); a zero is written without one, whatever the
    // sign bit of the double says.
    if (value == 0) value = 0.0;
    // An exact tie at `decimals` has at most decimals+1 binary fraction
    // digits, so value * 2^(decimals+1) is an integer and the text with
    // decimals+1 places is exact. printf rounds such ties to even; we round
    // them away from zero. Every other value printf already rounds right.
    double scaled = std::ldexp(value, decimals + 1);
    if (std::isfinite(scaled) && scaled == std::trunc(scaled)) {
        std::string exact = ToCharsFixed(value, decimals + 1);
        if (!exact.empty() && exact.back() == '5') {
            exact.pop_back();
            if (!exact.empty() && exact.back() == '.') exact.pop_back();
            IncrementLastDigit(exact);
            return exact;
        }
    }
    return ToCharsFixed(value, decimals);
}

namespace {

// "00" to "99", two digits at a time.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

} // namespace

char* PutFixed(char* at, double value, int decimals) {
    static const double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals < 0 || decimals > 9) return nullptr;
    const double scaled = value * kScale[decimals];
    if (!(std::fabs(scaled) < 1e15)) return nullptr;
    // When value * 10^decimals lies within a quarter of a whole number w
    // (and w is small enough that the product is off by far less than
    // another quarter), the exact value rounds to w whichever way ties go:
    // its digits are the text. Other values (near a tie, or a negative one
    // that rounds to zero) are FormatFixed's to write.
    const long long w = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    if (!(std::fabs(scaled - static_cast<double>(w)) <= 0.25) || (w == 0 && std::signbit(value))) {
        const std::string text = FormatFixed(value, decimals);
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    unsigned long long u = w < 0 ? 0ULL - static_cast<unsigned long long>(w) : static_cast<unsigned long long>(w);
    // The digits of u, at least one more than the decimals (leading zeros),
    // two at a time; then the point goes in before the last `decimals`.
    char buf[32];
    char* const end = buf + sizeof buf;
    char* p = end;
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    while (end - p < decimals + 1) *--p = '0';
    if (decimals) {
        const std::size_t whole = static_cast<std::size_t>(end - p) - static_cast<std::size_t>(decimals);
        std::memmove(p - 1, p, whole);
        --p;
        p[whole] = '.';
    }
    if (w < 0) *--p = '-';
    const std::size_t n = static_cast<std::size_t>(end - p);
    std::memcpy(at, p, n);
    return at + n;
}

void AppendFixed(std::string& out, double value, int decimals) {
    char buf[32];
    if (char* end = PutFixed(buf, value, decimals)) out.append(buf, static_cast<std::size_t>(end - buf));
    else out += FormatFixed(value, decimals);
}

namespace {

// True for "-0", "-0.000" and the like.
bool IsSignedZero(const char* text, std::size_t size) {
    if (size < 2 || text[0] != '-') return false;
    for (std::size_t i = 1; i < size; ++i)
        if (text[i] != '0' && text[i] != '.') return false;
    return true;
}

} // namespace

std::string FormatCoordFixed(double value, int decimals) {
    std::string text = FormatFixed(value, decimals);
    if (IsSignedZero(text.data(), text.size())) text.erase(0, 1);
    return text;
}

char* PutCoordFixed(char* at, double value, int decimals) {
    char buf[32];
    const char* end = PutFixed(buf, value, decimals);
    if (!end) return nullptr;
    const char* from = IsSignedZero(buf, static_cast<std::size_t>(end - buf)) ? buf + 1 : buf;
    std::memcpy(at, from, static_cast<std::size_t>(end - from));
    return at + (end - from);
}

std::string FormatGeneral15(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (value == 0) return "0";
    // 15 significant digits in scientific form, then laid out positionally
    // with trailing zeros removed.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string sci(buf, r.ptr);
    bool negative = sci[0] == '-';
    std::size_t p = negative ? 1 : 0;
    std::size_t epos = sci.find('e');
    std::string digits;
    for (std::size_t i = p; i < epos; ++i)
        if (sci[i] != '.') digits += sci[i];
    int exponent = std::atoi(sci.c_str() + epos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    if (exponent >= 0) {
        std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0');
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    } else {
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    if (negative && out != "0") out.insert(0, 1, '-');
    return out;
}
