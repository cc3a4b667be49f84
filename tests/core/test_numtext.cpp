// Locale-free number reading and writing.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "records/NumText.h"

namespace {

TEST(NumText, ReadDecimalTakesTheLeadingNumber) {
    const struct { const char* text; double value; } cases[] = {
        {"12.5", 12.5},       {"  -3.25abc", -3.25}, {"+7", 7},       {".5", 0.5},
        {"5.", 5},            {"1e3", 1000},         {"1e", 1},       {"1e+", 1},
        {"2E-2x", 0.02},      {"abc", 0},            {"", 0},         {"-", 0},
        {".", 0},             {"- 5", 0},            {"0x1A", 0},     {"inf", 0},
        {"nan", 0},           {"\t\n 42", 42},       {"1,5", 1},      {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL}, {"1e-400", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;
}

// The form a number field takes: [-]digits[.digits], at least one digit,
// surrounding blanks and control bytes being padding.
TEST(NumText, IsPlainDecimal) {
    const struct { const char* text; bool plain; } cases[] = {
        {"12.5", true},   {" 12.5 ", true}, {"-0.001", true}, {"0012", true},  {"5.", true},
        {".5", true},     {"-.5", true},    {"\t7\r", true},  {"12.5m", false}, {"", false},
        {"1,5", false},   {"1e3", false},   {"1E3", false},   {"+5", false},   {"-", false},
        {".", false},     {"-.", false},    {"5 5", false},   {"--5", false},  {"5-", false},
        {"inf", false},   {"nan", false},   {"0x1A", false},  {"1.2.3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPlainDecimal(c.text), c.plain) << '"' << c.text << '"';
}

TEST(NumText, FormatFixedRoundsHalfAwayFromZeroOnTheExactValue) {
    const struct { double v; int d; const char* text; } cases[] = {
        {1.0625, 3, "1.063"},     {-1.0625, 3, "-1.063"},   {2.5, 0, "3"},
        {0.125, 2, "0.13"},       {1.005, 2, "1.00"},       // 1.005 is below the tie in binary
        {9.9996, 3, "10.000"},    {0, 3, "0.000"},          {-0.0001, 3, "-0.000"},
        {-0.0, 3, "0.000"},       {-0.004, 2, "-0.00"},     {-0.4, 0, "-0"},
        {-0.0005, 3, "-0.001"},   {12.345, 2, "12.35"},     {-999.9995, 3, "-1000.000"},
        {0.5, 6, "0.500000"},     {19.68503937007874, 2, "19.69"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.v, c.d), c.text) << c.v;
}

// A coordinate the program works out (a point due east of its station has
// N = -1.8e-15) is written without the sign of a value that rounds to zero;
// every other value as FormatFixed writes it.
TEST(NumText, CoordFixedDropsTheSignOfZero) {
    const struct { double v; int d; const char* text; } cases[] = {
        {-1.8369701987210297e-15, 3, "0.000"}, {-0.0004, 3, "0.000"},  {-0.0049, 2, "0.00"},
        {-0.0, 3, "0.000"},                     {-0.0005, 3, "-0.001"}, {-0.005, 2, "-0.01"},
        {0.0004, 3, "0.000"},                   {-12.3456, 3, "-12.346"}, {-0.4, 0, "0"},
        {-1e16, 3, "-10000000000000000.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(FormatCoordFixed(c.v, c.d), c.text);
        char buf[32];
        char* end = PutCoordFixed(buf, c.v, c.d);
        if (end) EXPECT_EQ(std::string(buf, end), c.text);
        else EXPECT_EQ(PutFixed(buf, c.v, c.d), nullptr);
    }
}

// AppendFixed writes most values from their whole last-decimal units and
// leaves the rest to FormatFixed: both give the same text for values just
// off a tie, ties, values a field file gives (k / 10^d), negatives that
// round to zero, huge and non-finite values.
TEST(NumText, AppendFixedWritesWhatFormatFixedWrites) {
    std::vector<std::pair<double, int>> values = {
        {1.0625, 3}, {-1.0625, 3}, {2.5, 0}, {1.005, 2}, {9.9996, 3}, {0, 3}, {-0.0, 3}, {-0.0001, 3},
        {-0.4, 0}, {-0.0005, 3}, {-999.9995, 3}, {0.5, 6}, {123456789.0123, 4}, {1e15, 3}, {9.99e14, 0},
        {-1e14 - 0.5, 1}, {3.4e38, 3}, {std::numeric_limits<double>::quiet_NaN(), 3}, {HUGE_VAL, 2},
        {0.00049999999999999, 3}, {12.3456789, 9}, {7, 12},
    };
    std::uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        const int d = static_cast<int>(next() % 10);
        const double k = static_cast<double>(static_cast<long long>(next() % 20000000001ULL) - 10000000000LL);
        const double scale = std::pow(10.0, static_cast<double>(next() % 8));
        values.push_back({k / std::pow(10.0, d), d});                      // as a file gives it
        values.push_back({(k + 0.5) / std::pow(10.0, d), d});              // at or next to a tie
        values.push_back({k / scale / 7.0, d});                            // anywhere between
    }
    for (const auto& v : values) {
        std::string out = "x";
        AppendFixed(out, v.first, v.second);
        ASSERT_EQ(out, "x" + FormatFixed(v.first, v.second)) << v.first << " " << v.second;
    }
}

TEST(NumText, NonFiniteAndHugeValuesGiveDeterministicTexts) {
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
    EXPECT_EQ(FormatFixed(HUGE_VAL, 3), "inf");
    EXPECT_EQ(FormatFixed(-HUGE_VAL, 2), "-inf");
    EXPECT_EQ(FormatPrintfFixed(-HUGE_VAL, 2), "-inf");
    std::string big = FormatFixed(static_cast<double>(3.4e38f), 3);
    EXPECT_EQ(big.size(), 39u + 4u);
    EXPECT_EQ(big.substr(big.size() - 4), ".000");
    EXPECT_EQ(FormatFixed(-1.7976931348623157e308, 3).size(), 1u + 309u + 4u);
}

TEST(NumText, PrintfFixedKeepsBinaryTiesToEven) {
    EXPECT_EQ(FormatPrintfFixed(1.0625, 3), "1.062");
    EXPECT_EQ(FormatPrintfFixed(-2.5, 0), "-2");
}

TEST(NumText, General15) {
    const struct { double v; const char* text; } cases[] = {
        {12.5, "12.5"},           {12.500, "12.5"},          {0, "0"},
        {-0.0, "0"},              {10000000, "10000000"},    {0.1 + 0.2, "0.3"},
        {-1000000.5, "-1000000.5"}, {1e20, "100000000000000000000"}, {1e-7, "0.0000001"},
        {123456789.123456789, "123456789.123457"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral15(c.v), c.text) << c.v;
}

TEST(NumText, CommaLocaleChangesNothing) {
    const char* locales[] = {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"};
    std::string before = FormatFixed(1234.5678, 3) + FormatGeneral15(2.25) + FormatPrintfFixed(0.5, 2);
    double readBefore = ReadDecimal("1.5");
    for (const char* name : locales) {
        if (!std::setlocale(LC_NUMERIC, name)) continue;
        EXPECT_EQ(FormatFixed(1234.5678, 3) + FormatGeneral15(2.25) + FormatPrintfFixed(0.5, 2), before);
        EXPECT_EQ(ReadDecimal("1.5"), readBefore);
    }
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
