// Raw measurement records: field readers, value texts, header records, the
// measurement listing and the measurement-file check.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rawconv/rawconv.h"
#include "records/FileIO.h"
#include "records/NumText.h"
#include "tests/core/test_raw_records.h"

namespace {

// A length in the feet of the decode state, rounded to single precision;
// from 2^128 - 2^103 on that is infinite.
double FeetAsSingle(float metres) {
    // MetresToFeet follows the length unit in the decode state; units 1 and 2 use different
    // factors, as MetresToFeetUsesTheInstrumentsFactors shows.
    const double feet = MetresToFeet(metres);
    // At or above this value a double rounds to float infinity. Converting a double outside
    // float's range to float is undefined in C++, so those values are mapped to infinities by
    // hand.
    const double overflow = 340282356779733661637539395458142568448.0;
    // NaN and infinities pass through unchanged, and every other value is rounded to the nearest
    // float before it is formatted.
    return !std::isfinite(feet) ? feet
           : feet >= overflow   ? HUGE_VAL
           : feet <= -overflow  ? -HUGE_VAL
                                : static_cast<double>(static_cast<float>(feet));
}

// Decoding INST and UNIT records changes the shared byte order and units for every later call, so
// each test starts and ends from the reset state.
class Raw : public ::testing::Test {
protected:
    void SetUp() override { ResetRawDecodeState(); }
    void TearDown() override { ResetRawDecodeState(); }
    // Sets only the two unit fields; the byte order stays as the test or the reset left it.
    static void Units(int length, int angle) {
        TheRawDecodeState().LengthUnit = length;
        TheRawDecodeState().AngleUnit = angle;
    }
    // Gives the byte pointer the low-level readers take. The string must outlive every use of the
    // pointer.
    static const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
    // Collects one record's lines. The tests below expect none for kinds outside the table, two
    // for a UNIT record and one for any other kind.
    static std::vector<std::string> Lines(const std::string& record) {
        std::vector<std::string> lines;
        AppendRawListingLines(record, lines);
        return lines;
    }
};

// The bytes 81 02 03 F4 are read in both orders. The high bit of 0x81 makes the big-endian signed
// values negative, while the little-endian ones pick up the sign from 0xF4.
TEST_F(Raw, FieldReadersByWidthSignAndOrder) {
    const unsigned char b[] = {0x81, 0x02, 0x03, 0xF4};
    EXPECT_EQ(GetLeU16(b), 0x0281);
    EXPECT_EQ(GetBeU16(b), 0x8102);
    EXPECT_EQ(GetLeS16(b), 0x0281);
    // 0x8102 is 33026, which as a signed 16-bit value is 33026 - 65536 = -32510. The little-endian
    // 0x0281 stays positive.
    EXPECT_EQ(GetBeS16(b), -32510);
    EXPECT_EQ(GetLeU32(b), 0xF4030281u);
    EXPECT_EQ(GetBeU32(b), 0x810203F4u);
    EXPECT_EQ(GetLeS32(b), static_cast<std::int32_t>(0xF4030281u));
    EXPECT_EQ(GetBeS32(b), static_cast<std::int32_t>(0x810203F4u));
    // 3F 80 00 00 is the single-precision pattern of 1.0, so the float readers reinterpret the
    // bits rather than convert an integer.
    const unsigned char one[] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(GetBeF32(one), 1.0f);
    const unsigned char oneLe[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(GetLeF32(oneLe), 1.0f);
}

// The RawRead* readers take their byte order from the BigEndian flag in the decode state, so each
// record is read with the same flag it was built with.
TEST_F(Raw, StateReadersFollowTheByteOrderAndSplitFixedPoint) {
    for (bool big : {true, false}) {
        // The fields at 5, 19, 23 and 31 do not overlap: the fixed field fills bytes 23 to 28, and
        // the U32 fills 31 to 34.
        std::string r = RawRecordBuilder(0, big).S16(5, -2).U32(31, 1296000).F32(19, -1.5f).Fixed(23, -12, -345);
        TheRawDecodeState().BigEndian = big;
        EXPECT_EQ(RawReadS16(U(r), 5), -2);
        EXPECT_EQ(RawReadU32(U(r), 31), 1296000u);
        EXPECT_EQ(RawReadF32(U(r), 19), -1.5f);
        RawFixed f = RawReadFixed(U(r), 23);
        EXPECT_EQ(f.Whole, -12);
        EXPECT_EQ(f.Thousandths, -345);
    }
    // The two parts are ordered each on its own, not as one 48-bit number.
    std::string big = RawRecordBuilder(0).Fixed(23, 1, 2);
    // The whole part 1 fills bytes 23 to 26 as 00 00 00 01, and the thousandths 2 fill bytes 27
    // and 28 as 00 02.
    EXPECT_EQ(big.substr(23, 6), std::string("\0\0\0\1\0\2", 6));
}

TEST_F(Raw, Texts) {
    // The literal "AB\0CD" becomes the std::string "AB", so only two bytes are written at 10. The
    // nine-letter name fills bytes 1 to 9 and runs straight into the code's first byte with no NUL
    // between them.
    std::string r = RawRecordBuilder(0).Text(1, "ABCDEFGHI").Text(10, "AB\0CD").Text(23, " \tJ1\x01 ");
    EXPECT_EQ(RawReadNulText(U(r), 1, 9), "ABCDEFGHI"); // no NUL: read to the end of the field
    EXPECT_EQ(RawReadNulText(U(r), 10, 9), "AB");
    // Padded text drops the leading blank and tab and the trailing 0x01 and blank, so " \tJ1\x01 "
    // reads as "J1".
    EXPECT_EQ(RawReadPaddedText(U(r), 23, 6), "J1");
    // Bytes 35 to 40 were never written, so an all-NUL field reads as "".
    EXPECT_EQ(RawReadPaddedText(U(r), 35, 6), "");
    std::string high = RawRecordBuilder(0).Text(1, "\xB2\xE2\xD5\xBE");
    EXPECT_EQ(RawReadPaddedText(U(high), 1, 8), "\xB2\xE2\xD5\xBE"); // bytes above 127 are kept
}

TEST_F(Raw, FormatRawAngle) {
    // Angles are stored as whole seconds. Unit 0 prints degrees as D.MMSS: 45296 s is 12° 34′ 56″
    // and prints "12.3456". Degrees wrap at 65536: 235933261 s is 65536° plus 3661 s, which prints
    // "1.0101". Units 1 and 2 divide the full circle into 400 and 6400 and do not wrap, so 163800
    // s prints as 50.5556 in unit 1.
    const struct { int unit; std::uint32_t seconds; const char* text; } cases[] = {
        {0, 0, "0.0000"},          {1, 0, "0.0000"},           {2, 0, "0.000"},
        {0, 45296, "12.3456"},     {0, 324005, "90.0005"},     {0, 1295999, "359.5959"},
        {0, 1296000, "360.0000"},  {0, 235929599, "65535.5959"}, {0, 235929600, "0.0000"},
        {0, 235933261, "1.0101"},  {0, 4294967295u, "13398.2815"},
        {1, 324000, "100.0000"},   {1, 1296000, "400.0000"},   {1, 163800, "50.5556"},
        {1, 324005, "100.0015"},   {1, 4294967295u, "1325607.1898"},
        {2, 324000, "1600.000"},   {2, 1296000, "6400.000"},   {2, 163800, "808.889"},
        {2, 4294967295u, "21209715.037"},
    };
    // The length unit stays at 0, since only the angle unit matters here.
    for (const auto& c : cases) {
        Units(0, c.unit);
        EXPECT_EQ(FormatRawAngle(c.seconds), c.text) << "unit " << c.unit << " seconds " << c.seconds;
    }
}

TEST_F(Raw, FormatRawFixed) {
    // The whole part is printed, then the thousandths as stored, zero-padded to three digits, so 1
    // and 1234 give "1.1234". The value is negative when either part is: 0 and -250 give "-0.250",
    // while 3 and -5 give "3.005". Feet units convert and keep two decimals: 1000 gives 3280.84 in
    // unit 1 and 3280.83 in unit 2.
    const struct { int unit; std::int32_t whole; std::int16_t thou; const char* text; } cases[] = {
        {0, 0, -250, "-0.250"},     {0, -3, -5, "-3.005"},       {0, 3, -5, "3.005"},
        {0, 1, 1234, "1.1234"},     {0, 12, 345, "12.345"},      {0, -12, -345, "-12.345"},
        {0, 0, 0, "0.000"},         {0, 0, 7, "0.007"},          {0, 0, -32768, "-0.32768"},
        {0, INT32_MIN, -32768, "-2147483648.32768"},             {0, INT32_MAX, 32767, "2147483647.32767"},
        {1, 100, 0, "328.08"},      {2, 100, 0, "328.08"},       {1, 1000, 0, "3280.84"},
        {2, 1000, 0, "3280.83"},    {1, -1, -500, "-4.92"},      {1, 0, 0, "0.00"},
        {1, 0, -1, "-0.00"},        // printf keeps the sign of a negative value rounding to zero
        {1, INT32_MIN, -32768, "-7045550133.75"},
    };
    // Only the length unit matters for fixed-point values, so the angle unit stays at 0.
    for (const auto& c : cases) {
        Units(c.unit, 0);
        EXPECT_EQ(FormatRawFixed(c.whole, c.thou), c.text) << c.unit << " " << c.whole << " " << c.thou;
    }
}

TEST_F(Raw, FormatRawLength) {
    const float inf = std::numeric_limits<float>::infinity();
    // Metres print with three decimals and feet with two. Exact ties round away from zero, so
    // 1.0625 prints as 1.063. -0.0 prints without a sign, but -0.0004 prints as "-0.000". In feet,
    // 3.4e38 m no longer fits a float and prints as "inf".
    const struct { int unit; float metres; const char* text; } cases[] = {
        {0, 1.5f, "1.500"},          {0, 1.0625f, "1.063"},       {0, -1.0625f, "-1.063"},
        {0, 123.456f, "123.456"},    {0, 0.0f, "0.000"},          {0, -0.0f, "0.000"},
        {0, -0.0004f, "-0.000"},     {0, 2.0005f, "2.000"}, /* 2.0005f is 2.00049996... */ {0, 1.6f, "1.600"},
        {0, std::nanf(""), "nan"},   {0, inf, "inf"},             {0, -inf, "-inf"},
        {0, 3.4e38f, "339999995214436424907732413799364296704.000"},
        {0, -FLT_MAX, "-340282346638528859811704183484516925440.000"},
        {1, 1.5f, "4.92"},           {1, 123.456f, "405.04"},     {2, 1000.0f, "3280.83"},
        {1, 1000.0f, "3280.84"},     {1, -1.5f, "-4.92"},         {1, std::nanf(""), "nan"},
        {1, 3.4e38f, "inf"},         {1, -3.4e38f, "-inf"},       // beyond the float range in feet
        {1, 1e38f, "328083978160243050275311283932573466624.00"},
        {1, -0.001f, "-0.00"},       {1, -0.0f, "0.00"},          {0, -FLT_MIN, "-0.000"},
    };
    for (const auto& c : cases) {
        Units(c.unit, 0);
        EXPECT_EQ(FormatRawLength(c.metres), c.text) << c.unit << " " << c.metres;
    }
}

// The listing's own fast path for float patterns must agree with the
// general exact formatter on every kind of float.
TEST_F(Raw, FormatRawLengthAgreesWithExactRoundingOnRandomFloats) {
    // The fixed seed makes any failure repeat, and the failing bit pattern is printed with it.
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        std::uint32_t bits = rng();
        // The odd rounds keep the sign and mantissa but set the exponent field to 0x60 through
        // 0x9F, that is, magnitudes from about 2^-31 to 2^32. The even rounds are raw patterns, so
        // they include NaNs, infinities and subnormals.
        if (i % 2) bits = (bits & 0x80FFFFFFu) | ((0x60u + rng() % 0x40u) << 23); // mostly everyday sizes
        float f;
        std::memcpy(&f, &bits, 4);
        Units(0, 0);
        // FormatFixed is the reference: in metres it must give the same text at three decimals.
        ASSERT_EQ(FormatRawLength(f), FormatFixed(f, 3)) << bits;
        Units(1 + i % 2, 0);
        // Feet alternate between units 1 and 2, and each feet value is rounded to float before the
        // reference formats it.
        ASSERT_EQ(FormatRawLength(f), FormatFixed(FeetAsSingle(f), 2)) << bits;
    }
}

// Whole parts of every digit count, around each power of ten, in each
// value text that writes them (the digits of a word are made at once and
// stored without their leading zeros).
TEST_F(Raw, WholePartsOfEveryDigitCount) {
    // Powers run from 1 to 10^10, so whole takes each of power - 1, power and power + 1, such as
    // 9, 10, 11, 99, 100 and 101.
    for (long long power = 1; power <= 10000000000LL; power *= 10) {
        for (long long whole : {power - 1, power, power + 1}) {
            // 9999999999 and the values at 10^10 do not fit in int32 and are skipped.
            if (whole > INT32_MAX) continue;
            const std::int32_t w = static_cast<std::int32_t>(whole);
            Units(0, 0);
            EXPECT_EQ(FormatRawFixed(w, 7), std::to_string(whole) + ".007");
            EXPECT_EQ(FormatRawFixed(-w, -7), "-" + std::to_string(whole) + ".007");
            EXPECT_EQ(FormatRawFixed(w, 1234), std::to_string(whole) + ".1234");
            // whole + 0.25 is exact in a float only while whole is below 2^22. Above that the
            // float rounds, and both formatters must still agree on the rounded value.
            const float f = static_cast<float>(whole) + 0.25f;
            EXPECT_EQ(FormatRawLength(f), FormatFixed(f, 3)) << whole;
            EXPECT_EQ(FormatRawLength(-f), FormatFixed(-f, 3)) << whole;
            // Below 65536 degrees the angle text does not wrap, and whole * 3600 + 3598 still fits
            // in 32 bits. For whole 10, 39598 s prints "10.5958".
            if (whole < 65536) {
                EXPECT_EQ(FormatRawAngle(static_cast<std::uint32_t>(whole) * 3600 + 59 * 60 + 58),
                          std::to_string(whole) + ".5958");
            }
            Units(1, 0);
            EXPECT_EQ(FormatRawLength(f), FormatFixed(FeetAsSingle(f), 2)) << whole;
        }
    }
}

TEST_F(Raw, MetresToFeetUsesTheInstrumentsFactors) {
    Units(1, 0);
    // Unit 1 uses exactly 0.3048 m per foot, so 381 m gives exactly 1250 ft.
    EXPECT_EQ(MetresToFeet(0.3048), 1.0);
    EXPECT_EQ(MetresToFeet(381), 1250.0);
    Units(2, 0);
    // Unit 2's factor is close to 3937/1200 but not equal to it, so 1200 m does not give 3937 ft.
    EXPECT_EQ(MetresToFeet(1.0), static_cast<double>(3.28083333333332455L));
    EXPECT_NE(MetresToFeet(1200.0), 3937.0); // not the exact 3937/1200
}

TEST_F(Raw, FormatRawTemperatureAndPressure) {
    // Temperatures are stored in Fahrenheit. Unit 0 converts to Celsius and rounds to the nearest
    // degree: 0 gives -17.8, printed "-18"; 33 gives 0.56, printed "1"; 31 gives -0.56, printed
    // "-1". Unit 1 prints the stored value as it is.
    const struct { std::int16_t f; int unit; const char* text; } temps[] = {
        {68, 0, "20"},   {0, 0, "-18"},   {212, 0, "100"},  {32, 0, "0"},     {33, 0, "1"},
        {31, 0, "-1"},   {-40, 0, "-40"}, {-32768, 0, "-18222"}, {32767, 0, "18186"},
        {68, 1, "68"},   {-5, 1, "-5"},
    };
    for (const auto& c : temps) EXPECT_EQ(FormatRawTemperature(c.f, c.unit), c.text) << c.f << " " << c.unit;
    // Pressures are stored in hundredths. Unit 2 prints the stored value with two decimals, so
    // 2992 gives "29.92" and -1 gives "-0.01". Units 0 and 1 convert to whole numbers: 2992 gives
    // 1013 and 760.
    const struct { std::int16_t p; int unit; const char* text; } pressures[] = {
        {2992, 0, "1013"}, {2992, 1, "760"}, {2992, 2, "29.92"}, {0, 0, "0"},      {0, 2, "0.00"},
        {-100, 0, "-33"},  {-100, 1, "-24"}, {-1, 2, "-0.01"},   {32767, 2, "327.67"},
        {-32768, 0, "-11096"},
    };
    for (const auto& c : pressures) EXPECT_EQ(FormatRawPressure(c.p, c.unit), c.text) << c.p << " " << c.unit;
}

TEST_F(Raw, InstRecordSetsTheByteOrder) {
    // The little-endian models must match exactly after blanks and NUL padding are trimmed. The
    // match is case-sensitive, so "klx420" stays big-endian, and "GW-R2" and "KLX4200" stay
    // big-endian too. An empty model is big-endian.
    const struct { std::string model; bool big; const char* shown; } cases[] = {
        {"KLX420    ", false, "KLX420"}, {std::string("KLX420\0\0\0\0", 10), false, "KLX420"}, {"  KLX420  ", false, "KLX420"},
        {"klx420    ", true, "klx420"},  {"KLX310", false, "KLX310"},         {"PNV700", false, "PNV700"},
        {"PNV710", false, "PNV710"},     {"PNV6200", false, "PNV6200"},       {"GW-R", false, "GW-R"},
        {"GW-R2", true, "GW-R2"},        {"KLX4200", true, "KLX4200"},        {"", true, ""},
    };
    for (const auto& c : cases) {
        // Starting each case from the opposite order proves that the record sets the flag rather
        // than leaving it as it was.
        TheRawDecodeState().BigEndian = !c.big; // the record must set it either way
        const std::string inst = RawInst(c.model);
        RawInstInfo info = DecodeInstRecord(U(inst));
        EXPECT_EQ(info.Model, c.shown);
        EXPECT_EQ(TheRawDecodeState().BigEndian, c.big) << c.shown;
    }
}

// A length or angle code out of range keeps the unit already in the state. An out-of-range
// temperature unit becomes 1 and an out-of-range pressure unit becomes 2. A constant outside -99
// to 99 becomes 0, as does a mode above 2. A scale of 0.98f is accepted; the float just below it,
// 1.03f, NaN and infinity all give 1.0.
TEST_F(Raw, UnitRecordCodesAndFallbacks) {
    const struct {
        const char* legend;
        int length, angle, temp, press, edmConst, edmMode;
        float scale;
        int wantLength, wantAngle, wantTemp, wantPress, wantConst, wantMode;
        double wantScale;
    } cases[] = {
        {"all valid", 1, 2, 0, 1, -99, 2, 0.98f, 1, 2, 0, 1, -99, 2, static_cast<double>(0.98f)},
        {"length 3 keeps", 3, 1, 1, 0, 99, 1, 1.02f, 1, 1, 1, 0, 99, 1, static_cast<double>(1.02f)},
        {"angle 255 keeps", 0, 255, 5, 9, -100, 3, 0.97f, 0, 1, 1, 2, 0, 0, 1.0},
        {"const 100, scale 1.03", 2, 0, 1, 2, 100, 255, 1.03f, 2, 0, 1, 2, 0, 0, 1.0},
        {"const -128, scale NaN", 2, 0, 0, 0, -128, 0, std::nanf(""), 2, 0, 0, 0, 0, 0, 1.0},
        {"scale just below 0.98", 2, 0, 0, 0, 0, 0, std::nextafter(0.98f, 0.0f), 2, 0, 0, 0, 0, 0, 1.0},
        {"scale inf", 2, 0, 0, 0, 0, 0, std::numeric_limits<float>::infinity(), 2, 0, 0, 0, 0, 0, 1.0},
    };
    // The cases run in order on one decode state: a code out of range shows
    // the unit left by the case before.
    TheRawDecodeState().LengthUnit = 2;
    for (const auto& c : cases) {
        // Temperature, pressure and EDM value are the same in every case, and they must come back
        // unchanged whatever the codes are.
        std::string r = RawUnit(c.length, c.angle, c.temp, c.press, 68, 2992, -7, c.edmConst, c.edmMode, c.scale);
        RawUnitInfo u = DecodeUnitRecord(U(r));
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(u.LengthCode, c.wantLength);
        EXPECT_EQ(u.AngleCode, c.wantAngle);
        EXPECT_EQ(TheRawDecodeState().LengthUnit, c.wantLength);
        EXPECT_EQ(TheRawDecodeState().AngleUnit, c.wantAngle);
        EXPECT_EQ(u.TemperatureUnit, c.wantTemp);
        EXPECT_EQ(u.PressureUnit, c.wantPress);
        EXPECT_EQ(u.EdmConstant, c.wantConst);
        EXPECT_EQ(u.EdmMode, c.wantMode);
        EXPECT_EQ(u.ScaleFactor, c.wantScale);
        EXPECT_EQ(u.Temperature, 68);
        EXPECT_EQ(u.Pressure, 2992);
        EXPECT_EQ(u.EdmValue, -7);
    }
}

TEST_F(Raw, ListingLinesOfEveryKind) {
    const std::string dist = RawDist("A1", "", 1.5f, 123.456f, 324005, 163800, 1);
    // The code is appended last, and only when it is not empty. PT never shows a code, and ANG
    // leaves out the float at 23. DIST prints the angle at 31 before the one at 27, while BKB
    // keeps the stored order. INST adds "V" and "No." and trims blanks. JOB reads only the eight
    // bytes from offset 1, so "ignored" at 9 is left out.
    const struct { const char* legend; std::string record; const char* text; } cases[] = {
        {"DIST", dist, "DIST: A1,1.500,45.3000,90.0005,123.456"},
        {"DIST code", RawDist("A1", "B7", 1.5f, 123.456f, 324005, 163800, 1),
         "DIST: A1,1.500,45.3000,90.0005,123.456,B7"},
        {"CRD", RawRecordBuilder(0).Frame("C1", "TREE", 0.0f, 0).Fixed(23, 0, -250).Fixed(29, -12, -345).Fixed(35, 3, -5),
         "CRD:  C1,0.000,-0.250,-12.345,3.005,TREE"},
        {"ANG", RawRecordBuilder(2).Frame("G1", "", 1.5f, 0).F32(23, 99.0f).U32(27, 324005).U32(31, 45296),
         "ANG:  G1,1.500,12.3456,90.0005"},
        {"STN", RawStn("S1", "", 1.6f, 1000, 2000, 50, 1), "STN:  S1,1.600,1000.000,2000.000,50.000"},
        {"BS", RawBs("B1", "K", 1.5f, 1100, 2000, 51, 1), "BS:  B1,1.500,1100.000,2000.000,51.000,K"},
        {"PT never a code", RawRecordBuilder(4).Text(1, "T1").Text(10, "CODE").Fixed(19, 1, 1234).Fixed(25, -5, 0).Fixed(31, 0, -1),
         "PT:   T1,1.1234,-5.000,-0.001"},
        {"BKB stored order", RawRecordBuilder(5).Frame("K1", "", 2.0f, 0).U32(27, 45296).U32(31, 1295999),
         "BKB:  K1,2.000,12.3456,359.5959"},
        {"INST", RawInst("TS-602    ", "1.2 ", "S123456 "), "INST: TS-602,V1.2,No.S123456"},
        {"INST blank serial", RawInst("TS-602", "1.2", "        "), "INST: TS-602,V1.2,No."},
        {"JOB", RawRecordBuilder(130).Text(1, " JOB01  ").Text(9, "ignored"), "JOB:  JOB01"},
        {"JOB all NUL", RawRecordBuilder(130), "JOB:  "},
        {"name of 9 bytes", RawDist("ABCDEFGHI", "123456789", 0.0f, 0.0f, 0, 0, 0),
         "DIST: ABCDEFGHI,0.000,0.0000,0.0000,0.000,123456789"},
        {"empty name", RawDist("", "", 0.0f, 0.0f, 0, 0, 0), "DIST: ,0.000,0.0000,0.0000,0.000"},
        {"name of 8 bytes", RawDist("ABCDEFGH", "12345678", 0.0f, 0.0f, 0, 0, 0),
         "DIST: ABCDEFGH,0.000,0.0000,0.0000,0.000,12345678"},
        {"NUL inside, bytes above 127", RawDist(std::string("\x80\xFF\0Z", 4), "\x01\x81", 0.0f, 0.0f, 0, 0, 0),
         "DIST: \x80\xFF,0.000,0.0000,0.0000,0.000,\x01\x81"},
    };
    // Each case decodes from a reset state, so an INST case cannot change the byte order for the
    // next one. The single-text path and the lines path must agree.
    for (const auto& c : cases) {
        ResetRawDecodeState();
        EXPECT_EQ(RawListingText(c.record), c.text) << c.legend;
        ResetRawDecodeState();
        EXPECT_EQ(Lines(c.record), std::vector<std::string>{c.text}) << c.legend;
    }
}

TEST_F(Raw, ListingFollowsTheUnitsOfTheLastUnitRecord) {
    const std::string dist = RawDist("A1", "", 1.5f, 123.456f, 324005, 163800, 1);
    // A UNIT record lists as two lines joined by CRLF. Its length code 1 switches later lengths to
    // feet: 1.5 m gives 4.92 and 123.456 gives 405.04.
    EXPECT_EQ(RawListingText(RawUnit(1, 0, 0, 0, 68, 2992, 0, 0, 0, 1.0f)), "UNIT: 1,0,0,0\r\nEDM:  20,1013,0,0,0,1.000000");
    EXPECT_EQ(RawListingText(dist), "DIST: A1,4.92,45.3000,90.0005,405.04");
    // The returned text is not used; the call is made only to switch the angle unit to 1.
    RawListingText(RawUnit(1, 1, 0, 0, 68, 2992, 0, 0, 0, 1.0f));
    EXPECT_EQ(RawListingText(dist), "DIST: A1,4.92,50.5556,100.0015,405.04");
    // Length code 7 keeps feet; the angle code still applies.
    EXPECT_EQ(Lines(RawUnit(7, 2, 0, 0, 68, 2992, 0, 0, 0, 1.0f))[0], "UNIT: 1,2,0,0");
    // Under angle unit 2, 163800 s prints as 808.889 and 324005 s as 1600.025.
    EXPECT_EQ(RawListingText(dist), "DIST: A1,4.92,808.889,1600.025,405.04");
    // Decoding the same bytes twice gives the same text.
    EXPECT_EQ(RawListingText(dist), RawListingText(dist));
}

// The listing and export lines written in place (what listing and export
// files are made of, with the common units compiled in) are the general
// path's texts byte for byte, for
// every byte order and unit and the values that matter: signed zeros,
// halves, every digit count, huge values, NaN and infinities, the longest
// names and codes. The buffer is exactly the room promised, so an address
// sanitizer sees any write past it.
TEST_F(Raw, LinesWrittenInPlaceEqualTheGeneralPath) {
    const float inf = std::numeric_limits<float>::infinity();
    const float lengths[] = {0.0f,        -0.0f,       -0.0004f,     0.0004f,     0.0625f,    -0.0625f,
                             1.0625f,     -1.0625f,    2.0005f,      1.5f,        123.456f,   499.999f,
                             9999.9995f,  99999.99f,   99999992.0f,  1e8f,        999999936.0f, 1e9f,
                             -1e9f,       4294967.5f,  16777215.0f,  FLT_MAX,     -FLT_MAX,   FLT_MIN,
                             -FLT_MIN,    1e-45f,      inf,          -inf,        std::nanf(""), -std::nanf("")};
    const std::uint32_t angles[] = {0,        1,         59,        60,         3599,      3600,
                                    45296,    324005,    1295999,   1296000,    36000000,  235929599,
                                    235929600, 4294967295u, 3600u * 9999 + 3599};
    const struct { std::int32_t whole; std::int16_t thousandths; } fixed[] = {
        {0, 0},      {0, -1},           {0, -250},       {-3, -5},        {3, -5},        {1, 1234},
        {0, -32768}, {INT32_MIN, -32768}, {INT32_MAX, 32767}, {99999999, 999}, {100000000, 0}, {-99999999, -999},
        {12, 1000},  {12, 999},         {-1, 0},
    };
    const std::string names[] = {"",          "A",  std::string("AB\0CD", 5), "ABCDEFGH", "ABCDEFGHI",
                                 "\xB2\xE2\xD5\xBE", "\x01\x02 "};
    const std::string codes[] = {"", "TREE", "123456789"};
    // Kinds 0 to 6 are the measured kinds; the branches below lay out each kind's fields.
    const int measured[] = {0, 1, 2, 3, 4, 5, 6};

    // Each record is stored with the byte order its multi-byte fields were written in.
    std::vector<std::pair<std::string, bool>> records; // bytes, big-endian fields
    for (bool big : {true, false}) {
        const std::size_t count = sizeof lengths / sizeof lengths[0];
        for (std::size_t i = 0; i < count; ++i)
            for (int kind : measured) {
                RawRecordBuilder r(kind, big);
                // The index i cycles through seven names, three codes and the thirty lengths
                // together, so the combinations shift from one record to the next.
                r.Text(1, names[i % 7]).Text(10, codes[i % 3]).F32(19, lengths[i]);
                if (kind == 1 || kind == 2) { // DIST, ANG: slope, zenith, horizontal
                    r.F32(23, lengths[(i * 7 + 3) % count]).U32(27, angles[i % 15]).U32(31, angles[(i * 4 + 2) % 15]);
                } else if (kind == 5) { // BKB
                    r.U32(27, angles[i % 15]).U32(31, angles[(i * 4 + 2) % 15]);
                } else { // coordinates at 23, 29, 35 (PT: 19, 25, 31)
                    // PT's three fixed-point fields start at 19, since it has no height float.
                    const std::size_t first = kind == 4 ? 19 : 23;
                    for (std::size_t k = 0; k < 3; ++k) {
                        const auto& f = fixed[(i * 3 + k) % 15];
                        r.Fixed(first + 6 * k, f.whole, f.thousandths);
                    }
                }
                records.emplace_back(r, big);
            }
        // The longest line of each measured kind.
        RawRecordBuilder longest(1, big);
        longest.Text(1, "ABCDEFGHI").Text(10, "123456789").F32(19, -FLT_MAX).F32(23, -FLT_MAX);
        longest.U32(27, 4294967295u).U32(31, 4294967295u);
        records.emplace_back(longest, big);
        RawRecordBuilder coords(3, big);
        coords.Text(1, "ABCDEFGHI").Text(10, "123456789").F32(19, -FLT_MAX);
        for (std::size_t off : {23u, 29u, 35u}) coords.Fixed(off, INT32_MIN, -32768);
        records.emplace_back(coords, big);
        // These two UNIT records hold each field at the edge of its range.
        records.emplace_back(RawUnit(0, 0, 0, 0, -32768, -32768, -32768, -99, 2, 1.02f, big), big);
        records.emplace_back(RawUnit(2, 1, 1, 2, 32767, 32767, 32767, 99, 1, 0.98f, big), big);
    }
    records.emplace_back(RawInst("KLX420    ", "1.23", "ABCDEFGH"), true);
    records.emplace_back(RawInst("TS-602    "), true);
    records.emplace_back(RawRecordBuilder(130).Text(1, "JOB01234"), true);
    // Kind 200 is outside the listing's table, so both paths must produce nothing for it.
    records.emplace_back(RawRecordBuilder(200).Text(1, "X"), true);

    // room is exactly kRawLineRoom bytes long. Each Put*Line call returns the end of what it
    // wrote, and a sanitizer catches any write past the buffer.
    std::vector<char> room(kRawLineRoom);
    for (bool big : {true, false})
        for (int length = 0; length < 3; ++length)
            for (int angle = 0; angle < 3; ++angle)
                for (const auto& r : records) {
                    // A record is decoded only under the byte order it was built with. INST
                    // records (kind 129) hold only text, so they are decoded under both orders.
                    if (r.second != big && r.first[0] != static_cast<char>(129)) continue;
                    // set restores the same state before each path, because decoding INST and UNIT
                    // records changes it.
                    auto set = [&] {
                        RawDecodeState& s = TheRawDecodeState();
                        s.BigEndian = big;
                        s.LengthUnit = length;
                        s.AngleUnit = angle;
                    };
                    set();
                    std::string want;
                    AppendRawListingLine(U(r.first), want);
                    // The state left by the general path is saved so the in-place path can be
                    // checked for the same changes.
                    const RawDecodeState after = TheRawDecodeState();
                    set();
                    char* end = PutRawListingLine(U(r.first), room.data());
                    const std::string legend = "big " + std::to_string(big) + " length " + std::to_string(length) +
                                               " angle " + std::to_string(angle) + " want " + want;
                    ASSERT_EQ(std::string(room.data(), end), want) << legend;
                    EXPECT_EQ(TheRawDecodeState().BigEndian, after.BigEndian) << legend;
                    EXPECT_EQ(TheRawDecodeState().LengthUnit, after.LengthUnit) << legend;
                    EXPECT_EQ(TheRawDecodeState().AngleUnit, after.AngleUnit) << legend;

                    set();
                    std::string exported;
                    // CRLF is added only when AppendRawExportText reports a line. A kind with no
                    // export line must give an empty range from PutRawExportLine.
                    if (AppendRawExportText(U(r.first), exported)) exported += "\r\n";
                    end = PutRawExportLine(U(r.first), room.data());
                    ASSERT_EQ(std::string(room.data(), end), exported) << legend;
                }
}

TEST_F(Raw, UnitRecordGivesTwoLines) {
    // In the last case, a little-endian record is read under the default big-endian state. 68 (44
    // 00) reads as 17408. 2992 (B0 0B) reads as 0xB00B, which as signed is -20469 and prints
    // "-204.69". 1 reads as 256. The reversed 1.0f is out of range, so the scale falls back to
    // 1.0.
    const struct { const char* legend; std::string record; const char* first; const char* second; } cases[] = {
        {"example", RawUnit(0, 0, 0, 0, 68, 2992, 0, -30, 0, 1.0f), "UNIT: 0,0,0,0", "EDM:  20,1013,0,0,-30,1.000000"},
        {"temperature unit 5 is Fahrenheit", RawUnit(0, 0, 5, 1, 68, 2992, -12, 99, 2, 1.02f), "UNIT: 0,0,1,1",
         "EDM:  68,760,-12,2,99,1.020000"},
        {"out of range", RawUnit(3, 3, 2, 3, -40, -100, 32767, -100, 3, 0.5f), "UNIT: 0,0,1,2",
         "EDM:  -40,-1.00,32767,0,0,1.000000"},
        {"little-endian fields read big-endian", RawUnit(0, 0, 1, 2, 68, 2992, 1, 0, 0, 1.0f, false), "UNIT: 0,0,1,2",
         "EDM:  17408,-204.69,256,0,0,1.000000"},
    };
    for (const auto& c : cases) {
        ResetRawDecodeState();
        std::vector<std::string> want{c.first, c.second};
        EXPECT_EQ(Lines(c.record), want) << c.legend;
        ResetRawDecodeState();
        EXPECT_EQ(RawListingText(c.record), std::string(c.first) + "\r\n" + c.second) << c.legend;
    }
}

TEST_F(Raw, LittleEndianAfterTheListedModelsOnly) {
    const std::string le = RawStn("S1", "", 1.5f, 1000, -2000, 50, 1, false);
    const std::string be = RawStn("S1", "", 1.5f, 1000, -2000, 50, 1, true);
    const char* want = "STN:  S1,1.500,1000.000,-2000.000,50.000";
    RawListingText(RawInst("KLX420    "));
    // Each INST call's text is not used; it only sets the byte order the following STN is read
    // with. Both byte orders must give the same negative east value.
    EXPECT_EQ(RawListingText(le), want);
    RawListingText(RawInst("klx420    "));
    EXPECT_EQ(RawListingText(be), want);
    RawListingText(RawInst("GW-R\0\0\0\0\0\0"));
    EXPECT_EQ(RawListingText(le), want);
    RawListingText(RawInst("TS-602    "));
    EXPECT_EQ(RawListingText(be), want);
}

TEST_F(Raw, KindsOutsideTheTableGiveNoLine) {
    // These kinds lie around the edges of the table. AppendRawListingText returns false for them
    // and leaves the output untouched.
    for (int kind : {7, 8, 127, 128, 132, 255}) {
        std::string r = RawRecordBuilder(kind).Text(1, "X");
        EXPECT_EQ(RawListingText(r), "");
        EXPECT_TRUE(Lines(r).empty());
        std::string out = "keep";
        EXPECT_FALSE(AppendRawListingText(U(r), out));
        EXPECT_EQ(out, "keep");
    }
    // 100 records, 3 of them of unknown kinds, 2 UNIT records: 97 + 2 lines.
    std::string stream = RawInst("TS-602");
    for (int i = 1; i < 100; ++i) {
        // 200 + i % 50 gives the unknown kinds 210, 200 and 249.
        if (i == 10 || i == 50 || i == 99) stream += RawRecordBuilder(200 + i % 50);
        else if (i == 20 || i == 60) stream += RawUnit(0, 0, 0, 0, 68, 2992, 0, 0, 0, 1.0f);
        else stream += RawDist("P", "", 1.5f, 10.0f, 324000, 0, 1);
    }
    std::vector<std::string> lines;
    // Record-by-record decoding carries the state from one record to the next, just as the
    // whole-file text does after its own reset.
    for (std::size_t i = 0; i < 100; ++i) AppendRawListingLines(stream.substr(i * 42, 42), lines);
    // The count is 1 INST line, 94 DIST lines and 2 UNIT records × 2 lines = 99.
    EXPECT_EQ(lines.size(), 99u);
    std::string joined;
    for (const std::string& l : lines) joined += l + "\r\n";
    ResetRawDecodeState();
    EXPECT_EQ(RawListingFileText(stream), joined);
}

TEST_F(Raw, ShortRecordStringReadsAsPaddedWithNul) {
    EXPECT_EQ(RawListingText(std::string("\x82JOB", 4)), "JOB:  JOB");
    // An empty string reads as 42 NUL bytes, so it lists as kind 0, CRD, with an empty name and
    // zero values.
    EXPECT_EQ(RawListingText(""), "CRD:  ,0.000,0.000,0.000,0.000");
}

// Only the size and the first record's kind are checked. An empty input passes, and the reason is
// overwritten even on success, replacing "stale" with "".
TEST_F(Raw, CheckRawFile) {
    const std::string inst = RawInst("TS-602");
    const struct { const char* legend; std::string bytes; bool ok; const char* reason; } cases[] = {
        {"empty", "", true, ""},
        {"one INST", inst, true, ""},
        {"84 bytes from 129", inst + RawRecordBuilder(0).str(), true, ""},
        {"later records unchecked", inst + inst + RawRecordBuilder(255).str(), true, ""},
        {"85 bytes", inst + RawRecordBuilder(0).str() + "x", false, "size not a multiple of 42"},
        {"41 bytes", inst.substr(0, 41), false, "size not a multiple of 42"},
        {"first byte 0", RawRecordBuilder(0).str() + inst, false, "first record is not INST"},
        {"first byte JOB", RawRecordBuilder(130).str(), false, "first record is not INST"},
    };
    for (const auto& c : cases) {
        std::string reason = "stale";
        EXPECT_EQ(CheckRawFile(c.bytes, reason), c.ok) << c.legend;
        EXPECT_EQ(reason, c.reason) << c.legend;
    }
}

// The committed fixtures, listed in process: each file's listing is its
// expected text byte for byte.
TEST_F(Raw, FixturesListAsExpected) {
    for (const char* name : {"raw_sample", "raw_feet"}) {
        std::string dir = std::string(TSLINK_TEST_DATA) + "/" + name;
        std::string bytes, expected, error;
        ASSERT_TRUE(ReadWholeFile(dir + ".TSM", bytes, error)) << name;
        ASSERT_TRUE(ReadWholeFile(dir + ".list.txt", expected, error)) << name;
        std::string reason;
        ASSERT_TRUE(CheckRawFile(bytes, reason)) << reason;
        ResetRawDecodeState();
        std::vector<std::string> lines;
        // Only whole 42-byte records are decoded; CheckRawFile above has already ruled out a
        // trailing partial record.
        for (std::size_t i = 0; i + 42 <= bytes.size(); i += 42) AppendRawListingLines(bytes.substr(i, 42), lines);
        std::string joined;
        for (const std::string& l : lines) joined += l + "\r\n";
        EXPECT_EQ(joined, expected) << name;
        // The stream is unchanged by decoding it.
        std::string again;
        ASSERT_TRUE(ReadWholeFile(dir + ".TSM", again, error));
        EXPECT_EQ(bytes, again);
    }
}

} // namespace
