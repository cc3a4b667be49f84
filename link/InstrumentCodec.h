// The instrument's record codecs: the payloads a download brings (types 0
// to 7) decoded into coordinate lines and listing lines, and coordinate
// lines encoded into the records an upload sends.
//
// Every text here is 8-bit bytes (std::string); widths and columns count
// bytes. Payloads are byte strings (std::string holding raw bytes, or a
// pointer to uint8_t with a count). The functions take and return strings by
// value and never fail: malformed input yields text, never an exception or
// a read past the input.
//
// `coordUnit` everywhere is the job's coordinate unit: 0 metres,
// 1 international feet, 2 US survey feet (any value other than 1 that is
// greater than 0 is taken as US feet, as the instrument link does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Instrument record payloads (download types 0..6, upload records).

constexpr std::size_t kBinaryCoordSize = 32;       // type 0, and the binary upload record
constexpr std::size_t kBinaryObservationSize = 51; // type 1
constexpr std::size_t kTextCoordSize = 53;         // type 2 (PT,CODE,N,E,Z text)
constexpr std::size_t kTextPointSize = 56;         // type 3
constexpr std::size_t kTextDistanceSize = 47;      // type 4
constexpr std::size_t kTextAngleSize = 39;         // type 5
constexpr std::size_t kTextStationSize = 56;       // type 6
constexpr std::size_t kTextCoordUploadSize = 49;   // text upload record
constexpr std::size_t kNameFieldSize = 8;          // PT, CODE and ID fields

// The instrument's character set for names: 75 characters, one byte code
// each, kept as two parallel lists in one order. NameCharset[i] is sent as
// NameCodeTable[i]. The last character is the blank (0xFF), which also pads
// short names.
constexpr std::size_t kNameCharsetSize = 75;
extern const char NameCharset[kNameCharsetSize + 1]; // 75 characters + NUL
extern const std::uint8_t NameCodeTable[kNameCharsetSize];

// Foot and metre factors, held in extended precision; every product is
// rounded to a double before it is formatted. Downloaded metres are
// multiplied by the foot factor, uploaded feet by the metre factor.
constexpr long double kFeetPerMetreIntl = 3.28083989501312319L;
constexpr long double kFeetPerMetreUS = 3.28083333333332455L; // 8.8e-15 below 3937/1200, as stored
constexpr long double kMetresPerFootIntl = 0.3048L;
constexpr long double kMetresPerFootUS = 0.30480060960122L;
// 1 -> international, any other -> US.
long double FeetPerMetre(int unit);
long double MetresPerFoot(int unit);

// ----- decoders -------------------------------------------------------------

// `count` name bytes (8 in every record) -> the name: each byte becomes its
// character of the set, or "#" when it is no code of the set; trailing
// blanks are removed, leading and inner blanks stay.
// 0x19 0x1A 0x01 FF FF FF FF FF -> "OP1"; FF 0B FF.. -> " A".
std::string DecodeName(const std::uint8_t* bytes, std::size_t count);
std::string DecodeName(const std::string& bytes); // count = bytes.size()

// `n` packed-decimal bytes (3, 4 or 5) -> a decimal text with three
// decimals: 00 01 23 45 67 -> "1234.567", 00 0F 12 34 56 -> "-123.456",
// F0 00 01 23 45 -> "-000012.345", 00 00 00 00 00 -> "0.000".
// Each byte gives two characters by the byte rules ("0d", 0x0F "0-",
// 0xF? "-" and the low four bits in decimal, otherwise byte - 6*high-nibble
// in decimal); a malformed byte can give three characters, which moves the
// point. The output can be up to 3n + 1 bytes long.
std::string DecodeNumber(const std::uint8_t* bytes, std::size_t n);
std::string DecodeNumber(const std::string& bytes); // n = bytes.size()

// `count` packed-decimal bytes (4) -> an angle DDD.MMSS with four digits
// after the point: 00 12 34 50 -> "12.3450", 03 59 59 59 -> "359.5959",
// 00 00 05 30 -> ".0530" (no "0" before a leading point).
std::string DecodeAngle(const std::uint8_t* bytes, std::size_t count);
std::string DecodeAngle(const std::string& bytes); // count = bytes.size()

// A decimal text in metres and a unit (1 or 2) -> feet with exactly two
// decimals, rounded half away from zero: "1000.000", 1 -> "3280.84";
// "6.000", 2 -> "19.68"; "6.000", 1 -> "19.69". A negative value keeps
// its minus sign when it rounds to zero: "-0.001" -> "-0.00". Text without
// a number reads as 0.
std::string MetresToFeetText(const std::string& text, int unit);

// A coordinate line and a unit (1 or 2) -> the line with N, E and Z
// replaced by MetresToFeetText of each; PT and CODE unchanged.
std::string LineMetresToFeet(const std::string& line, int unit);

// A type 0 payload (32 bytes; byte 31 is not read) and the coordinate unit
// -> one coordinate line, N/E/Z converted to feet when coordUnit > 0.
// A shorter payload reads as if padded (missing name bytes as blanks,
// missing number bytes as 0x00).
std::string BinaryCoordToLine(const std::string& payload, int coordUnit);

// A type 2 payload (53 bytes of text "PT,CODE,N,E,Z", ended by the first
// NUL or after byte 53) and the coordinate unit -> one coordinate line
// (ParseCoordCsv, then LineMetresToFeet when coordUnit > 0).
std::string TextCoordToLine(const std::string& payload, int coordUnit);

// ParseCoordCsv (comma-separated PT,CODE,N,E,Z text -> coordinate line) is
// declared in records/CoordCsv.h.

// ----- listing renderers ----------------------------------------------------
// Each takes one payload and returns the listing lines it adds (no line
// ends). The first line is always the separator line of 60 "-". Values are
// shown exactly as the instrument sent them, with no unit conversion.
// Full-width colons are the code page 936 bytes 0xA3 0xBA in the text.

// The separator line written before every observation or station record.
std::string ListingSeparator();

// Type 1 (51 bytes) -> 7 lines: separator, "  PT#：", "  ID：",
// "  HA：..  VA： ..  SD： ..m", "  Stn：N: ..m   E：..m   Z：..m",
// "  Ins Ht：..m", "  R Ht：..m". A shorter payload reads as if padded.
std::vector<std::string> RenderBinaryObservation(const std::string& payload);

// Types 3..6: fixed-column text (read up to the first NUL or the record's
// size: 56, 47, 39, 56 bytes) -> 2 lines: the separator and
//   3: "Pt.:PT Tgt.h:HTm N:Nm E:Em Z:Zm Code:CODE"
//   4: "Pt.:PT Tgt.h:HTm HAR:HAR ZA:ZA Sdist:SDm Code:CODE"
//   5: "Pt.:PT Tgt.h:HTm HAR:HAR ZA:ZA Code:CODE"
//   6: "Pt.:PT Ins.h:IHm N0:Nm E0:Em Z0:Zm Code:CODE"
// Fields are cut by their columns and trimmed; an empty field leaves its
// label in place ("Code:" at the end when there is no code).
std::vector<std::string> RenderTextPoint(const std::string& payload);
std::vector<std::string> RenderDistanceObservation(const std::string& payload);
std::vector<std::string> RenderAngleObservation(const std::string& payload);
std::vector<std::string> RenderTextStation(const std::string& payload);

// ----- encoders (upload) ----------------------------------------------------

// A name and a length (8) -> exactly `length` bytes: each character's code
// in the set ("#" = 0x4A for characters outside it), padded with 0xFF.
// Characters beyond `length` are not sent. No case change here (the binary
// record's upper-casing is done by LineToBinaryCoord).
// "P1" -> 1A 01 FF FF FF FF FF FF.
std::string EncodeName(const std::string& text, std::size_t length = kNameFieldSize);

// True when the decimal text, rounded half away from zero to three
// decimals, fits the number field: -999999.999 .. 9999999.999 (seven
// integer positions, a minus sign taking one). Texts that are not a plain
// decimal (IsPlainDecimal: no "+", no exponent) do not fit.
bool NumberFitsField(const std::string& text);

// A decimal text -> its 10-character digit form: three decimals without
// the point, the integer part (with its minus sign directly before the
// first digit) left-padded with "0" to seven characters.
//   "1234.5678" -> "0001234568", "-12.5" -> "0000-12500",
//   "-123.5" -> "000-123500", "12" -> "0000012000",
//   "9.9996" -> "0000010000", "1.2995" -> "0000001300", "0.0045" -> "0000000005".
// Rounding is half away from zero on the decimal digits of the text. A
// value that rounds to zero carries no minus sign: the field's minus stands
// before a significant digit, so "-0.0004" -> "0000000000". A text that is
// not [-]digits[.digits] is read as a number first (exponent forms, "+")
// and reads as 0 when it holds none. A value outside the field's range is
// clamped to 9999999.999 or -999999.999 (callers refuse such lines first:
// see FindUnsendableLines), so the result is always 10 valid characters.
std::string FixedNumberText(const std::string& text);

// A decimal text -> 5 packed-decimal bytes of FixedNumberText's pairs:
// "0-" -> 0x0F, "-d" -> 0xF0+d, two digits -> high/low nibble.
// "-12.5" -> 00 00 F1 25 00, "-123.5" -> 00 0F 12 35 00.
std::string EncodeNumber(const std::string& text);

// A coordinate line in feet and a unit (1 or 2) -> the line with N, E and Z
// multiplied by the metre factor and written with three decimals (rounded
// half away from zero; a negative value rounding to zero keeps its minus:
// "-0.001" (1) -> "-0.000"); PT and CODE unchanged. Text without a number
// reads as 0. "3280.84" (1) -> "1000.000", "1000" (2) -> "304.801".
std::string LineFeetToMetres(const std::string& line, int unit);

// A coordinate line and the coordinate unit -> the 32-byte binary
// coordinate record: the line is upper-cased (ASCII letters only), converted
// to metres when coordUnit > 0, then PT (0-7), CODE (8-15), N (16-20),
// E (21-25), Z (26-30); byte 31 is 0x00. The checksum is not included.
std::string LineToBinaryCoord(const std::string& line, int coordUnit);

// A coordinate line and the coordinate unit -> the 49-byte text upload
// record: PT, CODE, N, E, Z left-justified and blank-padded to 8, 8, 11, 11
// and 11 (converted to metres with three decimals when coordUnit > 0; no
// case change). N, E and Z go as the line holds them when they are plain
// decimals (IsPlainDecimal); any other text goes as the value the binary
// record carries, with three decimals ("1e3" -> "1000.000", "abc" ->
// "0.000"), never verbatim. No terminator, no checksum.
std::string LineToTextCoord(const std::string& line, int coordUnit);

// One N, E or Z value an upload cannot send.
struct UnsendableValue {
    std::size_t line = 0;   // position in the lines checked, from 0
    std::string pt;         // the point name of that line
    char field = 'N';       // 'N', 'E' or 'Z'
    std::string text;       // the value as the line holds it
    bool notNumber = false; // true: not a plain decimal; false: outside the field's range
    bool operator==(const UnsendableValue& o) const {
        return line == o.line && pt == o.pt && field == o.field && text == o.text && notNumber == o.notNumber;
    }
};

// Upload pre-check: every N, E and Z that cannot be sent, in line order and
// N, E, Z order within a line: the text is not a plain decimal number
// (IsPlainDecimal: "1e3", "+5", "abc", "" are refused; "5.", ".5" are
// taken), or the value in metres (after the feet conversion for
// coordUnit > 0) rounded to three decimals is outside -999999.999 ..
// 9999999.999. Empty when every line can be sent. Run before an upload
// starts.
std::vector<UnsendableValue> FindUnsendableLines(const std::vector<std::string>& lines, int coordUnit);
