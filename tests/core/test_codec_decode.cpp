// Instrument record decoding: names, packed-decimal numbers and angles, the
// metre-to-feet conversion, the coordinate records and the listing lines.
#include <gtest/gtest.h>

#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

#include <string>
#include <vector>

namespace {

// Builds a byte string from int literals; each value is cast to char, so values such as 0xFF go in
// as raw bytes.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// The separator line that opens each rendered record in the render tests.
const std::string kSep(60, '-');
const std::string kColon = "\xA3\xBA"; // full-width colon, code page 936

// Raw record bytes and the text one decoder should return for them.
struct BytesCase {
    const char* legend;
    std::string bytes;
    std::string text;
};

// An eight-byte name field. Byte 0xFF is a blank: trailing blanks are dropped, leading and inner
// ones kept, and all blanks give "". A byte outside the code set decodes as '#'. Byte 0x00 is a
// real character, so zeros at the end are not stripped like blanks.
TEST(CodecDecode, Names) {
    const BytesCase cases[] = {
        {"OP1 padded with blanks", B({0x19, 0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "OP1"},
        {"0x40 is no code of the set", B({0x1A, 0x40, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "P#1"},
        {"leading blank stays", B({0xFF, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), " A"},
        {"inner blank stays", B({0x0B, 0xFF, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "A B"},
        {"all blanks", std::string(8, '\xFF'), ""},
        {"trailing zeros are characters", B({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "10000000"},
        {"lower case and specials", B({0x25, 0x3E, 0x0A, 0x3F, 0x43, 0x46, 0x4A, 0x61}), "az.-+*#$"},
        {"more specials", B({0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0xFE}), "&@!_/%##"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(DecodeName(c.bytes), c.text);
    }
}

// Each of the 256 byte values must decode to the character at its index in NameCharset, or to "#"
// when NameCodeTable does not hold it. The inner loop does not stop at a match, so the last
// matching index decides.
TEST(CodecDecode, EveryByteDecodesToItsCharacterOrHash) {
    // The two tables are indexed in parallel up to kNameCharsetSize, so the charset string must be
    // exactly that long.
    ASSERT_EQ(std::string(NameCharset).size(), kNameCharsetSize);
    for (int b = 0; b < 256; ++b) {
        std::string expected = "#";
        for (std::size_t i = 0; i < kNameCharsetSize; ++i)
            if (NameCodeTable[i] == b) expected = std::string(1, NameCharset[i]);
        if (expected == " ") expected = ""; // a lone blank is a trailing blank
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(DecodeName(one), expected) << "byte " << b;
        // Encoding the decoded character gives the byte back.
        if (expected != "#" && !expected.empty()) {
            // A width of 1 gives a one-byte field, so each mapped character must encode back to
            // its own byte; blanks and '#' are left out because they do not name a single byte.
            EXPECT_EQ(EncodeName(expected, 1), one) << "byte " << b;
        }
    }
}

// Packed decimal with two digits a byte, the last three digits being decimals: 00 01 23 45 67
// gives "1234.567". Leading zeros go down to one integer digit, but zeros after a minus stay. The
// point sits at a fixed character position: after seven characters for five bytes, after three for
// three bytes. A byte that writes three characters therefore shifts the digits: 00 00 A0 00 00
// gives 11 characters, so "100.0000".
TEST(CodecDecode, Numbers) {
    const BytesCase cases[] = {
        {"plain", B({0x00, 0x01, 0x23, 0x45, 0x67}), "1234.567"},
        {"zero keeps one integer digit", B({0x00, 0x00, 0x00, 0x00, 0x00}), "0.000"},
        {"smallest step", B({0x00, 0x00, 0x00, 0x00, 0x05}), "0.005"},
        {"minus in a low nibble", B({0x00, 0x0F, 0x12, 0x34, 0x56}), "-123.456"},
        {"minus in a high nibble", B({0xF1, 0x23, 0x45, 0x67, 0x89}), "-123456.789"},
        {"zeros after the minus stay", B({0xF0, 0x00, 0x01, 0x23, 0x45}), "-000012.345"},
        {"largest", B({0x99, 0x99, 0x99, 0x99, 0x99}), "9999999.999"},
        {"three-byte height", B({0x00, 0x15, 0x00}), "1.500"},
        {"four-byte distance", B({0x00, 0x01, 0x23, 0x45}), "12.345"},
        // Malformed bytes follow their rule; a three-character byte moves the point.
        {"0x0A gives 10", B({0x00, 0x00, 0x0A, 0x00, 0x00}), "100.000"},
        {"0xA0 gives 100", B({0x00, 0x00, 0xA0, 0x00, 0x00}), "100.0000"},
        {"0xEF gives 155", B({0xEF, 0x00, 0x00, 0x00, 0x00}), "1550000.0000"},
        {"0xFA gives -10", B({0x00, 0x00, 0x00, 0x00, 0xFA}), "0.0-10"},
        {"0x1A gives 20", B({0x00, 0x00, 0x00, 0x00, 0x1A}), "0.020"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(DecodeNumber(c.bytes), c.text);
    }
}

// Four bytes with four decimals. Leading zeros are all dropped, so an angle below one degree
// starts with the point and zero gives ".0000"; a ten-character result keeps a leading zero.
TEST(CodecDecode, Angles) {
    const BytesCase cases[] = {
        {"plain", B({0x00, 0x12, 0x34, 0x50}), "12.3450"},
        {"largest", B({0x03, 0x59, 0x59, 0x59}), "359.5959"},
        {"below one degree has no leading zero", B({0x00, 0x00, 0x05, 0x30}), ".0530"},
        {"zero", B({0x00, 0x00, 0x00, 0x00}), ".0000"},
        {"ten characters get a leading zero", B({0xA0, 0x12, 0x34, 0x56}), "010012.3456"},
        {"three-character byte before the point", B({0x00, 0x00, 0xA0, 0x00}), "1.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(DecodeAngle(c.bytes), c.text);
    }
}

// Every byte of 0xA0 writes three characters, so five give 15, plus the point makes 16. Empty
// input still yields only the point for numbers and angles and nothing for names, so output length
// follows the input.
TEST(CodecDecode, DecodersNeverReadPastTheirCount) {
    // Worst case three characters a byte plus the point.
    std::string worst(5, '\xA0');
    EXPECT_EQ(DecodeNumber(worst).size(), 16u);
    EXPECT_EQ(DecodeNumber(std::string()), "0.");
    EXPECT_EQ(DecodeAngle(std::string()), ".");
    EXPECT_EQ(DecodeName(std::string()), "");
}

// A metre text, the unit and the expected feet text.
struct FeetCase {
    const char* metres;
    int unit;
    const char* feet;
};

// Results have two decimals. Unit 1 gives 1000 m as 3280.84 and unit 2 gives 3280.83, the 1000 ×
// 3937 / 1200 = 3280.8333 of US feet. -0.001 m keeps its minus as "-0.00", but an exact zero
// written "-000000.000" has none. A leading number is read ("12abc" is 12 m, 39.37 ft), an
// exponent is taken ("1e3"), and text with no number, like an empty one, gives 0.00.
TEST(CodecDecode, MetresToFeet) {
    const FeetCase cases[] = {
        {"1000.000", 1, "3280.84"}, {"1234.567", 1, "4050.42"}, {"1000.000", 2, "3280.83"},
        {"1234.567", 2, "4050.41"},
        // 6 m is 19.685 US feet with the exact ratio 3937/1200; the stored
        // factor lies just below it, so the value rounds down.
        {"6.000", 2, "19.68"}, {"6.000", 1, "19.69"}, {"-6.000", 1, "-19.69"}, {"-6.000", 2, "-19.68"},
        {"100.5", 1, "329.72"}, {"0.000", 1, "0.00"}, {"-0.001", 1, "-0.00"}, {"-0.001", 2, "-0.00"},
        {"-000000.000", 1, "0.00"}, {"", 2, "0.00"},
        {"abc", 1, "0.00"}, {"12abc", 1, "39.37"}, {"-000012.345", 1, "-40.50"}, {"1e3", 1, "3280.84"},
    };
    // The metre text and the unit label each failure, since several rows share a metre value.
    for (const auto& c : cases) EXPECT_EQ(MetresToFeetText(c.metres, c.unit), c.feet) << c.metres << " unit " << c.unit;
}

// The conversion applies only to the three coordinates; PT and code pass through unchanged.
TEST(CodecDecode, LineMetresToFeetKeepsNameAndCode) {
    std::string line = MakeCoordLine("P1", "TREE", "1000.000", "1234.567", "6.000");
    EXPECT_EQ(LineMetresToFeet(line, 1), MakeCoordLine("P1", "TREE", "3280.84", "4050.42", "19.69"));
    EXPECT_EQ(LineMetresToFeet(line, 2), MakeCoordLine("P1", "TREE", "3280.83", "4050.41", "19.68"));
}

// PT OP1, CODE TREE, N 1234.567, E 2345.678, Z 12.345, reserved byte 0x77.
const std::string kType0 = B({0x19, 0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1E, 0x1C, 0x0F,
                              0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x23, 0x45, 0x67, 0x00,
                              0x02, 0x34, 0x56, 0x78, 0x00, 0x00, 0x01, 0x23, 0x45, 0x77});

// A record payload, the unit to convert to (0 for metres), and the coordinate line expected from
// it.
struct CoordRecordCase {
    const char* legend;
    std::string payload;
    int unit;
    std::string line;
};

TEST(CodecDecode, CoordinateRecords) {
    // The text record as one comma-separated string; it is padded to 53 bytes with NULs, the
    // length the textual cases use.
    std::string text = "P1,TREE,1234.567,2345.678,12.345";
    std::string type2 = text + std::string(53 - text.size(), '\0');
    // kType0 is decoded and the unit is applied afterwards, giving 4050.42 international or
    // 4050.41 US feet from 1234.567 m. A short payload decodes as if padded: ten bytes give the
    // full name and two code characters, and every number reads as 0.000.
    const CoordRecordCase binary[] = {
        {"metres", kType0, 0, MakeCoordLine("OP1", "TREE", "1234.567", "2345.678", "12.345")},
        {"international feet", kType0, 1, MakeCoordLine("OP1", "TREE", "4050.42", "7695.79", "40.50")},
        {"US feet", kType0, 2, MakeCoordLine("OP1", "TREE", "4050.41", "7695.78", "40.50")},
        {"short payload reads as padded", kType0.substr(0, 10), 0, MakeCoordLine("OP1", "TR", "0.000", "0.000", "0.000")},
        {"empty payload", std::string(), 0, MakeCoordLine("", "", "0.000", "0.000", "0.000")},
    };
    for (const auto& c : binary) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(BinaryCoordToLine(c.payload, c.unit), c.line);
    }
    // Text payloads go through the comma-separated rules after cutting at the first NUL. A record
    // padded with blanks instead of NULs still keeps its Z, because trailing blanks are padding.
    // In the last row the 53-byte limit leaves an 11-character Z, which is kept and not dropped.
    const CoordRecordCase textual[] = {
        {"metres", type2, 0, MakeCoordLine("P1", "TREE", "1234.567", "2345.678", "12.345")},
        {"international feet", type2, 1, MakeCoordLine("P1", "TREE", "4050.42", "7695.79", "40.50")},
        {"text ends at the first NUL", std::string("P1,C,1,2,3\0,9,9", 15), 0, MakeCoordLine("P1", "C", "1", "2", "3")},
        // An instrument that pads the record with blanks instead of a NUL.
        {"blank-padded record keeps its Z", text + std::string(53 - text.size(), ' '), 0,
         MakeCoordLine("P1", "TREE", "1234.567", "2345.678", "12.345")},
        {"blank-padded record in feet", text + std::string(53 - text.size(), ' '), 1,
         MakeCoordLine("P1", "TREE", "4050.42", "7695.79", "40.50")},
        // Without a NUL the record ends after byte 53: the last field is
        // then 11 characters and kept; all 13 would have been dropped.
        {"text ends after byte 53", "P1,C,1" + std::string(33, ' ') + ",2," + "1.23456789012", 0,
         MakeCoordLine("P1", "C", "1", "2", "1.234567890")},
    };
    for (const auto& c : textual) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(TextCoordToLine(c.payload, c.unit), c.line);
    }
}

// Fixed-column text: each value padded with blanks to its width.
std::string Cols(std::initializer_list<std::pair<const char*, int>> fields) {
    std::string s;
    for (const auto& f : fields) {
        std::string v = f.first;
        // resize pads a short value with blanks and also cuts a longer one to the width, so each
        // field fills exactly its columns.
        v.resize(static_cast<std::size_t>(f.second), ' ');
        s += v;
    }
    return s;
}

// The fixed-layout observation block renders as seven lines: the separator, point name, ID, the
// HA, VA and SD line, the station coordinates, then instrument and reflector heights. SD is a
// four-byte number, so 00 01 23 45 gives 12.345, and the heights are three-byte numbers, so 00 15
// 00 gives 1.500. Z shows the decoder's kept zeros after the minus. The two trailing bytes appear
// in no line.
TEST(CodecRender, BinaryObservationLines) {
    std::string payload = B({0x19, 0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // OP1
                             0x13, 0x0E, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // ID1
                             0x00, 0x12, 0x34, 0x50, 0x00, 0x90, 0x00, 0x00,  // HA, VA
                             0x00, 0x01, 0x23, 0x45,                          // SD
                             0x00, 0x01, 0x23, 0x45, 0x67, 0x00, 0x02, 0x34, 0x56, 0x78,
                             0xF0, 0x00, 0x01, 0x23, 0x45,                    // N, E, Z
                             0x00, 0x15, 0x00, 0x00, 0x20, 0x00, 0xAB, 0xCD}); // heights, reserved
    // The layout in the comments only lines up if the payload is exactly the block size.
    ASSERT_EQ(payload.size(), kBinaryObservationSize);
    std::vector<std::string> expected = {
        kSep,
        "  PT#" + kColon + "OP1",
        "  ID" + kColon + "ID1",
        "  HA" + kColon + "12.3450  VA" + kColon + " 90.0000  SD" + kColon + " 12.345m",
        "  Stn" + kColon + "N: 1234.567m   E" + kColon + "2345.678m   Z" + kColon + "-000012.345m",
        "  Ins Ht" + kColon + "1.500m",
        "  R Ht" + kColon + "2.000m",
    };
    EXPECT_EQ(RenderBinaryObservation(payload), expected);
    // A short block still gives its seven lines.
    EXPECT_EQ(RenderBinaryObservation(payload.substr(0, 3)).size(), 7u);
}

// The renderer is a function pointer, so point, distance, angle and station renderers share one
// table.
struct TextRenderCase {
    const char* legend;
    std::vector<std::string> (*render)(const std::string&);
    std::string payload;
    std::string line;
};

// Each renderer returns the separator and one summary line from fixed-width text: name and code 8
// wide, point and station values 11, observation values 8, height 7. The summary lists fields in
// its own order, height first and code last. The distance input holds SD, ZA, HAR but shows HAR,
// ZA, Sdist, and the angle input ZA then HAR shows HAR first. A NUL ends the text, so later fields
// are empty while labels and units remain. Tabs and control bytes are trimmed from values.
TEST(CodecRender, TextRecordLines) {
    const TextRenderCase cases[] = {
        {"point", RenderTextPoint,
         Cols({{"P1", 8}, {"TREE", 8}, {"1234.567", 11}, {"2345.678", 11}, {"12.345", 11}, {"1.500", 7}}),
         "Pt.:P1 Tgt.h:1.500m N:1234.567m E:2345.678m Z:12.345m Code:TREE"},
        {"point cut at a NUL", RenderTextPoint, std::string("P1\0      TREE    1234.567", 25),
         "Pt.:P1 Tgt.h:m N:m E:m Z:m Code:"},
        {"distance", RenderDistanceObservation,
         Cols({{"P2", 8}, {"CODE1", 8}, {"12.345", 8}, {"90.0000", 8}, {"123.4550", 8}, {"1.600", 7}}),
         "Pt.:P2 Tgt.h:1.600m HAR:123.4550 ZA:90.0000 Sdist:12.345m Code:CODE1"},
        {"angle without code", RenderAngleObservation,
         Cols({{"P3", 8}, {"", 8}, {"88.1020", 8}, {"45.3000", 8}, {"1.700", 7}}),
         "Pt.:P3 Tgt.h:1.700m HAR:45.3000 ZA:88.1020 Code:"},
        {"angle ignores bytes past its size", RenderAngleObservation,
         Cols({{"P3", 8}, {"C", 8}, {"88.1020", 8}, {"45.3000", 8}, {"1.700", 7}}) + "XYZ",
         "Pt.:P3 Tgt.h:1.700m HAR:45.3000 ZA:88.1020 Code:C"},
        {"station", RenderTextStation,
         Cols({{"STN1", 8}, {"BASE", 8}, {"100.000", 11}, {"200.000", 11}, {"10.000", 11}, {"1.550", 7}}),
         "Pt.:STN1 Ins.h:1.550m N0:100.000m E0:200.000m Z0:10.000m Code:BASE"},
        {"short text leaves labels", RenderTextStation, "ST", "Pt.:ST Ins.h:m N0:m E0:m Z0:m Code:"},
        {"tabs and control bytes are trimmed", RenderTextPoint,
         Cols({{"\tP1", 8}, {"\x01TREE", 8}, {"1.0", 11}, {"2.0", 11}, {"3.0", 11}, {"0.5", 7}}),
         "Pt.:P1 Tgt.h:0.5m N:1.0m E:2.0m Z:3.0m Code:TREE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::vector<std::string> lines = c.render(c.payload);
        // Asserting the size first keeps lines[1] within range below.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], kSep);
        EXPECT_EQ(lines[1], c.line);
    }
}

} // namespace
