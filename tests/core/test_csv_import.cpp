// CSV files as spreadsheets and other survey software write them: a byte
// order mark, a header line, quoted items, semicolons with decimal commas;
// and the files that imported correctly before, which keep their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "interchange/CsvImport.h"
#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/CoordLine.h"
#include "tests/support/former_csv_rule.h"

namespace {

// Dereferences the registry result directly, so every test here needs a format registered under
// "csv".
const InterchangeFormat& Csv() { return *FindInterchangeFormat("csv"); }

// The outcome of one import as the tests compare it: the job bytes, the notices in order, one text
// for each refused record, and the whole-file refusal text.
struct Imported {
    std::string job; // what tslink-cli import writes
    std::vector<std::string> notices;
    std::vector<std::string> refused; // DescribeRefused of each
    std::string fatal;                // the whole file refused
};

// The file through the command line's path, fed in pieces of `piece`
// bytes, checked against the window's path (every line converted, then
// rebuilt) on the way.
Imported Import(const std::string& bytes, std::size_t piece = 1 << 20, const ImportSettings& settings = {}) {
    // The command-line path: one JobImport is fed the file in order and finished once, appending
    // its output to r.job as it goes.
    JobImport job(Csv(), settings);
    Imported r;
    // The last piece may be shorter. For example, 7 bytes with piece 3 are fed as 3, 3 and 1
    // bytes, so any token can be split across calls.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        job.Feed(std::string_view(bytes).substr(at, piece), r.job);
    job.Finish(r.job);
    r.notices = job.Notices();
    for (const RefusedRecord& x : job.Refused()) r.refused.push_back(DescribeRefused(x));
    r.fatal = job.RefusalText();
    // A refused file has no job to compare, so the window path is only checked when the import
    // went through.
    if (!r.fatal.empty()) return r;
    std::vector<std::string> windowNotices;
    // The window path converts the whole file at once to coordinate lines; rebuilt and joined with
    // CR LF, they must equal the streamed job byte for byte, with the same notices.
    const std::vector<std::string> lines = ImportTextBytes(Csv(), bytes, &windowNotices, settings);
    EXPECT_EQ(JoinLinesCRLF(RebuildCoordLines(lines)), r.job) << "the window and the command line differ";
    EXPECT_EQ(windowNotices, r.notices);
    return r;
}

// Each record is listed as {PT, N, E, Z, CODE} but passed to MakeCoordLine as PT, CODE, N, E, Z,
// and every line ends in CR LF. Each inner vector needs five items.
std::string Job(const std::vector<std::vector<std::string>>& records) {
    std::string out;
    for (const auto& f : records) out += MakeCoordLine(f[0], f[4], f[1], f[2], f[3]) + "\r\n";
    return out;
}

} // namespace

// Each file is imported with 1-byte, 3-byte and whole-file pieces, so a byte order mark or a
// quoted item split between feeds must give the same job and notices. For example, "Baum gross"
// comes out as "Baum gro" because CODE reads back only 8 bytes, and "P1;1;2;1,234,5" splits at the
// commas into PT "P1;1;2;1", N "234" and E "5".
TEST(CsvImport, WhatSpreadsheetsWrite) {
    const struct {
        const char* legend;
        std::string file;
        std::string job;
        std::vector<std::string> notices;
    } cases[] = {
        {"byte order mark dropped", "\xEF\xBB\xBFP1,100.5,200.25,12.0,TREE\r\n",
         Job({{"P1", "100.5", "200.25", "12.0", "TREE"}}), {}},
        {"header skipped and named", "PT,N,E,Z,CODE\r\nP1,1,2,3,C\r\n", Job({{"P1", "1", "2", "3", "C"}}),
         {"line 1 is a header, skipped: PT,N,E,Z,CODE"}},
        {"header after a byte order mark, no Z column", "\xEF\xBB\xBF\"Point\",\"Northing\",\"Easting\"\nP1,1,2\n",
         Job({{"P1", "1", "2", "0.000", ""}}), {"line 1 is a header, skipped: \"Point\",\"Northing\",\"Easting\""}},
        {"quoted commas and quotes", "\"Pt, 1\",\"1.5\",\"2.5\",\"3\",\"a \"\"b\"\", c\"\r\n",
         Job({{"Pt, 1", "1.5", "2.5", "3", "a \"b\", c"}}), {}},
        {"semicolons and decimal commas", "P1;100,5;200,25;12,0;Baum gross\r\nP2;1;-2,75;;\r\n",
         Job({{"P1", "100.5", "200.25", "12.0", "Baum gro"}, {"P2", "1", "-2.75", "0.000", ""}}), {}},
        {"semicolon header, quoted semicolon", "Point;East;North\r\n\"P;1\"; 1,5 ; 2\r\n",
         Job({{"P;1", "2", "1.5", "0.000", ""}}), {"line 1 is a header, skipped: Point;East;North"}},
        {"numbers with commas first: the program's own rule", "P1;1;2;1,234,5\r\n",
         Job({{"P1;1;2;1", "234", "5", "0.000", ""}}), {}},
        {"only the first line can be a header", "P1,1,2\r\nPT,N,E\r\n",
         Job({{"P1", "1", "2", "0.000", ""}, {"PT", "N", "E", "0.000", ""}}), {}},
        {"numbers by the comma rule keep that rule", "A;B;C;D,2,3,Z\r\n", Job({{"A;B;C;D", "2", "3", "Z", ""}}),
         {}},
        {"a first line with one number is no header", "P1,1,north\r\n",
         Job({{"P1", "1", "north", "0.000", ""}}), {}},
        {"a first line without coordinates is no header", "P1\r\nP2,1,2\r\n",
         Job({{"P1", "0.000", "0.000", "0.000", ""}, {"P2", "1", "2", "0.000", ""}}), {}},
        {"a header alone", "PT,N,E\r\n", "", {"line 1 is a header, skipped: PT,N,E"}},
        {"a control byte in a header is shown escaped", std::string("PT\x1b,N,E\r\n"), "",
         {"line 1 is a header, skipped: PT\\x1B,N,E"}},
    };
    // No case here may refuse a record; refusals are covered by RefusedRecordsAreNamed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1) << 20}) {
            const Imported r = Import(c.file, piece);
            EXPECT_EQ(r.job, c.job);
            EXPECT_EQ(r.notices, c.notices);
            EXPECT_EQ(r.refused, std::vector<std::string>());
        }
    }
}

// Every CSV file in tests/data that imported correctly before (its first
// line a record whose N and E are numbers, by the program's own rule)
// imports byte for byte as before.
TEST(CsvImport, FixturesKeepTheirBytes) {
    // Counts the files actually compared, so the final check fails if the data folder yields none.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TSLINK_TEST_DATA)) {
        const std::string path = entry.path().string();
        // Only the exact extensions ".csv" and ".CSV" are taken; other spellings of the extension
        // are skipped.
        if (!entry.is_regular_file() || (path.size() < 4 || (path.substr(path.size() - 4) != ".csv" &&
                                                               path.substr(path.size() - 4) != ".CSV")))
            continue;
        std::string bytes, error;
        ASSERT_TRUE(ReadWholeFile(path, bytes, error)) << error;
        // Files with a UTF-8 byte order mark are skipped; the former rule is not used to compare
        // them.
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) continue;
        const std::vector<std::string> lines = SplitTextLines(bytes);
        const std::vector<std::string> items = lines.empty() ? std::vector<std::string>() : former_csv::Items(lines[0]);
        // A file counts only if its first line, split by the former rule, has at least three items
        // with numbers in the second and third.
        if (items.size() < 3 || !IsNumberText(items[1]) || !IsNumberText(items[2])) continue;
        ++files;
        // The command-line job must equal what the former rule writes for the same bytes.
        EXPECT_EQ(Import(bytes).job, former_csv::Job(bytes)) << path;
    }
    EXPECT_GT(files, 0);
}

// Generated files: any lines at all after a first line that is a record
// with comma-separated numbers import exactly as before.
TEST(CsvImport, GeneratedFilesKeepTheirBytes) {
    // A fixed seed makes the 2000 files the same on every run, so a failure can be repeated.
    std::mt19937 rng(20240601);
    // Blanks inside items, quotes and control bytes are read differently
    // now (a blank inside a number is refused, quoted fields run across
    // lines); everything else keeps its bytes.
    const std::vector<std::string> pieces = {"P1", "100.5", "-2", "1e3", ",", ",", ";", "12,5", "abc", "\xB5\xE3",
                                             "\xEF\xBB\xBF", "\r\n", "\n", "\r", ".", "PT", "N", "E", "Z",
                                             "CODE", "0", ""};
    // The candidate first lines include quoted, blank-padded, signed and exponent numbers, and
    // also lines without coordinates.
    const std::vector<std::string> firstLines = {"P1,1,2", "P1,1,2,3,C", "\"P1\",\"1\",\"2\"", " P1 , 1 , 2 , 3",
                                                 "P1,+1,.5,-3e2", "P1", "", "P1,1,2,z", "A;B;C,1,2,z",
                                                 "P1 1 2 ;x"};
    // Each file is a first line plus up to 39 random pieces. The pieces can put a byte order mark,
    // a lone CR or a bare point in the middle of a file.
    for (int n = 0; n < 2000; ++n) {
        std::string bytes = firstLines[rng() % firstLines.size()] + "\r\n";
        const int count = static_cast<int>(rng() % 40);
        for (int k = 0; k < count; ++k) bytes += pieces[rng() % pieces.size()];
        // Piece sizes from 1 to 17 bytes split lines and multi-byte sequences at varying places.
        const Imported r = Import(bytes, 1 + rng() % 17);
        // A number with two points ("1..5") is refused now; the rest stays.
        if (r.refused.empty()) {
            // ASSERT stops at the first mismatch and prints the file, so one failing file does not
            // flood the output.
            ASSERT_EQ(r.job, former_csv::Job(bytes)) << bytes;
        }
    }
}

namespace {

// Writes a byte order mark, then one 16-bit unit for each UTF-8 character, either low byte first
// or high byte first.
std::string Utf16(const std::string& utf8, bool littleEndian) {
    // ASCII and the two-byte and three-byte UTF-8 the tests use.
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned u;
        // A lead byte whose top three bits are 110 starts a two-byte sequence; any other non-ASCII
        // lead byte is read as a three-byte sequence.
        if (c < 0x80) u = c, i += 1;
        else if ((c >> 5) == 6) u = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F), i += 2;
        else u = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F), i += 3;
        // For example, "A" (0x41) gives 0x41 0x00 in little-endian order and 0x00 0x41 in
        // big-endian order.
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// A column list that fails to parse fails the calling test through EXPECT_TRUE, and the settings
// are still returned.
ImportSettings Columns(const char* text) {
    ImportSettings s;
    std::string error;
    EXPECT_TRUE(ParseCsvColumns(text, s.csv.columns, error)) << error;
    return s;
}

// Without this, the default settings leave X and Y undecided, which refuses an X/Y header as
// XYUndecided in HeadersThatCannotBeReadAlone.
ImportSettings XNorth(bool north) {
    ImportSettings s;
    s.csv.xIsNorth = north ? 1 : 0;
    return s;
}

} // namespace

// The header decides the columns; given columns decide for a file with or
// without a header; X and Y wait until north is said.
TEST(CsvImport, HeaderDecidesTheColumns) {
    // The one record most cases must give, whatever the order and names of the columns. CODE is
    // empty where no code column exists, and Z is "0.000" where the Z column is left out with "-".
    const std::string p1 = MakeCoordLine("P1", "TREE", "5800200.456", "400100.123", "12.3") + "\r\n";
    const struct {
        const char* legend;
        std::string file;
        ImportSettings settings;
        std::string job;
    } cases[] = {
        {"Point,Easting,Northing,Elevation,Code", "Point,Easting,Northing,Elevation,Code\r\nP1,400100.123,5800200.456,12.3,TREE\r\n", {}, p1},
        {"names in any case, columns the job has no place for",
         "remark,DESCRIPTION,pt#,NORTH,east,Height\r\nx,TREE,P1,5800200.456,400100.123,12.3\r\n", {}, p1},
        {"the program's own csv-header order", "PT,CODE,N,E,Z\r\nP1,TREE,5800200.456,400100.123,12.3\r\n", {}, p1},
        {"ID and H, tabs", "ID\tE\tN\tH\tDesc\r\nP1\t400100.123\t5800200.456\t12.3\tTREE\r\n", {}, p1},
        {"X east", "Name,X,Y,Z,Code\r\nP1,400100.123,5800200.456,12.3,TREE\r\n", XNorth(false), p1},
        {"X north", "Name,X,Y,Z,Code\r\nP1,5800200.456,400100.123,12.3,TREE\r\n", XNorth(true), p1},
        {"columns for a file without a header", "P1,TREE,400100.123,5800200.456,12.3\r\n", Columns("PT,CODE,E,N,Z"), p1},
        {"columns over names the import does not know", "Punkt;Rechts;Hoch;Hoehe\r\nP1;400100,123;5800200,456;12,3\r\n",
         Columns("pt,e,n,z"), MakeCoordLine("P1", "", "5800200.456", "400100.123", "12.3") + "\r\n"},
        {"columns over an X/Y header, a column left out", "Name,X,Y,Z,Code\r\nP1,400100.123,5800200.456,12.3,TREE\r\n",
         Columns("PT,E,N,-,CODE"), MakeCoordLine("P1", "TREE", "5800200.456", "400100.123", "0.000") + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // Each case is imported byte by byte and whole, with its own settings in both runs.
        for (std::size_t piece : {std::size_t(1), std::size_t(1) << 20}) {
            const Imported r = Import(c.file, piece, c.settings);
            EXPECT_EQ(r.fatal, "");
            EXPECT_EQ(r.job, c.job);
            EXPECT_EQ(r.refused, std::vector<std::string>());
        }
    }
}

// Uses JobImport directly, since Import would also run the window path. Finish returns false and
// nothing is written to the output.
TEST(CsvImport, HeadersThatCannotBeReadAlone) {
    const struct {
        const char* legend;
        std::string file;
        CsvFileRefusal kind;
        std::string message;
    } cases[] = {
        {"X and Y", "Name,X,Y,Z\r\nP1,1,2,3\r\n", CsvFileRefusal::XYUndecided,
         "line 1 is a header with X and Y columns, which do not say which is north: Name,X,Y,Z"},
        {"no known name", "A;B;C\r\nP1,1,2\r\n", CsvFileRefusal::UnknownHeader,
         "line 1 is a header that names none of the columns PT, N, E, Z, CODE: A;B;C"},
        {"no E", "PT,N,Z\r\nP1,1,2\r\n", CsvFileRefusal::UnknownHeader, "line 1 is a header without an E column: PT,N,Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        JobImport job(Csv());
        std::string out;
        job.Feed(c.file, out);
        EXPECT_FALSE(job.Finish(out));
        EXPECT_EQ(job.Refusal(), c.kind);
        EXPECT_EQ(job.RefusalText(), c.message);
        EXPECT_EQ(out, "");
    }
    // The same X/Y header maps X to E when X is not north and to N when it is, reported in the PT,
    // N, E, Z, CODE naming.
    EXPECT_EQ(CsvColumnsText(CsvHeaderColumns("Name,X,Y,Z", false)), "PT,E,N,Z");
    EXPECT_EQ(CsvColumnsText(CsvHeaderColumns("Name,X,Y,Z", true)), "PT,N,E,Z");
    std::vector<int> columns;
    std::string error;
    // These are refused: X and Y as column names, a column named twice, a list without E, and an
    // unknown name.
    for (const char* bad : {"PT,X,Y", "PT,N,N,E", "PT,N", "PT,N,E,Q"}) EXPECT_FALSE(ParseCsvColumns(bad, columns, error)) << bad;
}

// Records a job cannot take are refused by their line; the others stay.
TEST(CsvImport, RefusedRecordsAreNamed) {
    const struct {
        const char* legend;
        std::string file;
        std::string job;
        std::vector<std::string> refused;
    } cases[] = {
        {"a quoted decimal comma", "P1,\"100,5\",\"200,25\",12\r\n", Job({{"P1", "100.5", "200.25", "12", ""}}), {}},
        {"a blank inside a number", "P1,1,2,3\r\nP3,1 000.5,2,3\r\nP4,4,5,6\r\n",
         Job({{"P1", "1", "2", "3", ""}, {"P4", "4", "5", "6", ""}}), {"line 2: N \"1 000.5\" has a blank inside"}},
        {"thousands separators", "P1,\"1,000.5\",2,3\r\nP3,1,\"2.000.000\",3\r\n", "",
         {"line 1: N \"1,000.5\" has a thousands separator", "line 2: E \"2.000.000\" has a thousands separator"}},
        {"a semicolon file's group commas", "P1;1,5;2,5;3\r\nP2;1;2;1,234,5\r\n", Job({{"P1", "1.5", "2.5", "3", ""}}),
         {"line 2: Z \"1,234,5\" has a thousands separator"}},
        {"a quoted field over two lines is one record", "P1,1,2,3,\"two\r\nlines\"\r\nP2,4,5,6\r\n",
         Job({{"P2", "4", "5", "6", ""}}), {"line 1: CODE holds a line break"}},
        {"a quoted name over lines with a quote inside", "\"P\"\"1\r\n\",1,2\r\n", Job({{"P\"1", "1", "2", "0.000", ""}}),
         {}},
        {"a quote never closed", "P1,1,2,\"3\r\nP2,4,5,6\r\n", Job({{"P2", "4", "5", "6", ""}}),
         {"line 1: a quoted field is never closed"}},
        {"a control byte in a quoted name", "\"P\x01" "1\",1,2\r\n", "", {"line 1: PT \"P\\x011\" holds a control byte"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        for (std::size_t piece : {std::size_t(1), std::size_t(1) << 20}) {
            const Imported r = Import(c.file, piece);
            EXPECT_EQ(r.job, c.job);
            EXPECT_EQ(r.refused, c.refused);
        }
    }
}

// Unicode files are decoded and their names written in code page 936.
TEST(CsvImport, UnicodeFilesAreDecoded) {
    // Tab-separated rows whose name and code are UTF-8. Each case must turn them into the same
    // code page 936 line cp936, whatever the file's encoding.
    const std::string header = "Point\tNorthing\tEasting\tHeight\tCode\r\n";
    const std::string rows = "\xE7\x82\xB9" "1\t1.5\t2.5\t3\t\xE6\xA0\x91\r\n";
    const std::string cp936 = MakeCoordLine("\xB5\xE3" "1", "\xCA\xF7", "1.5", "2.5", "3") + "\r\n";
    const struct {
        const char* legend;
        std::string file;
        std::string job;
        std::vector<std::string> refused;
    } cases[] = {
        {"UTF-16 LE with its mark", Utf16(header + rows, true), cp936, {}},
        {"UTF-16 BE with its mark", Utf16(header + rows, false), cp936, {}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + header + rows, cp936, {}},
        {"UTF-8 under a header, no mark", header + rows, cp936, {}},
        {"a name code page 936 has no bytes for", Utf16("Point,N,E\r\n\xED\x95\x9C,1,2\r\n", true), "",
         {"line 2: PT \"\xED\x95\x9C\" has a character the job's code page (CP936) cannot hold"}},
        {"code page 936 without a header keeps its bytes", "\xB5\xE3" "1,1.5,2.5,3,\xCA\xF7\r\n", cp936, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1) << 20}) {
            const Imported r = Import(c.file, piece);
            EXPECT_EQ(r.fatal, "");
            EXPECT_EQ(r.job, c.job);
        }
        // Refusals are checked once, on a whole-file import.
        EXPECT_EQ(Import(c.file).refused, c.refused);
    }
}

// The program's own csv-header export imports back byte for byte, names in
// code page 936, commas and quotes included.
TEST(CsvImport, OwnCsvHeaderExportComesBack) {
    // Covers a code page 936 name, a code holding a comma and quotes, an exponent and an empty
    // code.
    const std::vector<std::string> lines = {
        MakeCoordLine("P1", "TREE", "5800200.456", "400100.123", "12.3"),
        MakeCoordLine("\xB5\xE3" "2", "a,\"b\"", "-1", "2e3", "0.000"),
        MakeCoordLine("P3", "", "1", "2", "3"),
    };
    // The export uses default settings; importing it must give back exactly the lines exported,
    // joined with CR LF.
    const std::string file = ExportTextLines(*FindInterchangeFormat("csv-header"), ExportSettings(), lines);
    for (std::size_t piece : {std::size_t(1), std::size_t(1) << 20})
        EXPECT_EQ(Import(file, piece).job, JoinLinesCRLF(lines));
}
