// Upload encoding: names, the 10-digit number form and its packed bytes, the
// feet-to-metres conversion, both record forms and the pre-check.
#include <gtest/gtest.h>

#include "link/LinkSession.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// How a refused value shows in a failed expectation (found by the printer
// in the type's own namespace).
void PrintTo(const UnsendableValue& u, std::ostream* os) {
    *os << "{line " << u.line << " " << u.pt << " " << u.field << " \"" << u.text << "\" "
        << (u.notNumber ? "not a number" : "out of range") << "}";
}

namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Upper-case hex pairs joined by blanks, so a failing byte comparison prints readable values.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        // High nibble first, then the low one, so 0xF1 prints "F1".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Input text and the bytes expected for it; reused below for numbers and whole records.
struct NameCase {
    const char* legend;
    std::string text;
    std::string bytes;
};

// Names encode to eight bytes, with unused places filled with 0xFF. Case is kept here ("p1" gets
// its own bytes), and text longer than eight is cut. Each byte outside the set becomes the byte of
// '#': the non-ASCII byte, '=' and NUL all give 0x4A, the same as the '#' among the specials.
TEST(CodecEncode, Names) {
    const std::string ff(1, '\xFF');
    const NameCase cases[] = {
        {"P1", "P1", B({0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"no case change here", "p1", B({0x34, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"empty is all blanks", "", std::string(8, '\xFF')},
        {"inner blank", "a b", B({0x25, 0xFF, 0x26, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"outside the set is #", std::string("A\xB0=\0", 4), B({0x0B, 0x4A, 0x4A, 0x4A, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"specials", ".-+*#$&@", B({0x0A, 0x3F, 0x43, 0x46, 0x4A, 0x61, 0x62, 0x63})},
        {"more specials", "!_/%", B({0x64, 0x65, 0x66, 0x67, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"longer than the field is cut", "ABCDEFGHIJ", B({0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(Hex(EncodeName(c.text)), Hex(c.bytes));
    }
}

// The input text, the ten characters FixedNumberText should give, and whether NumberFitsField
// accepts the text.
struct NumberCase {
    const char* text;
    const char* digits; // FixedNumberText
    bool fits;          // NumberFitsField
};

// The value is rounded to three decimals and the point dropped, then left-padded with zeros to ten
// characters; a minus goes just before the first significant digit, so "-12.5" gives "0000-12500".
// Rounding works half away from zero on the written digits: "2.6745" gives 2675. A negative value
// that rounds to zero loses its minus, but "-0.0005" becomes -0.001. Values past the field clamp
// to 9999999999 or -999999999. The fit check accepts only plain decimals in range, blanks around
// included.
TEST(CodecEncode, FixedNumberText) {
    const NumberCase cases[] = {
        {"1234.5678", "0001234568", true},
        {"-12.5", "0000-12500", true},
        {"-123.5", "000-123500", true},
        {"12", "0000012000", true},
        // Rounding works on the written digits: a carry into a new digit,
        // results ending in zeros, and ties that binary doubles get wrong.
        {"9.9996", "0000010000", true},
        {"1.2995", "0000001300", true},
        {"0.0045", "0000000005", true},
        {"1.0005", "0000001001", true},
        {"2.6745", "0000002675", true},
        {"-2.6745", "00000-2675", true},
        {"999.9995", "0001000000", true},
        {"1.2994999", "0000001299", true},
        {"0", "0000000000", true},
        {"-0.0004", "0000000000", true}, // the field's minus needs a significant digit after it
        {"-0.000", "0000000000", true},
        {"-0.0005", "00000-0001", true},
        {"-0.5", "00000-0500", true},
        {".5", "0000000500", true},
        {"5.", "0000005000", true},
        {"0001234.5", "0001234500", true},
        {" 7.1 ", "0000007100", true},
        // Not plain decimals: encoded as the number they read as, refused
        // by the pre-check.
        {"+3.25", "0000003250", false},
        {"1.5e2", "0000150000", false},
        {"9999999.999", "9999999999", true},
        {"-999999.999", "-999999999", true},
        // Values the field cannot hold are clamped and reported by the pre-check.
        {"9999999.9995", "9999999999", false},
        {"10000000", "9999999999", false},
        {"-999999.9995", "-999999999", false},
        {"-1000000", "-999999999", false},
        {"1e300", "9999999999", false},
        {"1e999", "9999999999", false},
        // No number at all reads as 0; the pre-check refuses the text.
        {"abc", "0000000000", false},
        {"", "0000000000", false},
        {"-", "0000000000", false},
        {"12abc", "0000012000", false},
    };
    // Both functions are checked on every row, so the encoded form of a refused text is pinned
    // too.
    for (const auto& c : cases) {
        EXPECT_EQ(FixedNumberText(c.text), c.digits) << '"' << c.text << '"';
        EXPECT_EQ(NumberFitsField(c.text), c.fits) << '"' << c.text << '"';
    }
    // Control bytes around the number are padding, NUL included (a field
    // read from a line is trimmed of them the same way).
    const std::string padded("\0" "3\r", 3);
    EXPECT_EQ(FixedNumberText(padded), "0000003000");
    EXPECT_TRUE(NumberFitsField(padded));
}

// The ten characters of FixedNumberText are packed two to a byte, with '-' as nibble F. "-12.5"
// becomes "0000-12500", read in pairs as 00 00 -1 25 00, so 00 00 F1 25 00; "-123.5" becomes
// "000-123500", so 00 0F 12 35 00.
TEST(CodecEncode, NumberBytes) {
    const NameCase cases[] = {
        {"minus before a digit in the high nibble", "-12.5", B({0x00, 0x00, 0xF1, 0x25, 0x00})},
        {"minus in the low nibble", "-123.5", B({0x00, 0x0F, 0x12, 0x35, 0x00})},
        {"plain", "1234.567", B({0x00, 0x01, 0x23, 0x45, 0x67})},
        {"rounded", "1234.5678", B({0x00, 0x01, 0x23, 0x45, 0x68})},
        {"largest negative", "-123456.789", B({0xF1, 0x23, 0x45, 0x67, 0x89})},
        {"largest", "9999999.999", B({0x99, 0x99, 0x99, 0x99, 0x99})},
        {"negative below one", "-0.5", B({0x00, 0x00, 0x0F, 0x05, 0x00})},
        {"zero", "0", B({0x00, 0x00, 0x00, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(Hex(EncodeNumber(c.text)), Hex(c.bytes));
    }
}

// Canonical text of k thousandths: sign, integer digits, three decimals.
std::string Thousandths(std::int64_t k) {
    bool negative = k < 0;
    // The value is split into magnitude and sign; the integer part is m / 1000 and the fraction m
    // % 1000.
    std::uint64_t m = negative ? static_cast<std::uint64_t>(-k) : static_cast<std::uint64_t>(k);
    std::string dec = std::to_string(m % 1000);
    // The fraction is padded to three digits, so k = -5 gives "-0.005".
    dec.insert(0, 3 - dec.size(), '0');
    return (negative ? "-" : "") + std::to_string(m / 1000) + "." + dec;
}

TEST(CodecEncode, EncodeThenDecodeGivesTheValueWithThreeDecimals) {
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 rng(20261215);
    // The range covers the whole field, -999999.999 to 9999999.999, so each of these texts encodes
    // without clamping.
    std::uniform_int_distribution<std::int64_t> thousandths(-999999999, 9999999999);
    std::uniform_int_distribution<std::int64_t> small(-999999, 999999);
    for (int i = 0; i < 20000; ++i) {
        // Every other value comes from the small range, so short values with many leading zeros
        // are drawn as often as large ones.
        std::int64_t k = (i % 2) ? thousandths(rng) : small(rng);
        std::string text = Thousandths(k);
        ASSERT_EQ(DecodeNumber(EncodeNumber(text)), text);
    }
    // With a fourth decimal: rounded half away from zero on the way.
    std::uniform_int_distribution<std::int64_t> tenThousandths(-9999999994, 99999999994);
    for (int i = 0; i < 20000; ++i) {
        std::int64_t t = tenThousandths(rng);
        std::int64_t m = t < 0 ? -t : t;
        // Half away from zero on the magnitude: t = 12345 gives (12345 + 5) / 10 = 1235.
        std::int64_t k = (m + 5) / 10;
        if (t < 0) k = -k;
        // t / 10 truncates toward zero, so t = -12345 gives "-1.234" followed by the digit 5, that
        // is "-1.2345".
        std::string text = Thousandths(t / 10) + std::to_string(m % 10);
        // For t from -9 to -1, t / 10 is 0 and Thousandths would drop the minus, so the text is
        // built directly; t = -5 then expects -0.001 and t = -4 expects 0.000.
        if (t < 0 && t > -10) text = "-0.000" + std::to_string(m % 10); // -0.000d keeps its sign
        std::string expected = Thousandths(k);
        ASSERT_EQ(DecodeNumber(EncodeNumber(text)), expected) << text;
    }
}

struct LineCase {
    const char* legend;
    std::string line;
    int unit;
    std::string expected;
};

// Results have three decimals. International 3280.84 ft is 1000.000032 m, so 1000.000; US 1000 ft
// is 1000 × 1200 / 3937 = 304.8006, so 304.801, and 6 US ft is 1.829. Text with no number reads as
// 0 and an exponent is taken. -0.001 ft rounds to "-0.000", keeping its sign, while "-0" gives
// "0.000".
TEST(CodecEncode, LineFeetToMetres) {
    const LineCase cases[] = {
        {"international feet", MakeCoordLine("P1", "C", "3280.84", "-3280.84", "0"), 1,
         MakeCoordLine("P1", "C", "1000.000", "-1000.000", "0.000")},
        {"US feet", MakeCoordLine("P1", "C", "1000", "3280.8333", "6"), 2,
         MakeCoordLine("P1", "C", "304.801", "1000.000", "1.829")},
        {"no number reads as 0", MakeCoordLine("P1", "", "abc", "", "1e3"), 1,
         MakeCoordLine("P1", "", "0.000", "0.000", "304.800")},
        {"negative values rounding to zero keep their sign", MakeCoordLine("P1", "", "-0.001", "-0", "0.001"), 1,
         MakeCoordLine("P1", "", "-0.000", "0.000", "0.000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(LineFeetToMetres(c.line, c.unit), c.expected);
    }
}

// The record holds the name and the code in eight bytes each, then N, E and Z in five each, and
// ends with a zero byte. Unlike EncodeName alone, names here are upper-cased: "p1" gets the bytes
// of P1. Each non-ASCII byte of the name becomes the '#' byte, and an empty code is all 0xFF.
TEST(CodecEncode, BinaryRecord) {
    const NameCase cases[] = {
        {"metres, names upper-cased", MakeCoordLine("p1", "tree", "1234.5678", "-12.5", "12"),
         B({0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1E, 0x1C, 0x0F, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF,
            0x00, 0x01, 0x23, 0x45, 0x68, 0x00, 0x00, 0xF1, 0x25, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0x00})},
        {"blank code, non-ASCII name byte", MakeCoordLine("\xB5\xE3" "1", "", "0", "-123.5", "0.000"),
         B({0x4A, 0x4A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x12, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // Unit 0 encodes the line's metres as they are.
        std::string record = LineToBinaryCoord(c.text, 0);
        ASSERT_EQ(record.size(), kBinaryCoordSize);
        EXPECT_EQ(Hex(record), Hex(c.bytes));
    }
    // Feet are converted before encoding.
    std::string intl = LineToBinaryCoord(MakeCoordLine("P1", "", "3280.84", "0", "0"), 1);
    EXPECT_EQ(Hex(intl.substr(16, 5)), "00 01 00 00 00");
    std::string us = LineToBinaryCoord(MakeCoordLine("P1", "", "1000", "0", "0"), 2);
    EXPECT_EQ(Hex(us.substr(16, 5)), "00 00 30 48 01");
}

// Fields are left-aligned and blank-padded to 8, 8, 11, 11 and 11 characters with no separators,
// so full-width fields abut. Case is kept. Feet are converted to three decimals. A plain decimal
// goes as written ("5.", ".5", "-0.000"); any other text goes as the value the binary record would
// carry: "1e3" gives 1000.000, "abc" 0.000, "12abc" 12.000, and 1e999 or -2e6 are clamped to
// 9999999.999 and -999999.999.
TEST(CodecEncode, TextRecord) {
    const LineCase cases[] = {
        {"metres as the line holds them", MakeCoordLine("P1", "TREE", "1234.567", "2345.678", "12.345"), 0,
         "P1      TREE    1234.567   2345.678   12.345     "},
        {"lower case stays", MakeCoordLine("p1", "", "1", "2", "3"), 0,
         "p1              1          2          3          "},
        {"full-width fields", MakeCoordLine("ABCDEFGH", "CODE1234", "-123456.789", "12345678901", "0.000"), 0,
         "ABCDEFGHCODE1234-123456.78912345678901" "0.000      "},
        {"US feet with three decimals", MakeCoordLine("P1", "C", "1000", "0", "-1000"), 2,
         "P1      C       304.801    0.000      -304.801   "},
        {"a negative value rounding to zero keeps its sign", MakeCoordLine("P1", "C", "-0.001", "-0.0001", "0"), 1,
         "P1      C       -0.000     -0.000     0.000      "},
        {"plain decimals go as the line holds them", MakeCoordLine("P1", "", "5.", ".5", "-0.000"), 0,
         "P1              5.         .5         -0.000     "},
        // Text that is not a plain decimal never goes out verbatim: it goes
        // as the value the binary record would carry.
        {"exponent, plus sign, words", MakeCoordLine("P1", "", "1e3", "+5", "abc"), 0,
         "P1              1000.000   5.000      0.000      "},
        {"out of the field's range after reading", MakeCoordLine("P1", "", "1e999", "-2e6", "12abc"), 0,
         "P1              9999999.999-999999.99912.000     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string record = LineToTextCoord(c.line, c.unit);
        // The record length is the same for every input, including clamped values and full-width
        // fields.
        EXPECT_EQ(record.size(), kTextCoordUploadSize);
        EXPECT_EQ(record, c.expected);
    }
}

// These lines are already in the decoder's form: three decimals and upper-case names from the set.
// Encoding in metres and decoding must then give each line back unchanged.
TEST(CodecEncode, BinaryRecordDecodesToTheSameLine) {
    const std::string lines[] = {
        MakeCoordLine("P1", "TREE", "1234.567", "-12.500", "0.000"),
        MakeCoordLine("A.B-C+D", "$&@!_/%", "9999999.999", "-999999.999", "0.005"),
        MakeCoordLine("X", "", "-0.500", "100.000", "-123.456"),
    };
    for (const std::string& line : lines) EXPECT_EQ(BinaryCoordToLine(LineToBinaryCoord(line, 0), 0), line);
}

UnsendableValue Refused(std::size_t line, const char* pt, char field, const char* text, bool notNumber) {
    UnsendableValue u;
    // A 0-based index into the list of lines that was checked, not a line number of the file.
    u.line = line;
    u.pt = pt;
    u.field = field;
    u.text = text;
    u.notNumber = notNumber;
    return u;
}

struct PreCheckCase {
    const char* legend;
    std::vector<std::string> lines;
    int unit;
    std::vector<UnsendableValue> refused;
};

// N, E and Z of each line are checked in that order, and a line can give several entries (TWO
// gives E and Z); name and code are never checked. notNumber is true for any text that is not a
// plain decimal, even one with a readable number such as "9e9" or "12abc", and also for an empty
// Z. It is false for a plain decimal out of range, like 12345678. In feet the converted metres
// decide: 30000000 ft is 9144000 m and fits, while 40000000 ft is 12192000 m and is refused.
TEST(CodecEncode, UploadPreCheckNamesLineAndFieldTheRecordCannotHold) {
    const PreCheckCase cases[] = {
        {"all sendable",
         {MakeCoordLine("P1", "", "9999999.999", "-999999.999", "0.000"), MakeCoordLine("P2", "C", "5.", ".5", "-0"),
          MakeCoordLine("P3", "", "-.5", "0012.5", "-0.0004")},
         0, {}},
        {"each field checked, each refused value named",
         {MakeCoordLine("OK", "", "1", "2", "3"), MakeCoordLine("BIGN", "", "12345678", "2", "3"),
          MakeCoordLine("BADE", "", "1", "abc", "3"), MakeCoordLine("NOZ", "", "1", "2", ""),
          MakeCoordLine("NEG", "", "-1000000", "2", "3"), MakeCoordLine("TAIL", "", "12abc", "2", "3"),
          MakeCoordLine("TWO", "", "1", "x", "9e9")},
         0,
         {Refused(1, "BIGN", 'N', "12345678", false), Refused(2, "BADE", 'E', "abc", true),
          Refused(3, "NOZ", 'Z', "", true), Refused(4, "NEG", 'N', "-1000000", false),
          Refused(5, "TAIL", 'N', "12abc", true), Refused(6, "TWO", 'E', "x", true),
          Refused(6, "TWO", 'Z', "9e9", true)}},
        // Forms the number field does not take, though a number can be read
        // from them.
        {"not plain decimals",
         {MakeCoordLine("EXP", "", "1e3", "1", "1"), MakeCoordLine("PLUS", "", "1", "+5", "1"),
          MakeCoordLine("INNER", "", "1", "1", "5 5"), MakeCoordLine("SIGN", "", "-", "1", "1"),
          MakeCoordLine("DOT", "", "1", ".", "1"), MakeCoordLine("HEX", "", "1", "1", "0x10")},
         0,
         {Refused(0, "EXP", 'N', "1e3", true), Refused(1, "PLUS", 'E', "+5", true),
          Refused(2, "INNER", 'Z', "5 5", true), Refused(3, "SIGN", 'N', "-", true),
          Refused(4, "DOT", 'E', ".", true), Refused(5, "HEX", 'Z', "0x10", true)}},
        {"not plain decimals in feet too", {MakeCoordLine("F", "", "1E2", "1", "1")}, 1,
         {Refused(0, "F", 'N', "1E2", true)}},
        // F3 is 9999999.99996 m, which rounds to 10000000.000.
        {"metres after the feet conversion decide",
         {MakeCoordLine("F1", "", "30000000", "0", "0"), MakeCoordLine("F2", "", "40000000", "0", "0"),
          MakeCoordLine("F3", "", "32808398.95", "0", "0")},
         1, {Refused(1, "F2", 'N', "40000000", false), Refused(2, "F3", 'N', "32808398.95", false)}},
        {"the same values in metres", {MakeCoordLine("F1", "", "30000000", "0", "0")}, 0,
         {Refused(0, "F1", 'N', "30000000", false)}},
        {"no lines", {}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // The whole list is compared, so the order and every field of each entry are checked.
        EXPECT_EQ(FindUnsendableLines(c.lines, c.unit), c.refused);
    }
}

TEST(CodecEncode, UploadRefusalMessageNamesLinePointAndField) {
    const std::vector<UnsendableValue> refused = {Refused(1, "FAR", 'N', "10000000", false),
                                                  Refused(4, "", 'Z', "1e3", true)};
    // Lines 2 and 5 of those checked came from lines 3 and 9 of the file.
    const std::string message = UploadRefusalMessage(refused, {1, 3, 4, 7, 9});
    EXPECT_NE(message.find("\nline 3 (FAR), N \"10000000\": outside the range\n"), std::string::npos) << message;
    EXPECT_NE(message.find("\nline 9 (no name), Z \"1e3\": not a plain decimal number\n"), std::string::npos)
        << message;
    // 18 is the length of "\nNothing was sent.", so the message must end with exactly that
    // sentence.
    EXPECT_EQ(message.substr(message.size() - 18), "\nNothing was sent.");
    // Without line numbers the lines are counted from 1.
    EXPECT_NE(UploadRefusalMessage(refused).find("\nline 2 (FAR), N"), std::string::npos);

    // The first 20 are named, the rest counted.
    const std::vector<UnsendableValue> many(25, Refused(0, "P", 'E', "x", true));
    const std::string longer = UploadRefusalMessage(many);
    std::size_t named = 0;
    // Counts each "\nline " match, searching again from one past the last one, so each named entry
    // counts once.
    for (std::size_t at = longer.find("\nline "); at != std::string::npos; at = longer.find("\nline ", at + 1)) ++named;
    EXPECT_EQ(named, 20u);
    EXPECT_NE(longer.find("\n... and 5 more\n"), std::string::npos);
}

} // namespace
