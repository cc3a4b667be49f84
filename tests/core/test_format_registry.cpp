// The table of export/import formats: what it lists, the records a numeric
// format leaves out, csv-header, the streaming job export, a registered file
// format, and the code page 936 <-> UTF-8 conversion csv-header uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "interchange/TextCp936.h"
#include "records/JobText.h"
#include "records/CoordLine.h"

namespace {

// Takes the fields in the record table's order (PT, N, E, Z, CODE) and passes them on in
// MakeCoordLine's order (PT, CODE, N, E, Z), so the cases below read in table order.
std::string Line(const std::string& pt, const std::string& n, const std::string& e, const std::string& z,
                 const std::string& code) {
    return MakeCoordLine(pt, code, n, e, z);
}

// Looks a format up by its key and reports a missing key as a test failure that names the key.
const InterchangeFormat& Format(const char* key) {
    const InterchangeFormat* f = FindInterchangeFormat(key);
    EXPECT_NE(f, nullptr) << key;
    return *f;
}

// A job whose records hold every kind of value the numeric check meets.
const std::vector<std::string> kLines = {
    Line("P1", "1234.567", "-12.5", "0.000", "TREE"),
    Line("HDR", "Northing", "Easting", "Height", "Code"),
    Line("P3", "1e3", "+7.25", "5.", "A\"B"),
    Line("P4", "12,5", "1", "2", ""),
    Line("P5", "1", "2", "1e999", "a,b"),
};

} // namespace

// The dialogs list pts, csv, dxf and user at filter indexes 1 to 4 with the
// labels and patterns of the save dialog's filter, then csv-header.
TEST(FormatRegistry, TableMatchesTheExportDialog) {
    // Only the first five keys are compared because a format registered at run time, such as
    // "test-files" below, may follow them in the list.
    const std::vector<std::string> keys = ExportFormatKeys();
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
              (std::vector<std::string>{"pts", "csv", "dxf", "user", "csv-header"}));
    // The import list starts with just the two formats that have readers, pts and csv.
    const std::vector<std::string> importKeys = ImportFormatKeys();
    ASSERT_GE(importKeys.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(importKeys.begin(), importKeys.begin() + 2),
              (std::vector<std::string>{"pts", "csv"}));

    // The user format's entry is built from DefName and DefFileExt: "Mine" gives the label
    // "Mine(User's)" and "txt" gives the pattern "*.txt".
    ExportSettings settings;
    settings.userFormat.DefName = "Mine";
    settings.userFormat.DefFileExt = "txt";
    std::string filter;
    // Builds the dialog filter as label|pattern pairs joined by '|', in filter-index order.
    for (const char* key : {"pts", "csv", "dxf", "user"})
        filter += (filter.empty() ? "" : "|") + FormatLabel(Format(key), settings) + "|" +
                  FormatPattern(Format(key), settings);
    EXPECT_EQ(filter, "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
                      "AutoCAD DXF File(*.DXF)|*.DXF|Mine(User's)|*.txt");
    // With no extension set, the user format's pattern falls back to "*.*".
    settings.userFormat.DefFileExt.clear();
    EXPECT_EQ(FormatPattern(Format("user"), settings), "*.*");
    // The csv-header pattern is lower-case "*.csv" and does not depend on the user settings.
    EXPECT_EQ(FormatPattern(Format("csv-header"), settings), "*.csv");
    // Lookup goes by key, not by file extension, so an extension that is not a key finds nothing.
    EXPECT_EQ(FindInterchangeFormat("txt"), nullptr);
}

TEST(FormatRegistry, NumberText) {
    // Accepted forms include a sign, a dot at either end, an exponent in either case, and leading
    // zeros.
    for (const char* yes : {"12", "-0.5", "5.", ".5", "+5", "1e3", "1E-3", "-1.5e+2", "0", "00012.500"})
        EXPECT_TRUE(IsNumberText(yes)) << yes;
    // Refused forms include empty text, a comma as the decimal mark, a bare exponent, sign or dot,
    // inf and nan, hex, an exponent out of double range, and any blank.
    for (const char* no : {"", "abc", "12,5", "1e", "e3", ".", "-", "+", "inf", "nan", "0x10", "1e999", " 1",
                           "1 2", "--1", "1.2.3", "1e3.5", "Northing"})
        EXPECT_FALSE(IsNumberText(no)) << no;
}

// Each numeric format leaves out the records whose N, E or Z is not a
// number and names them; csv keeps every record.
TEST(FormatRegistry, NumericFormatsLeaveOutWhatIsNotANumber) {
    // Line numbers count records from 1 in kLines, so HDR is 2. A reason lists each failing field
    // in N, E, Z order, joined by "; ". P3 is kept because "1e3", "+7.25" and "5." all pass, and
    // the code is never checked.
    const std::vector<LeftOutRecord> expected = {
        {2, "HDR",
         "N \"Northing\" is not a number; E \"Easting\" is not a number; Z \"Height\" is not a number"},
        {4, "P4", "N \"12,5\" is not a number"},
        {5, "P5", "Z \"1e999\" is not a number"},
    };
    // All four numeric formats must leave out the same records with the same reasons.
    for (const char* key : {"pts", "dxf", "user", "csv-header"}) {
        SCOPED_TRACE(key);
        std::vector<LeftOutRecord> leftOut;
        const std::string out = ExportTextLines(Format(key), ExportSettings(), kLines, &leftOut);
        ASSERT_EQ(leftOut.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(leftOut[i].line, expected[i].line);
            EXPECT_EQ(leftOut[i].pt, expected[i].pt);
            EXPECT_EQ(leftOut[i].reason, expected[i].reason);
        }
        // FindLeftOutRecords gives the same verdict without writing any output.
        EXPECT_EQ(FindLeftOutRecords(Format(key), ExportSettings(), kLines).size(), expected.size());
        // Records that were left out must leave no trace in the output, while P3's exponent text
        // is written as given.
        EXPECT_EQ(out.find("Northing"), std::string::npos);
        EXPECT_EQ(out.find("12,5"), std::string::npos);
        EXPECT_NE(out.find("1e3"), std::string::npos);
    }
    // The records kept are written as the converters always wrote them,
    // sequence numbers keeping each record's place in the job.
    USER_DEF_FORMAT seq = DefaultUserDefFormat();
    // With the sequence number on, P3 is written as 3, not 2, so the number is the record's place
    // in the job rather than a count of records written.
    seq.AddSeqNumber = 1;
    ExportSettings withSeq;
    withSeq.userFormat = seq;
    EXPECT_EQ(ExportTextLines(Format("user"), withSeq, kLines),
              "1,P1,1234.567,-12.5,0.000,TREE\r\n3,P3,1e3,+7.25,5.,A\"B\r\n");
    // A dxf export of the whole job equals one of only P1 and P3, so the records left out add
    // nothing to the output.
    EXPECT_EQ(ExportTextLines(Format("dxf"), ExportSettings(), kLines),
              ExportTextLines(Format("dxf"), ExportSettings(), {kLines[0], kLines[2]}));
    std::vector<LeftOutRecord> leftOut;
    // csv is not numeric: it writes all five records, quotes every field, doubles an inner quote
    // and drops an empty code, so the P4 row has four fields.
    EXPECT_EQ(ExportTextLines(Format("csv"), ExportSettings(), kLines, &leftOut),
              "\"P1\",\"1234.567\",\"-12.5\",\"0.000\",\"TREE\"\r\n"
              "\"HDR\",\"Northing\",\"Easting\",\"Height\",\"Code\"\r\n"
              "\"P3\",\"1e3\",\"+7.25\",\"5.\",\"A\"\"B\"\r\n"
              "\"P4\",\"12,5\",\"1\",\"2\"\r\n"
              "\"P5\",\"1\",\"2\",\"1e999\",\"a,b\"\r\n");
    EXPECT_TRUE(leftOut.empty());
}

// A user format checks only the coordinates it writes.
TEST(FormatRegistry, UserFormatChecksTheFieldsItWrites) {
    ExportSettings settings;
    // Field index 0 is PT and 2 is E, so only E is written and the bad N and Z must not matter.
    for (int k = 0; k < 5; ++k) settings.userFormat.FieldOrder[k] = k == 1 ? 2 : 0; // PT, E, PT, PT, PT
    const std::string line = Line("P1", "north", "2", "zed", "");
    // Splits the coordinate line into its fields so LeftOutReason can check them one at a time.
    const RecordView bad = ReadRecordView(line);
    // An empty reason means the record is kept.
    EXPECT_EQ(LeftOutReason(Format("user"), settings, bad), "");
    // Index 3 is Z; once Z is written, its value "zed" is checked and the record is refused.
    settings.userFormat.FieldOrder[4] = 3;
    EXPECT_EQ(LeftOutReason(Format("user"), settings, bad), "Z \"zed\" is not a number");
}

TEST(FormatRegistry, LeftOutMessageNamesEachRecordShowably) {
    // The length 4 keeps the NUL inside the name. NUL and ESC are shown as upper-case \xHH escapes
    // so the message stays printable.
    EXPECT_EQ(DescribeLeftOut({7, std::string("A\0B\x1b", 4), "N \"x\" is not a number"}),
              "line 7 (A\\x00B\\x1B): N \"x\" is not a number");
    // The heading says "record was" for one entry and "records were" for more, and each entry
    // follows on its own line.
    EXPECT_EQ(LeftOutMessage({{2, "P2", "why"}}), "1 record was left out of the export:\nline 2 (P2): why");
    EXPECT_EQ(LeftOutMessage({{2, "P2", "why"}, {9, "P9", "because"}}),
              "2 records were left out of the export:\nline 2 (P2): why\nline 9 (P9): because");
}

// csv-header: the header line, RFC 4180 quoting only where needed, names
// from code page 936 to UTF-8.
TEST(FormatRegistry, CsvHeaderLines) {
    // Each case gives a legend, one coordinate line, and the data row expected after the header.
    const struct {
        const char* legend;
        std::string line;
        std::string expected;
    } cases[] = {
        {"plain", Line("P1", "1234.567", "-12.5", "0.000", "TREE"), "P1,TREE,1234.567,-12.5,0.000"},
        {"empty code", Line("P2", "1", "2", "3", ""), "P2,,1,2,3"},
        {"comma in the code", Line("P3", "1", "2", "3", "a,b"), "P3,\"a,b\",1,2,3"},
        {"quote in the name", Line("A\"B", "1", "2", "3", "x"), "\"A\"\"B\",x,1,2,3"},
        {"blank inside a name is no reason to quote", Line("A B", "1", "2", "3", "c d"), "A B,c d,1,2,3"},
        {"GBK name", Line("\xB5\xE3\x31", "1", "2", "3", "\xCA\xF7"), "\xE7\x82\xB9\x31,\xE6\xA0\x91,1,2,3"},
        {"a byte that starts no character", Line("P\xFF", "1", "2", "3", ""), "P\xEF\xBF\xBD,,1,2,3"},
    };
    // csv-header writes its columns in PT, CODE, N, E, Z order, unlike the other formats, and
    // always begins with the header row.
    for (const auto& c : cases)
        EXPECT_EQ(ExportTextLines(Format("csv-header"), ExportSettings(), {c.line}),
                  "PT,CODE,N,E,Z\r\n" + c.expected + "\r\n")
            << c.legend;
    // An empty job still gets the header row.
    EXPECT_EQ(ExportTextLines(Format("csv-header"), ExportSettings(), {}), "PT,CODE,N,E,Z\r\n");
}

// The job file fed in pieces of any size gives the same bytes as the whole
// rebuilt job, and names what it left out by the line of the file.
TEST(FormatRegistry, JobExportInPieces) {
    std::string job;
    for (const std::string& l : kLines) job += l + "\r\n" + Line("", "", "", "", "") + "\r\n";
    // The reference result comes from the whole-file path: split into lines, rebuild the
    // coordinate lines, then convert.
    const std::vector<std::string> rebuilt = RebuildCoordLines(SplitTextLines(job));
    for (const char* key : {"pts", "csv", "dxf", "csv-header"}) {
        std::vector<LeftOutRecord> wholeLeftOut;
        const std::string whole = ExportTextLines(Format(key), ExportSettings(), rebuilt, &wholeLeftOut);
        // Piece sizes run from one byte, which splits every CR LF, up to more than the whole job.
        for (std::size_t piece : {1u, 2u, 55u, 56u, 4096u}) {
            SCOPED_TRACE(std::string(key) + " pieces of " + std::to_string(piece));
            JobExport exportJob(Format(key), ExportSettings());
            // A text format hands its output to the out string passed to Feed and Finish.
            ASSERT_TRUE(exportJob.IsText());
            std::string out, error;
            // substr clamps at the end of the job, so the last piece may be shorter than the
            // others.
            for (std::size_t at = 0; at < job.size(); at += piece)
                ASSERT_TRUE(exportJob.Feed(std::string_view(job).substr(at, piece), out, error)) << error;
            ASSERT_TRUE(exportJob.Finish(out, error)) << error;
            EXPECT_EQ(out, whole);
            // Each of the five records is either written or left out, never both and never
            // neither.
            EXPECT_EQ(exportJob.Written() + static_cast<long long>(exportJob.LeftOut().size()), 5);
            ASSERT_EQ(exportJob.LeftOut().size(), wholeLeftOut.size());
            for (std::size_t i = 0; i < wholeLeftOut.size(); ++i)
                EXPECT_EQ(exportJob.LeftOut()[i].line, 2 * wholeLeftOut[i].line - 1) << "the job file's line";
        }
    }
}

namespace {

// A file format as another library registers one: it records what it gets
// and leaves out every record whose name starts with X.
struct FakeFiles {
    std::string path;
    // Each record passed to Add is stored as its coordinate line together with the sequence number
    // it came with.
    std::vector<std::pair<std::string, long long>> added;
    bool committed = false;
};
// Kept in a global so the test can still inspect it after the exporter that JobExport creates is
// gone.
FakeFiles g_fake;

class FakeFileExporter : public FileExporter {
public:
    bool Open(const std::string& path, std::string&) override {
        // Opening resets everything that was recorded, so each export starts from nothing.
        g_fake = FakeFiles();
        g_fake.path = path;
        return true;
    }
    bool Add(const std::string& coordLine, long long seq, std::string&) override {
        // A record whose point name starts with 'X' goes into the exporter's own left-out list
        // under the number Add received; any other record is stored.
        if (CoordLinePT(coordLine)[0] == 'X') left_.push_back({seq, CoordLinePT(coordLine), "outside the world"});
        else g_fake.added.emplace_back(coordLine, seq);
        return true;
    }
    // Sets the flag and returns true, so a commit that reaches this exporter always succeeds.
    bool Commit(std::string&) override { return g_fake.committed = true; }
    std::vector<LeftOutRecord> LeftOut() const override { return left_; }

private:
    std::vector<LeftOutRecord> left_;
};

} // namespace

TEST(FormatRegistry, ARegisteredFileFormat) {
    InterchangeFormat f;
    f.key = "test-files";
    f.label = "Test files(*.tf)";
    f.extension = "tf";
    // numeric makes the job check N, E and Z before Add is called, which is why P3 never reaches
    // the fake.
    f.numeric = true;
    // Called to create an exporter for an export; the job then drives it through Open, Add and
    // Commit.
    f.fileExport = [](const ExportSettings&) { return std::unique_ptr<FileExporter>(new FakeFileExporter); };
    RegisterInterchangeFormat(f);
    f.label = "Test files, again(*.tf)";
    // A second registration under the same key replaces the first entry, as the label check and
    // the key count show.
    RegisterInterchangeFormat(f);
    ASSERT_NE(FindInterchangeFormat("test-files"), nullptr);
    EXPECT_EQ(FindInterchangeFormat("test-files")->label, "Test files, again(*.tf)") << "replaced, not added twice";
    const std::vector<std::string> keys = ExportFormatKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "test-files"), 1);

    // File lines: 1 P1, 2 empty fields, 3 X2, 4 P3 with N "north", 5 P4 with an empty Z and no
    // line end.
    const std::string job = Line("P1", "1", "2", "3", "C") + "\r\n" + Line("", "", "", "", "") + "\r\n" +
                            Line("X2", "4", "5", "6", "") + "\r\n" + Line("P3", "north", "5", "6", "") + "\r\n" +
                            Line("P4", "7", "8", "", "");
    JobExport exportJob(*FindInterchangeFormat("test-files"), ExportSettings());
    // A file format writes through Open, Add and Commit instead of into the out string.
    EXPECT_FALSE(exportJob.IsText());
    std::string none, error;
    // Open comes before Feed so the exporter has its path before the first record arrives.
    ASSERT_TRUE(exportJob.Open("/somewhere/out.tf", error));
    ASSERT_TRUE(exportJob.Feed(job, none, error));
    ASSERT_TRUE(exportJob.Finish(none, error));
    // Finish does not commit; the output lands only when Commit is called.
    EXPECT_FALSE(g_fake.committed);
    ASSERT_TRUE(exportJob.Commit(error));
    EXPECT_TRUE(g_fake.committed);
    EXPECT_EQ(none, "");
    EXPECT_EQ(g_fake.path, "/somewhere/out.tf");
    ASSERT_EQ(g_fake.added.size(), 2u);
    EXPECT_EQ(g_fake.added[0], std::make_pair(Line("P1", "1", "2", "3", "C"), 1LL));
    EXPECT_EQ(g_fake.added[1], std::make_pair(Line("P4", "7", "8", "0.000", ""), 4LL)) << "rebuilt: Z 0.000";
    EXPECT_EQ(exportJob.Written(), 2);
    ASSERT_EQ(exportJob.LeftOut().size(), 2u);
    EXPECT_EQ(exportJob.LeftOut()[0].pt, "P3") << "numbers are checked before the format sees the record";
    EXPECT_EQ(exportJob.LeftOut()[0].line, 4);
    EXPECT_EQ(exportJob.LeftOut()[1].pt, "X2");
    EXPECT_EQ(exportJob.LeftOut()[1].line, 3) << "the format's own left-out record, by its line in the file";
}

TEST(TextCp936, ToUtf8AndBack) {
    const struct {
        std::string cp936, utf8;
    } cases[] = {
        {"P1", "P1"},
        {"\xB5\xE3\x31", "\xE7\x82\xB9\x31"},             // 点1
        {"\xB2\xE2\xD5\xBE-\x41", "\xE6\xB5\x8B\xE7\xAB\x99-A"}, // 测站-A
        {"", ""},
    };
    // Each case must convert both ways exactly, with lossless left true.
    for (const auto& c : cases) {
        bool lossless = true;
        EXPECT_EQ(Cp936ToUtf8(c.cp936, &lossless), c.utf8);
        EXPECT_TRUE(lossless);
        std::string back;
        EXPECT_TRUE(Utf8ToCp936(c.utf8, back));
        EXPECT_EQ(back, c.cp936);
    }
    bool lossless = true;
    // The literal is split so that the "B" is not read as part of the \xFF escape. A byte that
    // starts no character and a lead byte cut off at the end both become U+FFFD, and the flag
    // drops to false.
    EXPECT_EQ(Cp936ToUtf8("A\xFF" "B\xB5", &lossless), "A\xEF\xBF\xBD" "B\xEF\xBF\xBD");
    EXPECT_FALSE(lossless);
    std::string out;
    // Conversion to code page 936 returns false both for a cut-off UTF-8 sequence and for a
    // character that has no mapping.
    EXPECT_FALSE(Utf8ToCp936("\xE2\x82", out)) << "not UTF-8";
    EXPECT_FALSE(Utf8ToCp936("\xF0\x9F\x98\x80", out)) << "an emoji has no code page 936 bytes";
}
