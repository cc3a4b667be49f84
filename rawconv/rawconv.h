// rawconv: raw measurement records (42 bytes each, as the instrument stores
// them and as a *.TSM file holds them back to back), the program-wide decode
// state, the measurement listing and the polar export lines.
//
// Records are never changed here: every function reads the 42 bytes it is
// given. The listing functions apply INST and UNIT records to the decode
// state; the export uses the state as the listing left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t kRawRecordSize = 42;

// Record kinds (byte 0). Any other value is a kind this program does not
// know: it stays in the stream and the file but yields no text.
enum class RawKind : std::uint8_t {
    CRD = 0,
    DIST = 1,
    ANG = 2,
    STN = 3,
    PT = 4,
    BKB = 5,
    BS = 6,
    INST = 129,
    JOB = 130,
    UNIT = 131,
};

// Byte offset of the station link in the measurement kinds.
constexpr std::size_t kRawLinkOffset = 41;

// ---------------------------------------------------------------------------
// Decode state: one instance for the whole run, not tied to a job.
//   BigEndian  multi-byte fields most significant byte first (set by INST)
//   AngleUnit  0 degrees-minutes-seconds, 1 gon, 2 mil (set by UNIT)
//   LengthUnit 0 metre, 1 international foot, 2 US survey foot (set by UNIT)
struct RawDecodeState {
    bool BigEndian = true;
    int AngleUnit = 0;
    int LengthUnit = 0;
};

// The program-wide instance.
RawDecodeState& TheRawDecodeState();
// Puts the program-wide instance back to its start values (tests).
void ResetRawDecodeState();

// ---------------------------------------------------------------------------
// Field readers named by width, sign and byte order. `p` points at the
// field's first byte.
std::uint16_t GetLeU16(const unsigned char* p);
std::uint16_t GetBeU16(const unsigned char* p);
std::int16_t GetLeS16(const unsigned char* p);
std::int16_t GetBeS16(const unsigned char* p);
std::uint32_t GetLeU32(const unsigned char* p);
std::uint32_t GetBeU32(const unsigned char* p);
std::int32_t GetLeS32(const unsigned char* p);
std::int32_t GetBeS32(const unsigned char* p);
float GetLeF32(const unsigned char* p);
float GetBeF32(const unsigned char* p);

// A fixed-point value: signed 32-bit whole metres and signed 16-bit
// thousandths, each part byte-ordered on its own.
struct RawFixed {
    std::int32_t Whole = 0;
    std::int16_t Thousandths = 0;
};

// Readers at an offset of a record, in the byte order of the decode state.
std::int16_t RawReadS16(const unsigned char* rec, std::size_t offset);
std::uint32_t RawReadU32(const unsigned char* rec, std::size_t offset);
float RawReadF32(const unsigned char* rec, std::size_t offset);
RawFixed RawReadFixed(const unsigned char* rec, std::size_t offset);
// The bytes up to the first NUL, at most `width` of them.
std::string RawReadNulText(const unsigned char* rec, std::size_t offset, std::size_t width);
// All `width` bytes, then bytes 0..32 cut off at both ends.
std::string RawReadPaddedText(const unsigned char* rec, std::size_t offset, std::size_t width);

// ---------------------------------------------------------------------------
// Value texts, in the units of the decode state.

// Metres times the foot factor of LengthUnit (2: US survey foot, otherwise
// international foot), computed in extended precision.
double MetresToFeet(double metres);
// DMS "d.mmss" (degrees wrap at 65536), gon with 4 decimals, mil with 3.
std::string FormatRawAngle(std::uint32_t seconds);
// Metres "whole.ttt" from the two parts, or feet with 2 decimals.
std::string FormatRawFixed(std::int32_t whole, std::int16_t thousandths);
std::string FormatRawFixed(RawFixed value);
// A float length: metres with 3 decimals, or feet (rounded to a float) with
// 2, rounded half away from zero on the exact value; a negative length
// that rounds to zero keeps its minus sign ("-0.000"). NaN and infinities give
// "nan", "inf", "-inf"; huge values are written with all their digits.
std::string FormatRawLength(float metres);
// Temperature stored in whole degrees Fahrenheit; unit 0 Celsius, 1 Fahrenheit.
std::string FormatRawTemperature(std::int16_t fahrenheit, int unit);
// Pressure stored in hundredths of inHg; unit 0 hPa, 1 mmHg, 2 inHg.
std::string FormatRawPressure(std::int16_t hundredthsInHg, int unit);

// ---------------------------------------------------------------------------
// Header records. Both change the decode state.
struct RawInstInfo {
    std::string Model;
    std::string Version;
    std::string Serial;
};
// Reads model, version and serial number; sets BigEndian (false only for the
// models that store their records least significant byte first).
RawInstInfo DecodeInstRecord(const unsigned char* rec);
// The byte order an INST record selects for the records after it, without
// touching the decode state.
bool RawInstBigEndian(const unsigned char* rec);

struct RawUnitInfo {
    int LengthCode = 0;      // LengthUnit after this record
    int AngleCode = 0;       // AngleUnit after this record
    int TemperatureUnit = 1; // this record's own, after its fallback
    int PressureUnit = 2;    // this record's own, after its fallback
    std::int16_t Temperature = 0;
    std::int16_t Pressure = 0;
    std::int16_t EdmValue = 0;
    int EdmConstant = 0;
    int EdmMode = 0;
    double ScaleFactor = 1.0;
};
// Applies valid length and angle codes to the decode state and returns the
// record's values after their fallbacks.
RawUnitInfo DecodeUnitRecord(const unsigned char* rec);

// ---------------------------------------------------------------------------
// Measurement listing.

// The listing text of one record ("" for a kind outside the table; a UNIT
// record gives two lines joined by CR LF). `record` holds the 42 bytes; a
// shorter string reads as if padded with NUL bytes.
std::string RawListingText(const std::string& record);
// Appends the listing text of the record at `rec` (42 bytes) to `out`;
// returns false, appending nothing, for a kind outside the table.
bool AppendRawListingText(const unsigned char* rec, std::string& out);
// The same followed by CR LF: the record's lines as a listing file holds
// them.
bool AppendRawListingLine(const unsigned char* rec, std::string& out);
// The room PutRawListingLine and PutRawExportLine may write into for one
// record: more than the longest text of any record and its CR LF (a UNIT
// record's two lines, a DIST record with the longest name, lengths and
// code), with the bytes their wide stores may touch past the text.
constexpr std::size_t kRawLineRoom = 512;
// Writes what AppendRawListingLine appends, at `at`, where
// kRawLineRoom bytes may be written, and returns the end of the text
// (`at` itself for a kind outside the table). For metres and degrees, the
// units nearly every file is in, the record is written by code made for
// them, in either byte order, instead of looking the units up at each value.
char* PutRawListingLine(const unsigned char* rec, char* at);
// Appends the listing lines of one record to `lines`: none for a kind
// outside the table, two for UNIT, one otherwise. This is what the main
// window's ListRawRecord and `tslink-cli list` add to their lines.
void AppendRawListingLines(const std::string& record, std::vector<std::string>& lines);

// The whole listing of a stream of records, each line ended by CR LF
// (the text `tslink-cli list` writes). A trailing partial record is ignored.
std::string RawListingFileText(const std::string& rawStream);

// ---------------------------------------------------------------------------
// Measurement files.

// Checks the bytes of a *.TSM file: its size must be a multiple of 42 and
// its first record an INST record; an empty file passes (and lists nothing).
// On refusal returns false with `reason` "size not a multiple of 42" or
// "first record is not INST".
bool CheckRawFile(const std::string& bytes, std::string& reason);
// The same check for a file known by its size and first byte.
bool CheckRawFileHead(unsigned long long size, unsigned char firstByte, std::string& reason);

// ---------------------------------------------------------------------------
// Polar export.

// The export line of a STN, BS or DIST record ("" for any other kind).
std::string RawExportText(const std::string& record);
std::string RawExportText(const unsigned char* rec);
// Appends the export line of the record at `rec` to `out`; false, appending
// nothing, for a kind other than STN, BS and DIST.
bool AppendRawExportText(const unsigned char* rec, std::string& out);

// Writes the export line of the record at `rec` and CR LF at `at`, where
// kRawLineRoom bytes may be written, and returns the end of the text (`at`
// itself for a kind other than STN, BS and DIST). The text is that of
// AppendRawExportText, made for metres and degrees as PutRawListingLine's.
char* PutRawExportLine(const unsigned char* rec, char* at);

// Fills `out` (handed in empty) with the export lines of `rawStream`: for
// each STN record in stream order an empty line (not before the first
// group), the station line, its BS lines in reverse order of a scan that
// starts after the station and wraps round, then its DIST lines in scan
// order. Records are tied to a station by the link byte; stations that share
// a link byte each list all its records. Runs in time proportional to the
// records plus the lines written.
void ExportRawRecords(const std::string& rawStream, std::vector<std::string>& out);

// The export lines each ended by CR LF (the text `tslink-cli polar` writes).
std::string RawExportFileText(const std::string& rawStream);
