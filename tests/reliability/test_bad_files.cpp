// Damaged input files of every kind the program opens (job, measurement,
// .pts/CSV import, settings file), through the core readers and through
// tslink-cli under a time limit: no crash, no hang, and the behaviour the
// program gives for such a file (lines kept in their columns, the
// measurement file refused with its reason, a broken settings section
// replaced by the default format).
#include <random>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "interchange/Settings.h"
#include "rawconv/rawconv.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"
#include "rel_support.h"

using rel::ReadFile;
using rel::TempDir;
using rel::WriteFile;

namespace {

const std::string kBad = std::string(TSLINK_TEST_DATA) + "/bad/";
const std::string kGood = "P1       TREE     1234.567    -12.5       0.000       ";
constexpr std::size_t kMB = 1u << 20;
// Each tslink-cli run gets this long (the sanitizer build included).
constexpr int kRunLimitMs = 120000;

struct Input {
    std::string legend;
    std::string bytes;
};

Input Fixture(const std::string& name) {
    std::string bytes = ReadFile(kBad + name);
    EXPECT_FALSE(bytes.empty()) << "fixture missing: " << name;
    return {name, bytes};
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// Every line the job keeps must stand in its columns and read back as
// itself: a job saved, opened and saved again gives the same bytes.
void ExpectSoundJobLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 54u) << "line out of its columns: " << testing::PrintToString(line);
        EXPECT_FALSE(CoordLinePT(line).empty());
        EXPECT_FALSE(CoordLineN(line).empty());
        EXPECT_FALSE(CoordLineE(line).empty());
        EXPECT_EQ(RebuildCoordLines({line}), std::vector<std::string>{line});
    }
}

// ---------------------------------------------------------------------------
// Job files (*.BDT): opened by export, upload and update, line by line.

TEST(BadFiles, JobFilesKeepOnlyCompleteRowsInTheirColumns) {
    const struct {
        Input in;
        long keptRows; // -1: not fixed by the case, only checked for soundness
        int longLine;  // the line tslink-cli refuses for its length (over 64 KiB); 0: none
    } kCases[] = {
        {Fixture("junk.BDT"), -1, 0},
        // Rows 2, 4 and 5 have no PT or no N once NUL bytes are trimmed.
        {Fixture("nul_fields.BDT"), 3, 0},
        // Cut at column 5 or 20: no E; at 35, 41, 50 and whole: kept.
        {Fixture("torn_lines.BDT"), 4, 0},
        // Bytes past column 54 are not read; tabs trim like blanks; commas
        // are text.
        {Fixture("over_long.BDT"), 4, 0},
        {{"a coordinate line 1 MB long", kGood + std::string(kMB, 'X') + "\r\n" + kGood}, 2, 1},
        {{"1 MB of NUL bytes, no line end", std::string(kMB, '\0')}, 0, 1},
        {{"1 MB of lone CRs", std::string(kMB, '\r')}, 0, 0},
        {{"1 MB of random bytes", RandomBytes(kMB, 11)}, -1, 0},
        {{"20000 coordinate lines", Repeat(kGood + "\r\n", 20000)}, 20000, 0},
        {{"a line of exactly 64 KiB", kGood + std::string(65536 - kGood.size(), 'X') + "\r\n" + kGood}, 2, 0},
        {{"a second line one byte over 64 KiB", kGood + "\r\n" + kGood + std::string(65537 - kGood.size(), 'X')},
         2, 2},
    };
    TempDir dir;
    const std::string path = dir / "bad.BDT";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in.legend);
        const std::vector<std::string> rebuilt = RebuildCoordLines(SplitTextLines(c.in.bytes));
        if (c.keptRows >= 0) {
            EXPECT_EQ(static_cast<long>(rebuilt.size()), c.keptRows);
        }
        ExpectSoundJobLines(rebuilt);

        WriteFile(path, c.in.bytes);
        const std::string longLine =
            c.longLine ? "line " + std::to_string(c.longLine) + " is longer than 65536 bytes" : "";
        // A line over the limit stops the command by its number; nothing is
        // written.
        auto refusedForLength = [&](const char* command, const rel::ProcResult& r) {
            if (!c.longLine) return false;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("tslink-cli ") + command + ": " + path + ": " + longLine + "\n");
            EXPECT_EQ(r.out, "");
            return true;
        };
        // Records whose N, E or Z is not a number are left out of .pts,
        // one line on stderr each.
        rel::ProcResult r = rel::RunCli(dir.path, {"export", "--format", "pts", path}, kRunLimitMs);
        ASSERT_FALSE(r.timedOut) << "export did not end";
        if (!refusedForLength("export", r)) {
            EXPECT_EQ(r.status, 0) << r.err;
            std::vector<LeftOutRecord> leftOut;
            EXPECT_EQ(r.out, ExportTextLines(*FindInterchangeFormat("pts"), ExportSettings(), rebuilt, &leftOut));
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), static_cast<long>(leftOut.size())) << r.err;
        }

        // Update writes every complete row back.
        r = rel::RunCli(dir.path, {"update", path}, kRunLimitMs);
        ASSERT_FALSE(r.timedOut) << "update did not end";
        if (!refusedForLength("update", r)) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, JoinLinesCRLF(rebuilt));
        }

        // Upload reads the job before it opens the port: a job with nothing
        // to send, or with values the instrument cannot hold, is refused
        // with one message (exit 1); otherwise the missing port is reported
        // as a link failure (exit 3).
        std::vector<std::string> sent = SplitTextLines(c.in.bytes);
        if (sent.size() > static_cast<std::size_t>(kMaxRecordRows)) sent.resize(kMaxRecordRows);
        sent = RebuildCoordLines(sent);
        const bool refused = sent.empty() || !FindUnsendableLines(sent, 0).empty();
        r = rel::RunCli(dir.path, {"upload", "--port", dir / "no-such-port", path}, kRunLimitMs);
        ASSERT_FALSE(r.timedOut) << "upload did not end";
        EXPECT_EQ(r.status, refused || c.longLine ? 1 : 3) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
        if (c.longLine) {
            EXPECT_NE(r.err.find(path + ": " + longLine), std::string::npos) << r.err;
        }
    }
}

// ---------------------------------------------------------------------------
// Measurement files (*.TSM)

// Lines the listing has at least: one per record of a listed kind, two for
// UNIT (names may hold line breaks of their own, so there can be more).
std::size_t ListedLinesAtLeast(const std::string& bytes) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 42 <= bytes.size(); i += 42) {
        unsigned kind = static_cast<unsigned char>(bytes[i]);
        if (kind <= 6 || kind == 129 || kind == 130) n += 1;
        else if (kind == 131) n += 2;
    }
    return n;
}

std::string RandomRawFile(std::size_t records, unsigned seed) {
    std::string bytes = RandomBytes(records * 42, seed);
    bytes[0] = static_cast<char>(129);
    const unsigned char kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 64, 128, 129, 130, 131, 255};
    std::mt19937 rng(seed);
    for (std::size_t i = 1; i < records; ++i) bytes[i * 42] = static_cast<char>(kinds[rng() % sizeof kinds]);
    return bytes;
}

TEST(BadFiles, MeasurementFilesAreRefusedWithTheirReasonOrListed) {
    const char* kSize = "size not a multiple of 42";
    const char* kFirst = "first record is not INST";
    const struct {
        Input in;
        const char* refusal; // nullptr: accepted
    } kCases[] = {
        {Fixture("size85.TSM"), kSize},
        {Fixture("size41.TSM"), kSize},
        {Fixture("first_crd.TSM"), kFirst},
        {Fixture("random_kinds.TSM"), nullptr},
        {Fixture("unit_junk.TSM"), nullptr},
        {{"an empty file", ""}, nullptr},
        {{"one byte 0x81", "\x81"}, kSize},
        {{"1 MB and one byte", RandomRawFile(25000, 5) + "x"}, kSize},
        {{"25000 records of zeros", std::string(25000 * 42, '\0')}, kFirst},
        {{"25000 random records after an INST record", RandomRawFile(25000, 6)}, nullptr},
    };
    TempDir dir;
    const std::string path = dir / "bad.TSM";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in.legend);
        std::string reason;
        EXPECT_EQ(CheckRawFile(c.in.bytes, reason), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(reason, c.refusal);
        }
        std::string listing, polar;
        if (!c.refusal) {
            ResetRawDecodeState();
            listing = RawListingFileText(c.in.bytes);
            polar = RawExportFileText(c.in.bytes);
            ResetRawDecodeState();
            EXPECT_GE(SplitTextLines(listing).size(), ListedLinesAtLeast(c.in.bytes));
        }

        WriteFile(path, c.in.bytes);
        for (const char* command : {"list", "polar"}) {
            SCOPED_TRACE(command);
            rel::ProcResult r = rel::RunCli(dir.path, {command, path}, kRunLimitMs);
            ASSERT_FALSE(r.timedOut) << command << " did not end";
            if (c.refusal) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, std::string("tslink-cli ") + command + ": " + path + ": " + c.refusal + "\n");
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.out, std::string(command) == "list" ? listing : polar);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Import files (.pts and CSV)

TEST(BadFiles, ImportFilesGiveOneLineInItsColumnsPerLine) {
    // The converters take any line; tslink-cli refuses a line longer than
    // 64 KiB by its number before it fills the memory.
    const struct {
        Input in;
        const char* key;
        int longLine; // the line refused for its length; 0: none
    } kCases[] = {
        {Fixture("nul.csv"), "csv", 0},
        {Fixture("unbalanced.csv"), "csv", 0},
        {Fixture("junk.csv"), "csv", 0},
        {Fixture("nul.pts"), "pts", 0},
        {Fixture("commas.pts"), "pts", 0},
        {Fixture("junk.pts"), "pts", 0},
        {{"CSV: a quote never closed over 1 MB", "\"" + std::string(kMB, 'a') + "\r\nP2,1,2,3\r\n"}, "csv",
         1},
        {{"CSV: 1 MB of doubled quotes in a quoted item", "\"" + Repeat("\"\"", kMB / 2) + "\",1,2\r\n"},
         "csv", 1},
        {{"CSV: 1 MB of commas", std::string(kMB, ',')}, "csv", 1},
        {{"CSV: 1 MB of blanks then a point", std::string(kMB, ' ') + "P1,1,2,3"}, "csv", 1},
        {{"CSV: 1 MB of NUL bytes", std::string(kMB, '\0')}, "csv", 1},
        {{"CSV: 1 MB of random bytes", RandomBytes(kMB, 21)}, "csv", 0},
        {{"pts: a 1 MB point name after a point", "P0,1,2,3\r\n" + std::string(kMB, 'A') + ",1,2,3,C\r\n"},
         "pts", 2},
        {{"pts: 1 MB of commas", std::string(kMB, ',')}, "pts", 1},
        {{"pts: a 1 MB last field", "P1,1,2,3," + std::string(kMB, 'C')}, "pts", 1},
        {{"pts: 1 MB of blanks", std::string(kMB, ' ')}, "pts", 1},
        {{"pts: 1 MB of random bytes", RandomBytes(kMB, 22)}, "pts", 0},
        {{"pts: a line of exactly 64 KiB", "P1,1,2,3," + std::string(65536 - 9, 'C') + "\r\n"}, "pts",
         0},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in.legend);
        const std::vector<std::string> lines = SplitTextLines(c.in.bytes);
        const char* key = c.key;
        // The file as a whole, as the command line and the window read it
        // (a first CSV line of junk reads as a header: skipped and named, or
        // the file refused when it names no column; records that cannot go
        // into a job are refused and named). Every row is a line in its
        // columns; a .pts file gives one row a line.
        std::vector<std::string> notices;
        const std::vector<std::string> imported = ImportTextBytes(*FindInterchangeFormat(key), c.in.bytes, &notices);
        if (std::string(key) == "pts" && !c.longLine) {
            ASSERT_EQ(imported.size(), lines.size());
        }
        for (const std::string& line : imported) EXPECT_EQ(line.size(), 54u) << testing::PrintToString(line);
        const std::vector<std::string> fileJob = RebuildCoordLines(imported);
        ExpectSoundJobLines(fileJob);
        JobImport reader(*FindInterchangeFormat(key));
        std::string ignored;
        reader.Feed(c.in.bytes, ignored);
        reader.Finish(ignored);
        const std::string path = dir / (std::string(key) == "csv" ? "bad.csv" : "bad.pts");
        WriteFile(path, c.in.bytes);
        rel::ProcResult r = rel::RunCli(dir.path, {"import", "--format", key, path}, kRunLimitMs);
        ASSERT_FALSE(r.timedOut) << "import did not end";
        if (c.longLine) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "tslink-cli import: " + path + ": line " + std::to_string(c.longLine) +
                                 " is longer than 65536 bytes\n");
            EXPECT_EQ(r.out, "");
            continue;
        }
        if (reader.Refusal() != CsvFileRefusal::None) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(reader.RefusalText()), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'),
                  static_cast<long>(notices.size() + reader.Refused().size()))
            << r.err;
        EXPECT_EQ(r.out, JoinLinesCRLF(fileJob));
    }
}

// ---------------------------------------------------------------------------
// The settings file (Commpara)

TEST(BadFiles, SettingsFilesFallBackToTheDefaultFormatAndPortSettings) {
    const std::string valid = "[UserDefFormat1]\r\nDefName=Mine\r\nDefFileExt=txt\r\nDefOrderWord=210341\r\n";
    const struct {
        Input in;
        bool validFormat;      // a user format is read (else the default is used)
        const char* extension; // the extension read, when valid
        int longLine;          // the line over the length limit, which makes the file unreadable; 0: none
    } kCases[] = {
        {Fixture("junk.Commpara"), false, "", 0},
        {Fixture("broken.Commpara"), false, "", 0},
        {Fixture("ext_path.Commpara"), true, "", 0},
        {{"a 1 MB line of junk before a valid section", RandomBytes(kMB, 31) + "\r\n" + valid}, true, "txt", 0},
        {{"a 1 MB title", "[UserDefFormat1]\r\nDefName=" + std::string(kMB, 'T') +
                              "\r\nDefFileExt=txt\r\nDefOrderWord=210341\r\n"},
         true, "txt", 2},
        // An extension is cut to its first three characters.
        {{"a 1 MB extension", "[UserDefFormat1]\r\nDefName=N\r\nDefFileExt=" + std::string(kMB, 'e') +
                                  "\r\nDefOrderWord=210341\r\n"},
         true, "eee", 3},
        {{"a 1 MB order word", "[UserDefFormat1]\r\nDefName=N\r\nDefFileExt=txt\r\nDefOrderWord=" +
                                   std::string(kMB, '1') + "\r\n"},
         false, "", 4},
        {{"a 1 MB section head", "[" + std::string(kMB, 'U') + "]\r\n" + valid}, true, "txt", 1},
        {{"port values far out of range",
          "[ComPort1]\r\nPort=" + std::string(kMB, 'p') +
              "\r\nBaudRate=Custom\r\nCustomBaudRate=99999999999999999999999\r\nStopBits=-1\r\n"
              "DataBits=99999999999999999999\r\nParity=\x01\r\nFlowControl=\r\n"},
         false, "", 2},
        {{"port values negative", "[comport1]\r\nbaudrate=custom\r\ncustombaudrate=-2147483649\r\n"
                                  "databits=-99999999999999999999\r\n"},
         false, "", 0},
    };
    TempDir dir;
    const std::string job = dir / "job.BDT";
    const std::vector<std::string> jobLines = {kGood, "P2                1.000       2.000       3.000       "};
    WriteFile(job, JoinLinesCRLF(jobLines));
    const std::string settings = dir / "Commpara";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in.legend);
        USER_DEF_FORMAT fmt = DefaultUserDefFormat();
        const bool valid = ParseUserDefFormat(c.in.bytes, fmt);
        EXPECT_EQ(valid, c.validFormat);
        if (valid) {
            EXPECT_EQ(fmt.DefFileExt, c.extension);
        }
        if (!valid) fmt = DefaultUserDefFormat();

        PortSettings port;
        ReadPortSection(c.in.bytes, port);
        EXPECT_GE(static_cast<int>(port.baudRate), static_cast<int>(BaudRate::Custom));
        EXPECT_LE(static_cast<int>(port.baudRate), static_cast<int>(BaudRate::Br256000));
        EXPECT_GE(port.dataBits, 5);
        EXPECT_LE(port.dataBits, 8);

        WriteFile(settings, c.in.bytes);
        rel::ProcResult r =
            rel::RunCli(dir.path, {"export", "--format", "user", "--settings", settings, job}, kRunLimitMs);
        ASSERT_FALSE(r.timedOut) << "export did not end";
        PortSettings mine;
        mine.port = "ttyUSB1";
        mine.baudRate = BaudRate::Br4800;
        std::string error;
        if (c.longLine) {
            // A line no setting needs is refused, naming it; nothing is
            // written and the file is left for the user to mend.
            const std::string reason = "line " + std::to_string(c.longLine) + " is longer than 65536 bytes";
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "tslink-cli export: " + settings + ": " + reason + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(StorePortSettings(settings, mine, error));
            EXPECT_EQ(error, reason);
            EXPECT_EQ(ReadFile(settings), c.in.bytes);
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        ExportSettings user;
        user.userFormat = fmt;
        EXPECT_EQ(r.out, ExportTextLines(*FindInterchangeFormat("user"), user, jobLines));

        // The port section can be stored into any such file and read back.
        ASSERT_TRUE(StorePortSettings(settings, mine, error)) << error;
        PortSettings back;
        ASSERT_TRUE(LoadPortSettings(settings, back, error)) << error;
        EXPECT_EQ(back, mine);
    }
}

// ---------------------------------------------------------------------------
// A folder where a file is expected (a folder named like a job or
// measurement file, or a slip on the command line): every reader must
// refuse it with the system's reason, not end the program.

TEST(BadFiles, AFolderInPlaceOfAFileIsRefusedWithItsReason) {
    TempDir dir;
    const std::string folder = dir / "folder.TSM";
    std::filesystem::create_directory(folder);

    std::string bytes, error;
    bool read = true;
    EXPECT_NO_THROW(read = ReadWholeFile(folder, bytes, error));
    EXPECT_FALSE(read);
    EXPECT_EQ(error, std::strerror(EISDIR));

    USER_DEF_FORMAT fmt = DefaultUserDefFormat();
    error.clear();
    EXPECT_NO_THROW(EXPECT_FALSE(LoadUserDefFormat(folder, fmt, error)));
    EXPECT_FALSE(error.empty());
    PortSettings port;
    error.clear();
    EXPECT_NO_THROW(EXPECT_FALSE(LoadPortSettings(folder, port, error)));
    EXPECT_FALSE(error.empty());

    const std::vector<std::vector<std::string>> kRuns = {
        {"list", folder},
        {"polar", folder},
        {"export", "--format", "pts", folder},
        {"import", "--format", "csv", folder},
        {"upload", "--port", dir / "no-such-port", folder},
        {"export", "--format", "user", "--settings", folder, std::string(TSLINK_TEST_DATA) + "/interchange/job.BDT"},
    };
    for (const auto& args : kRuns) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        rel::ProcResult r = rel::RunCli(dir.path, args, kRunLimitMs);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(folder), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
