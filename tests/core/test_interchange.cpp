// Export and import converters of the interchange formats, through the
// format table's writers and readers that the window and tslink-cli run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "interchange/Settings.h"
#include "records/JobText.h"
#include "records/CoordLine.h"
#include "records/LineReader.h"

namespace {

const InterchangeFormat& Format(const std::string& key) { return *FindInterchangeFormat(key); }

// A coordinate line from fields in the record table's order.
std::string Line(const std::string& pt, const std::string& n, const std::string& e, const std::string& z,
                 const std::string& code) {
    // Reorders table-order fields into MakeCoordLine's order of PT, CODE, N, E, Z.
    return MakeCoordLine(pt, code, n, e, z);
}

// order holds six digit characters: the first five fill FieldOrder (0 PT, 1 N, 2 E, 3 Z, 4 CODE)
// and the sixth sets AddSeqNumber. For example, "402131" writes CODE, PT, E, N, Z after a sequence
// number.
USER_DEF_FORMAT UserFormat(const char* order) {
    USER_DEF_FORMAT f = DefaultUserDefFormat();
    for (int k = 0; k < 5; ++k) f.FieldOrder[k] = order[k] - '0';
    f.AddSeqNumber = order[5] - '0';
    return f;
}

// One coordinate line through the writer of `key`, as the record `seq` of
// an export, without its line end.
std::string Exported(const std::string& key, const std::string& line, long long seq = 1,
                     const USER_DEF_FORMAT& user = DefaultUserDefFormat()) {
    ExportSettings settings;
    settings.userFormat = user;
    // The format creates a fresh writer for these settings, so the user format's field order is
    // fixed when the writer is made.
    std::unique_ptr<TextExporter> writer = Format(key).textExport(settings);
    std::string out;
    // Record appends one record, with its CR LF, to out.
    writer->Record(ReadRecordView(line), seq, out);
    // Each record must end in CR LF, which is then cut off so the cases can compare the bare field
    // text.
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    out.resize(out.size() - 2);
    return out;
}

// A whole export file of `lines` in the format `key`.
std::string ExportFile(const std::string& key, const std::vector<std::string>& lines,
                       const USER_DEF_FORMAT& user = DefaultUserDefFormat()) {
    ExportSettings settings;
    settings.userFormat = user;
    // The whole-file path, which also writes the dxf head and tail.
    return ExportTextLines(Format(key), settings, lines);
}

// Text through the reader of `key`: each record as the table takes it.
std::vector<std::string> Imported(const std::string& key, const std::string& text) {
    // Returns one coordinate line for each record the reader takes from the text.
    return ImportTextBytes(Format(key), text);
}

// The one record a line of text gives.
std::string ImportedLine(const std::string& key, const std::string& text) {
    const std::vector<std::string> rows = Imported(key, text);
    EXPECT_EQ(rows.size(), 1u) << text;
    // Returns an empty string when there is no record, so the comparison fails without indexing an
    // empty vector.
    return rows.empty() ? std::string() : rows[0];
}

struct ExportCase {
    const char* legend;
    std::string line;
    std::string pts, csv;
};

} // namespace

TEST(ExportConverters, PtsAndCsvLines) {
    // pts writes PT, E, N, Z, CODE unquoted and keeps a trailing comma for an empty code. csv
    // writes PT, N, E, Z quoted and drops an empty code. Both trim blanks and read at most 8 bytes
    // of the name.
    const std::vector<ExportCase> cases = {
        {"full record", Line("P1", "1234.567", "-12.5", "0.000", "TREE"), "P1,-12.5,1234.567,0.000,TREE",
         "\"P1\",\"1234.567\",\"-12.5\",\"0.000\",\"TREE\""},
        {"empty code", Line("P2", "1", "2", "3", ""), "P2,2,1,3,", "\"P2\",\"1\",\"2\",\"3\""},
        {"quote inside a field is doubled", Line("A\"B", "1", "2", "3", "x\"\"y"), "A\"B,2,1,3,x\"\"y",
         "\"A\"\"B\",\"1\",\"2\",\"3\",\"x\"\"\"\"y\""},
        {"comma inside a field", Line("A,B", "1", "2", "3", "c d"), "A,B,2,1,3,c d",
         "\"A,B\",\"1\",\"2\",\"3\",\"c d\""},
        {"fields trimmed, 9th byte not read", Line("ABCDEFGHI", " 5", "6", "7", ""), "ABCDEFGH,6,5,7,",
         "\"ABCDEFGH\",\"5\",\"6\",\"7\""},
        {"empty line", "", ",,,,", "\"\",\"\",\"\",\"\""},
    };
    for (const ExportCase& c : cases) {
        EXPECT_EQ(Exported("pts", c.line), c.pts) << c.legend;
        EXPECT_EQ(Exported("csv", c.line), c.csv) << c.legend;
    }
}

TEST(ExportConverters, DxfEntities) {
    // Each record becomes a POINT on layer "point" and a TEXT on layer "PT#", both placed at x=E,
    // y=N, z=Z. The text has height 0.2 and holds the point name, following the DXF group codes
    // 10/20/30, 8, 40 and 1.
    EXPECT_EQ(Exported("dxf", Line("P1", "200.25", "100.5", "12.0", "TREE")),
              "0\r\nPOINT\r\n8\r\npoint\r\n10\r\n100.5\r\n20\r\n200.25\r\n30\r\n12.0\r\n"
              "0\r\nTEXT\r\n8\r\nPT#\r\n10\r\n100.5\r\n20\r\n200.25\r\n30\r\n12.0\r\n40\r\n0.2\r\n1\r\nP1");
}

struct UserCase {
    const char* legend;
    const char* order;
    std::string line;
    long long seq;
    std::string expected;
};

TEST(ExportConverters, UserLines) {
    const std::string full = Line("P1", "10", "20", "30", "TREE");
    const std::string noCode = Line("P2", "10", "20", "30", "");
    // An empty code is dropped only when it is the last field; anywhere else it stays as an empty
    // field. A repeated index writes that field again, and the sequence number leads the line.
    const std::vector<UserCase> cases = {
        {"default order", "012340", full, 1, "P1,10,20,30,TREE"},
        {"default order, empty code: fifth field left out", "012340", noCode, 1, "P2,10,20,30"},
        {"code in position 1 kept empty", "401230", noCode, 1, ",P2,10,20,30"},
        {"code in position 4 kept empty", "012430", noCode, 1, "P2,10,20,,30"},
        {"sequence number", "012341", full, 3, "3,P1,10,20,30,TREE"},
        {"code pt e n z with sequence", "402131", full, 12, "12,TREE,P1,20,10,30"},
        {"repeated index", "000000", full, 1, "P1,P1,P1,P1,P1"},
        {"repeated index with sequence", "000001", full, 7, "7,P1,P1,P1,P1,P1"},
        {"empty line", "012341", "", 1, "1,,,,"},
    };
    for (const UserCase& c : cases)
        EXPECT_EQ(Exported("user", c.line, c.seq, UserFormat(c.order)), c.expected) << c.legend;

    USER_DEF_FORMAT bad = UserFormat("012340");
    // Indexes outside 0 to 4 write empty fields. The empty last field is dropped just as an empty
    // code would be, which leaves ",10,20,30".
    bad.FieldOrder[0] = 9;
    bad.FieldOrder[4] = -1;
    EXPECT_EQ(Exported("user", full, 1, bad), ",10,20,30");
}

TEST(ExportFile, WholeFiles) {
    const std::vector<std::string> lines = {Line("A", "1", "2", "3", "C"), Line("B", "4", "5", "0.000", "")};
    const USER_DEF_FORMAT seq = UserFormat("012341");
    // pts and csv ignore the sequence setting, while user numbers the records 1 and 2 in job
    // order.
    EXPECT_EQ(ExportFile("pts", lines, seq), "A,2,1,3,C\r\nB,5,4,0.000,\r\n");
    EXPECT_EQ(ExportFile("csv", lines, seq),
              "\"A\",\"1\",\"2\",\"3\",\"C\"\r\n\"B\",\"4\",\"5\",\"0.000\"\r\n");
    EXPECT_EQ(ExportFile("user", lines, seq), "1,A,1,2,3,C\r\n2,B,4,5,0.000\r\n");
    // A dxf file is kDxfHead, then each record's entities followed by CR LF, then kDxfTail.
    EXPECT_EQ(ExportFile("dxf", lines, seq),
              std::string(kDxfHead) + Exported("dxf", lines[0]) + "\r\n" + Exported("dxf", lines[1]) + "\r\n" +
                  kDxfTail);

    // An empty job gives an empty file for the line-based formats.
    for (const char* key : {"pts", "csv", "user"}) EXPECT_EQ(ExportFile(key, {}, seq), "") << key;
    const std::string emptyDxf = ExportFile("dxf", {}, seq);
    // dxf still writes an empty ENTITIES section, and the file ends at "EOF" with no line end
    // after it.
    EXPECT_EQ(emptyDxf, "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF");
    EXPECT_EQ(emptyDxf.substr(emptyDxf.size() - 3), "EOF");
}

// The save dialog's types, the user format's named after the settings.
TEST(ExportFile, FilterTextFromUserFormat) {
    ExportSettings settings;
    // Captures settings by reference, so the edits made further down show up in the next call.
    auto filter = [&] {
        std::string text;
        for (const char* key : {"pts", "csv", "dxf", "user"})
            text += (text.empty() ? "" : "|") + FormatLabel(Format(key), settings) + "|" +
                    FormatPattern(Format(key), settings);
        return text;
    };
    // Default settings name the user format "Format defined by user" with the pattern "*.dat".
    EXPECT_EQ(filter(), "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
                        "AutoCAD DXF File(*.DXF)|*.DXF|Format defined by user(User's)|*.dat");
    // For the default user format the default extension is "*.pts"; with DefFileExt empty it
    // becomes "".
    EXPECT_EQ(ExportDefaultExt(settings.userFormat), "*.pts");
    settings.userFormat.DefName = "Mine";
    settings.userFormat.DefFileExt = "";
    EXPECT_EQ(filter(), "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
                        "AutoCAD DXF File(*.DXF)|*.DXF|Mine(User's)|*.*");
    EXPECT_EQ(ExportDefaultExt(settings.userFormat), "");
}

// ---------------------------------------------------------------------------
// Import

struct ImportCase {
    const char* legend;
    std::string text;
    std::string expected; // coordinate line
};

TEST(ImportConverters, PtsLines) {
    // pts fields come in PT, E, N, Z, CODE order. Missing coordinates read "0". An E above
    // 10000000 or an N below -1000000 read 0 when a comma follows, while the limits themselves
    // pass. Blanks are dropped from every field but the last.
    const std::vector<ImportCase> cases = {
        {"five fields", "P1,100.5,200.25,12.0,TREE", Line("P1", "200.25", "100.5", "12.0", "TREE")},
        {"four fields: empty code", "P1,100.5,200.25,12.0", Line("P1", "200.25", "100.5", "12.0", "")},
        {"trailing comma: empty code", "P1,1,2,3,", Line("P1", "2", "1", "3", "")},
        {"point name only", "P1", Line("P1", "0", "0", "0", "")},
        {"empty line", "", Line("", "0", "0", "0", "")},
        {"E above range before a comma", "P1,10000001,2,3,C", Line("P1", "2", "0", "3", "C")},
        {"N below range before a comma", "P1,1,-1000001,3,C", Line("P1", "0", "1", "3", "C")},
        {"limits themselves pass", "P1,10000000,-1000000,3", Line("P1", "-1000000", "10000000", "3", "")},
        {"exponent read as its value", "P1,1e8,2,3,C", Line("P1", "2", "0", "3", "C")},
        {"out of range as last field passes", "P1,1,2,99999999", Line("P1", "2", "1", "99999999", "")},
        {"long name cut to 8 non-space bytes", "ABCDEFGHIJ,1,2,3", Line("ABCDEFGH", "2", "1", "3", "")},
        {"spaces left out", "A 1,1 0,2,3,T R", Line("A1", "2", "10", "3", "T R")},
        {"long last field dropped", "P1,1,2,3,CODE12345", Line("P1", "2", "1", "3", "")},
        {"long last coordinate dropped: reads 0", "P1,1,2,123456789012", Line("P1", "2", "1", "0", "")},
        {"long coordinate cut to 11", "P1,1234567.01234,2,3", Line("P1", "2", "1234567.012", "3", "")},
        {"extra fields ignored", "P1,1,2,3,C,X,Y", Line("P1", "2", "1", "3", "C")},
        {"text in a coordinate kept", "P1,abc,2,3", Line("P1", "2", "abc", "3", "")},
        {"blanks of the last field trimmed", "P1,1,2,  3 ", Line("P1", "2", "1", "3", "")},
        {"last field keeps inner spaces", "P 1", Line("P 1", "0", "0", "0", "")},
    };
    // ImportPtsLine converts a single text line directly, without going through the format table.
    for (const ImportCase& c : cases) EXPECT_EQ(ImportPtsLine(c.text), c.expected) << c.legend;
}

TEST(ImportConverters, CsvLines) {
    // csv fields keep PT, N, E, Z, CODE order. An empty or missing coordinate item becomes
    // "0.000". An unquoted blank separates items, quotes protect commas and blanks, and items are
    // cut to the column widths: name 8, coordinate 11, code 8.
    const std::vector<ImportCase> cases = {
        {"five fields", "P1,100.5,200.25,12.0,TREE", Line("P1", "100.5", "200.25", "12.0", "TREE")},
        {"quoted fields", "\"P1\",\"1\",\"2\",\"3\",\"C\"", Line("P1", "1", "2", "3", "C")},
        {"empty second item", "P1,,2,3", Line("P1", "0.000", "2", "3", "")},
        {"quoted comma and blank", "\"P,1\",1,2,3,\"a b\"", Line("P,1", "1", "2", "3", "a b")},
        {"doubled quote", "\"A\"\"B\",1,2,3", Line("A\"B", "1", "2", "3", "")},
        {"unquoted blank splits", "P 1,1,2,3", Line("P", "1", "1", "2", "3")},
        {"blanks around commas", "  P1 , 1 ,\t2 , 3 , C  ", Line("P1", "1", "2", "3", "C")},
        {"trailing comma gives no item", "P1,1,2,", Line("P1", "1", "2", "0.000", "")},
        {"empty line", "\r\n", Line("", "0.000", "0.000", "0.000", "")},
        {"blank-separated", "P1 1 2 3 C", Line("P1", "1", "2", "3", "C")},
        {"extra items ignored", "P1,1,2,3,C,X", Line("P1", "1", "2", "3", "C")},
        {"quoted empty items", "\"\",\"\",\"\",\"\",\"\"", Line("", "0.000", "0.000", "0.000", "")},
        {"text after closing quote is the next item", "\"P1\"X,1", Line("P1", "X", "1", "0.000", "")},
        {"quoted blanks trimmed", "\"  P1  \",\" 1 \",2,3", Line("P1", "1", "2", "3", "")},
        {"long items cut to the widths", "POINTNAME12,123456789.01234,2,3,LONGCODE99",
         Line("POINTNAM", "123456789.0", "2", "3", "LONGCODE")},
    };
    for (const ImportCase& c : cases) EXPECT_EQ(ImportedLine("csv", c.text), c.expected) << c.legend;

    // A quote never closed no longer takes the rest of the line as the
    // point name: the record is refused, naming its line.
    JobImport unclosed(Format("csv"), ImportSettings(), true);
    std::string rows;
    unclosed.Feed("\"P1,1,2", rows);
    unclosed.Finish(rows);
    EXPECT_EQ(rows, "");
    ASSERT_EQ(unclosed.Refused().size(), 1u);
    // A refused record is described as "line N: reason", with N the record's line in the text.
    EXPECT_EQ(DescribeRefused(unclosed.Refused()[0]), "line 1: a quoted field is never closed");
}

TEST(ImportConverters, LongCsvItemsKeepEveryColumn) {
    // Even with every item too long, the rebuilt line stays 54 bytes and each column keeps its own
    // cut value without spilling into its neighbour.
    const std::string line = ImportedLine("csv", "ABCDEFGHIJKL,1234567890123,2,3,CODECODECODE");
    EXPECT_EQ(line.size(), 54u);
    EXPECT_EQ(CoordLinePT(line), "ABCDEFGH");
    EXPECT_EQ(CoordLineCode(line), "CODECODE");
    EXPECT_EQ(CoordLineN(line), "12345678901");
    EXPECT_EQ(CoordLineE(line), "2");
    EXPECT_EQ(CoordLineZ(line), "3");
}

TEST(ImportConverters, EveryLineConverted) {
    // An empty line still yields a record of zeros, so 20000 input lines give 20000 records.
    std::vector<std::string> lines(20000, "P,1,2,3");
    lines[5] = "";
    const std::vector<std::string> out = Imported("csv", JoinLinesCRLF(lines));
    ASSERT_EQ(out.size(), 20000u);
    EXPECT_EQ(out[0], Line("P", "1", "2", "3", ""));
    EXPECT_EQ(out[5], Line("", "0.000", "0.000", "0.000", ""));
    // pts reads E before N, so "1" lands in E and "2" in N.
    EXPECT_EQ(ImportedLine("pts", "P,1,2,3"), Line("P", "2", "1", "3", ""));
}

// Every format our importer reads comes back from its own export unchanged.
TEST(RoundTrip, ExportThenImport) {
    const std::vector<std::string> lines = {
        Line("P1", "1234.567", "-12.5", "0.000", "TREE"), Line("P2", "1", "2", "3", ""),
        Line("A\"B", "10", "20", "30", "x,y z"), Line("ABCDEFGH", "1234567.890", "-123456.789", "1e3", "CODECODE"),
    };
    for (const std::string& l : lines) {
        // csv must return every record unchanged, quotes, commas and blanks included.
        EXPECT_EQ(ImportedLine("csv", Exported("csv", l)), l) << l;
        // The .pts layout drops spaces, so only a space-free record returns unchanged.
        if (l.find("x,y") == std::string::npos && l.find("\"") == std::string::npos) {
            EXPECT_EQ(ImportedLine("pts", Exported("pts", l)), l) << l;
        }
    }
}

// Found by fuzzing: a CSV item cut to 8 bytes inside a run of NUL bytes
// kept them in the line; the reader now refuses a record with a control
// byte, naming its line, and reads the next one.
TEST(RoundTrip, CsvItemCutInsideControlBytes) {
    // The length 32 keeps the embedded NUL bytes, and the literal is split so that no escape runs
    // into the following character.
    const std::string text("P111/m\0\0" "0`\0\0" "1111111 3,4,5,\xff\xff\xff" "6\r\n", 32);
    JobImport job(Format("csv"));
    std::string out;
    job.Feed(text + "P2,1,2,3\r\n", out);
    job.Finish(out);
    // The bad record is refused and only P2 comes out, with its CR LF.
    EXPECT_EQ(out, Line("P2", "1", "2", "3", "") + "\r\n");
    ASSERT_EQ(job.Refused().size(), 1u);
    EXPECT_EQ(job.Refused()[0].line, 1);
    EXPECT_NE(job.Refused()[0].reason.find("control byte"), std::string::npos) << job.Refused()[0].reason;
}

// The job read in pieces (tslink-cli) gives the bytes of the whole-file
// path the window takes: split, rebuild, convert.
TEST(WholeFile, OnePassEqualsLineStorePath) {
    // The jobs cover an empty job, a single empty line, CR LF, LF CR and lone CR line ends, a
    // quote in the code, overlong fields, tabs, short and long lines, and a NUL inside a record.
    const std::vector<std::string> jobs = {
        "",
        "\r\n",
        MakeCoordLine("P1", "TREE", "1234.567", "-12.5", "0.000") + "\r\n" + MakeCoordLine("P2", "", "1", "2", "") +
            "\n\r" + MakeCoordLine("", "X", "1", "2", "3") + "\r" + MakeCoordLine("Q", "C\"D", "", "2", "3") +
            "\r\n\r\n" + MakeCoordLine("LONGNAME9", "CODECODE9", "123456789012", "-1", " 7 "),
        "P1\tTREE\t1\t2\t3\r\nshort\r\n" + std::string(60, 'x') + "\n" + MakeCoordLine("Z", "", "1", "2", ""),
        std::string("P1       \0       1           2           3\r\n", 44),
    };
    ExportSettings settings;
    // The user order "402131" writes CODE, PT, E, N, Z after a sequence number, so the streaming
    // path must honour the settings.
    settings.userFormat = UserFormat("402131");
    // Streams the job through JobExport in pieces of the given size and returns everything
    // written.
    auto exportInPieces = [&](const std::string& key, const std::string& job, std::size_t size) {
        JobExport run(Format(key), settings);
        std::string out, error;
        for (std::size_t at = 0; at < job.size(); at += size)
            EXPECT_TRUE(run.Feed(std::string_view(job).substr(at, size), out, error)) << error;
        EXPECT_TRUE(run.Finish(out, error)) << error;
        return out;
    };
    // Streams bytes through JobImport and returns the rows it gives, each ending in CR LF.
    auto importInPieces = [&](const std::string& key, const std::string& bytes, std::size_t size) {
        JobImport run(Format(key));
        std::string out;
        for (std::size_t at = 0; at < bytes.size(); at += size) run.Feed(std::string_view(bytes).substr(at, size), out);
        run.Finish(out);
        return out;
    };
    for (const std::string& job : jobs) {
        const std::vector<std::string> lines = RebuildCoordLines(SplitTextLines(job));
        for (const char* key : {"pts", "csv", "dxf", "user"})
            EXPECT_EQ(exportInPieces(key, job, job.size() + 1), ExportTextLines(Format(key), settings, lines))
                << key << job;
        for (const char* key : {"pts", "csv"})
            EXPECT_EQ(importInPieces(key, job, job.size() + 1),
                      JoinLinesCRLF(RebuildCoordLines(Imported(key, job))))
                << key << job;
    }
    // Fed in pieces of any size (a CR LF split between two pieces included),
    // the converters give the same bytes.
    const std::string& job = jobs[2];
    // The small sizes cut CR LF pairs, fields and quoted items at many different points.
    for (std::size_t size : {1u, 2u, 3u, 7u, 55u, 56u, 57u}) {
        for (const char* key : {"dxf", "user"})
            EXPECT_EQ(exportInPieces(key, job, size), exportInPieces(key, job, job.size())) << size;
        EXPECT_EQ(importInPieces("csv", job, size), importInPieces("csv", job, job.size())) << size;
    }

    // Mixes a quoted comma, a missing name, overlong items, a lone CR ending, blank separators, an
    // empty line and a final unterminated "Q".
    const std::string csv = "\"P,1\",1,2,3,C\r\n,4,5\r\nPOINTNAME12,123456789.01234,2,3,LONGCODE99\rX 1 2\n\n\"Q\"";
    EXPECT_EQ(importInPieces("csv", csv, csv.size()), JoinLinesCRLF(RebuildCoordLines(Imported("csv", csv))));
}

// A CR LF cut between its two bytes stays one line end when an empty piece
// comes between them (found by fuzz_lines: "ab\r", "", "\ncd\r" gave an
// empty line between ab and cd).
TEST(LineSplitter, AnEmptyPieceBetweenCrAndLfChangesNothing) {
    TextLineSplitter stream;
    std::vector<std::string> lines;
    // The splitter hands each complete line to this callback without its line end.
    auto take = [&](std::string_view l) { lines.emplace_back(l); };
    for (const char* piece : {"ab\r", "", "\ncd\r", "", ""}) stream.Feed(piece, take);
    // Finish hands over a line still pending; here the CR that was fed last has already ended
    // "cd", so no empty line follows.
    stream.Finish(take);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
}
