// Lines from field codes: the suffix rules, the code table, the DXF
// polylines, and an export without lines staying as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interchange/CodeLines.h"
#include "interchange/FormatRegistry.h"
#include "records/FileIO.h"
#include "records/JobText.h"

namespace {

// One point handed to the builder in order: the point name and its field code, which may end in a
// suffix such as .S, .E or .C.
struct Pt {
    const char* pt;
    const char* code;
};

// "KERB:K1-K2-K3" for each line drawn, "+closed" when closed; notices after.
std::vector<std::string> Build(const std::vector<Pt>& points, const CodeTable* table = nullptr) {
    // A null table means only the suffixes decide where lines start, join and end; the table test
    // passes one that turns plain codes into line codes and names layers.
    CodeLineBuilder builder(table);
    int i = 0;
    for (const Pt& p : points) {
        // Each point gets its own index as all three coordinate texts, so the values only need to
        // differ; the expected strings compare point names, not coordinates.
        std::string v = std::to_string(i++);
        // Order of the calls matters: whether a point starts, joins or ends a line depends on the
        // lines left open by the points before it.
        builder.Add(p.pt, p.code, v, v, v);
    }
    // Finish reports here the lines it drops rather than draws, such as a line that got only one
    // point.
    std::vector<std::string> notices;
    std::vector<std::string> out;
    for (const CodeLine& line : builder.Finish(notices)) {
        // Each line becomes code, then "@" and its layer, then ":" and its vertex names; for
        // example code KERB on layer KERB through K1, K2, K3 gives "KERB@KERB:K1-K2-K3".
        std::string s = line.code + "@" + line.layer + ":";
        // The separator is empty before the first vertex only, so a two-point line reads "A1-A2"
        // with no leading dash.
        for (std::size_t k = 0; k < line.vertices.size(); ++k) s += (k ? "-" : "") + line.vertices[k].pt;
        if (line.closed) s += "+closed";
        out.push_back(s);
    }
    // Notices go after all lines, so one vector holds both and a single comparison checks drawn
    // lines and dropped ones together.
    for (const std::string& n : notices) out.push_back("notice: " + n);
    return out;
}

} // namespace

// With no code table, the rows pin the suffix rules. A .S point opens a line, a plain code joins
// the open line of that code, .E ends it and .C ends and closes it. Lines of different codes stay
// open together, and other codes between them break nothing. Lines come out in the order they were
// started, not finished: KERB before FENCE although FENCE ended first. A line still open at the
// end is drawn. "WALL.e" joins the WALL line, so the suffix letter is matched whatever its case.
TEST(CodeLines, SuffixRules) {
    const struct {
        const char* legend;
        std::vector<Pt> points;
        std::vector<std::string> lines;
    } rows[] = {
        {"start, join, end",
         {{"K1", "KERB.S"}, {"K2", "KERB"}, {"K3", "KERB.E"}, {"K4", "KERB"}},
         {"KERB@KERB:K1-K2-K3"}},
        {"close",
         {{"B1", "BLD.S"}, {"B2", "BLD"}, {"B3", "BLD.C"}},
         {"BLD@BLD:B1-B2-B3+closed"}},
        {"side by side, other codes between",
         {{"A1", "KERB.S"}, {"F1", "FENCE.S"}, {"T", "TREE"}, {"A2", "KERB"}, {"F2", "FENCE.E"}, {"A3", "KERB"}},
         {"KERB@KERB:A1-A2-A3", "FENCE@FENCE:F1-F2"}},
        {"a new start ends the open line",
         {{"W1", "WALL.S"}, {"W2", "WALL"}, {"W3", "WALL.S"}, {"W4", "WALL.e"}},
         {"WALL@WALL:W1-W2", "WALL@WALL:W3-W4"}},
        {"a plain code without an open line is a point",
         {{"K1", "KERB"}, {"K2", "KERB"}}, {}},
        {"one point lines are named, not drawn",
         {{"F1", "FENCE.S"}, {"G1", "GATE.E"}},
         {"notice: line of FENCE with one point only, not drawn: F1",
          "notice: line of GATE with one point only, not drawn: G1"}},
        {"not a control: no base, other letters",
         {{"X1", ".S"}, {"X2", "A.X"}, {"X3", "AB"}}, {}},
    };
    // A row whose output differs prints its legend, so the failing rule is named.
    for (const auto& r : rows) EXPECT_EQ(Build(r.points), r.lines) << r.legend;
}

// The table text starts with a byte-order mark, mixes CRLF and LF line ends and has a blank line,
// and all of it parses. A code marked yes draws lines from plain points: H1 and H2 start a HEDGE
// line that H3 (.E) ends, and H4 and H5 start a new one. KERB, marked NO, still needs its suffixes
// but gets the layer Roads. EP has an empty layer and falls back to its code. The output keeps
// start order: the first HEDGE line, KERB, EP, then the second HEDGE line.
TEST(CodeLines, TableMakesCodesLinearAndNamesLayers) {
    CodeTable table;
    std::string error;
    // Parse returns false on refusal and writes the reason into error, which the assertion prints.
    ASSERT_TRUE(table.Parse("\xEF\xBB\xBF" "code,layer,line\r\nHEDGE,Vegetation,yes\r\nKERB,Roads,NO\r\n\r\nEP,,yes\n",
                            error))
        << error;
    EXPECT_EQ(Build({{"H1", "HEDGE"}, {"K1", "KERB.S"}, {"H2", "HEDGE"}, {"K2", "KERB.E"}, {"E1", "EP"},
                     {"E2", "EP"}, {"H3", "HEDGE.E"}, {"H4", "HEDGE"}, {"H5", "HEDGE"}},
                    &table),
              (std::vector<std::string>{"HEDGE@Vegetation:H1-H2-H3", "KERB@Roads:K1-K2", "EP@EP:E1-E2",
                                        "HEDGE@Vegetation:H4-H5"}));
}

TEST(CodeLines, TableRefusals) {
    const struct {
        const char* bytes;
        const char* error;
    } rows[] = {
        {"", "line 1 is not the header code,layer,line"},
        {"code;layer;line\r\n", "line 1 is not the header code,layer,line"},
        {"code,layer,line\r\nKERB,Roads\r\n", "line 2 is not code,layer,yes or code,layer,no: KERB,Roads"},
        {"code,layer,line\r\nKERB,Roads,maybe\r\n", "line 2 is not code,layer,yes or code,layer,no: KERB,Roads,maybe"},
        {"code,layer,line\r\n,Roads,yes\r\n", "line 2 is not code,layer,yes or code,layer,no: ,Roads,yes"},
    };
    for (const auto& r : rows) {
        CodeTable table;
        std::string error;
        // The raw bytes label a failure, since several rows share the same expected message.
        EXPECT_FALSE(table.Parse(r.bytes, error)) << r.bytes;
        EXPECT_EQ(error, r.error);
        // A refused table holds no entries afterwards, so a half-read table is never used.
        EXPECT_TRUE(table.Empty());
    }
}

// Without lines the DXF is the classic export byte for byte; with them the
// polylines come after the points and before the tail, with layer names a
// DXF reader takes.
TEST(CodeLines, DxfExportWithAndWithoutLines) {
    // Four job lines in fixed columns: point name, code, then three numbers. The code A/B holds a
    // slash, which the expected DXF layer shows as A_B.
    std::vector<std::string> lines = {
        "K1       KERB.S   100.000     200.000     10.000      ",
        "K2       KERB     110.000     205.000     10.500      ",
        "B1       A/B.S    1           2           3           ",
        "B2       A/B.C    4           5           6           ",
    };
    // The result is dereferenced unchecked, so the test needs "dxf" to be a registered format.
    const InterchangeFormat& dxf = *FindInterchangeFormat("dxf");
    // drawsLines tells which formats take the lines option; dxf does and pts does not, matching
    // the CLI refusal tested below.
    EXPECT_TRUE(dxf.drawsLines);
    EXPECT_FALSE(FindInterchangeFormat("pts")->drawsLines);
    ExportSettings settings;
    // Default settings leave lines off, which gives the classic point-only export.
    std::string plain = ExportTextLines(dxf, settings, lines);
    // The window and tslink-cli export the job's bytes through JobExport.
    JobExport run(dxf, settings);
    std::string job, error;
    ASSERT_TRUE(run.Feed(JoinLinesCRLF(lines), job, error) && run.Finish(job, error)) << error;
    EXPECT_EQ(plain, job);
    settings.lines = true;
    std::string drawn = ExportTextLines(dxf, settings, lines);
    // Everything before kDxfTail is the points part, and the export with lines must begin with
    // exactly those bytes.
    std::string points = plain.substr(0, plain.size() - std::string(kDxfTail).size());
    ASSERT_EQ(drawn.compare(0, points.size(), points), 0);
    // Each line becomes POLYLINE, its VERTEX records and SEQEND, all on the line's layer. Group 70
    // on the polyline is 8 for the open KERB line and 9 for the closed A/B line, 8 being the 3D
    // polyline flag and 1 the closed flag; each vertex carries 70 = 32, a 3D polyline vertex. The
    // vertex X (group 10) is the job line's second number and Y (group 20) its first: K1 with
    // 100.000 then 200.000 gives 10 = 200.000 and 20 = 100.000. Numbers keep their text, so "1"
    // stays "1".
    EXPECT_EQ(drawn.substr(points.size()),
              "0\r\nPOLYLINE\r\n8\r\nKERB\r\n66\r\n1\r\n10\r\n0.0\r\n20\r\n0.0\r\n30\r\n0.0\r\n70\r\n8\r\n"
              "0\r\nVERTEX\r\n8\r\nKERB\r\n10\r\n200.000\r\n20\r\n100.000\r\n30\r\n10.000\r\n70\r\n32\r\n"
              "0\r\nVERTEX\r\n8\r\nKERB\r\n10\r\n205.000\r\n20\r\n110.000\r\n30\r\n10.500\r\n70\r\n32\r\n"
              "0\r\nSEQEND\r\n8\r\nKERB\r\n"
              "0\r\nPOLYLINE\r\n8\r\nA_B\r\n66\r\n1\r\n10\r\n0.0\r\n20\r\n0.0\r\n30\r\n0.0\r\n70\r\n9\r\n"
              "0\r\nVERTEX\r\n8\r\nA_B\r\n10\r\n2\r\n20\r\n1\r\n30\r\n3\r\n70\r\n32\r\n"
              "0\r\nVERTEX\r\n8\r\nA_B\r\n10\r\n5\r\n20\r\n4\r\n30\r\n6\r\n70\r\n32\r\n"
              "0\r\nSEQEND\r\n8\r\nA_B\r\n" +
                  std::string(kDxfTail));
}

// The options as tslink-cli takes them.
TEST(CodeLines, CliOptions) {
    // mkdtemp replaces the trailing XXXXXX in place, so tmpl holds the new directory's name once
    // the call succeeds.
    char tmpl[] = "/tmp/tslink_code_lines_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::string error;
    const std::string job = dir + "/j.BDT";
    // A job of one KERB.S point with no further KERB point, so a run with lines gives the
    // one-point notice checked in the last row.
    ASSERT_TRUE(WriteFileAtomic(job, "K1       KERB.S   1.000       2.000       3.000       \r\n", error));
    ASSERT_TRUE(WriteFileAtomic(dir + "/bad.csv", "code,layer,line\r\nKERB,,perhaps\r\n", error));
    // Exit status 2 marks an option misuse found before any file is read, 1 a code table that
    // cannot be read or parsed, and 0 a finished export; notices go to stderr even on success.
    const struct {
        std::string args;
        int status;
        const char* err;
    } rows[] = {
        {"-f pts --lines", 2, "--lines is for dxf and the GIS formats but gpx"},
        {"-f dxf --code-table '" + dir + "/bad.csv'", 2, "--code-table goes with --lines"},
        {"-f dxf --lines --code-table '" + dir + "/bad.csv'", 1, "bad.csv: line 2 is not code,layer,yes"},
        {"-f dxf --lines --code-table '" + dir + "/none.csv'", 1, "none.csv: No such file or directory"},
        {"-f dxf --lines", 0, "line of KERB with one point only, not drawn: K1"},
    };
    for (const auto& r : rows) {
        // Every path is wrapped in single quotes for the shell, and stderr is sent to a file so
        // the message can be searched; TSLINK_CLI_PATH names the built tool.
        std::string cmd = std::string("'") + TSLINK_CLI_PATH + "' export " + r.args + " '" + job + "' -o '" + dir +
                          "/out.DXF' 2>'" + dir + "/err'";
        int rc = std::system(cmd.c_str());
        std::string err;
        // The read result is not checked; if the file is missing, err stays empty and the find
        // below fails.
        ReadWholeFile(dir + "/err", err, error);
        // A process ended by a signal maps to -1, which matches no expected status.
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, r.status) << r.args << ": " << err;
        EXPECT_NE(err.find(r.err), std::string::npos) << r.args << ": " << err;
    }
    // The temporary directory is removed through the shell once all rows have run.
    std::system(("rm -rf '" + dir + "'").c_str());
}
