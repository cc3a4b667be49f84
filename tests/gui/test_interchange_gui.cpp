// Import, Export and Define Export Format driven through the main window
// with a scripted prompter, and the define-export-format dialog itself.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "interchange/FormatRegistry.h"
#include "interchange/Settings.h"
#include "interchange/qt/AppSettings.h"
#include "interchange/qt/Unit4.h"
#include "rawconv/rawconv.h"
#include "records/FileIO.h"
#include "records/JobText.h"

namespace {

// Gives each test its own folder under /tmp and points the app's settings path at a file named
// Commpara inside it. Tests that write that file therefore steer the user export format, and tests
// that never write it start with no settings file. The destructor clears the path and then deletes
// the whole folder.
class Scratch {
public:
    Scratch() {
        // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/tslink_ixgui_XXXXXX";
        path_ = ::mkdtemp(tmpl);
        // TForm1 and TForm4 are handed dir.file("Commpara") or read it through this setting.
        // Writing that path before a form is built is how a test defines a user format, such as
        // DefOrderWord=402131.
        SetAppSettingsPath(file("Commpara"));
    }
    ~Scratch() {
        SetAppSettingsPath("");
        // The folder name comes from mkdtemp and the fixed template, so the single quotes are
        // enough to keep the shell command to that one path.
        std::system(("rm -rf '" + path_ + "'").c_str());
    }
    // Joins with a plain "/" and does no normalisation. qfile gives the same path as a QString, in
    // the form the prompter and the form's messages are compared against.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    QString qfile(const std::string& name) const { return QString::fromStdString(file(name)); }

private:
    std::string path_;
};

// Uses EXPECT, not ASSERT, so an unreadable file records a failure and the test goes on comparing
// whatever ReadWholeFile left in bytes.
std::string Read(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << path << ": " << error;
    return bytes;
}

// ASSERT_TRUE in a void helper returns only from this helper. A failed write is recorded, but the
// calling test keeps running.
void Write(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
}

// Used for export outputs as well as for the settings file, because it only asks whether a path
// exists.
bool Exists(const std::string& path) { return SettingsFileExists(path); }

// Rows in the table's column order PT, N, E, Z, CODE.
void FillRows(TForm1& form, const std::vector<std::vector<std::string>>& rows) {
    // Record r goes to table row r + 1, with column c in PT, N, E, Z, CODE order. Each inner
    // vector must hold at least five strings, since indexes 0 to 4 are read unchecked.
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 5; ++c) form.SetCell(c, static_cast<int>(r) + 1, rows[r][static_cast<size_t>(c)]);
}

// Five table rows, of which RebuiltLines keeps three: P1, P2 and LONGNAME9. The empty row and the
// row without N give no line. Export tests also show that the user format cuts LONGNAME9 to
// LONGNAME and writes P2's empty Z as 0.000.
const std::vector<std::vector<std::string>> kRows = {
    {"P1", "1234.567", "-12.5", "0.000", "TREE"},
    {"P2", "100", "200", "", ""},
    {"", "", "", "", ""},  // gap: closed by the rebuild, takes no number
    {"LONGNAME9", "5000.1", "6000.2", "10.55", "A\"B"},
    {"X", "", "5", "1", ""},  // no N: not a record
};

// What the rebuilt table holds, as coordinate lines.
std::vector<std::string> RebuiltLines() {
    // Builds the lines a rebuild of kRows should give, one RecordView per row, with f[0..4] in the
    // table's column order. A row counts only when AppendRebuiltLine returns true. The result is
    // compared with form.Doc().Lines() after Export or a cancelled Export.
    std::vector<std::string> lines;
    for (const auto& r : kRows) {
        RecordView row;
        for (int k = 0; k < 5; ++k) row.f[k] = r[static_cast<std::size_t>(k)];
        std::string line;
        if (AppendRebuiltLine(line, row)) lines.push_back(line);
    }
    return lines;
}

// True when any one message has exactly this caption and a text starting with textStart. It is
// used where the full text carries a path or system error the test does not fix, or where the
// message's position is not certain.
bool SawMessage(const ScriptedPrompter& p, const QString& caption, const QString& textStart) {
    for (const auto& m : p.messages)
        if (m.caption == caption && m.text.startsWith(textStart)) return true;
    return false;
}

} // namespace

// One fresh form per file type exports kRows. The bytes written must equal what ExportTextLines
// makes of the rebuilt lines for that format's key, so this checks which format each filter index
// reaches, not the formatting itself.
TEST(ExportCommand, WritesEachFormatOfTheRebuiltTable) {
    Scratch dir;
    const std::vector<std::string> lines = RebuiltLines();
    ASSERT_EQ(lines.size(), 3u);
    // No Commpara is written in this test, so a default-constructed ExportSettings is what the
    // form should also be using.
    const ExportSettings settings; // the user format: the default
    const struct {
        int filterIndex;
        const char* key;
        const char* name;
    } cases[] = {{1, "pts", "out.pts"}, {2, "csv", "out.CSV"}, {3, "dxf", "out.DXF"}, {4, "user", "out.dat"}};
    for (const auto& c : cases) {
        ScriptedPrompter prompter;
        ScopedPrompter scope(&prompter);
        TForm1 form;
        form.StartUp({}, false);
        FillRows(form, kRows);
        // Marking the filled table as saved lets the Modified check at the end show that Export,
        // and the rebuild of the lines it does, does not count as an edit.
        form.History().SetSavedPoint();  // as saved
        prompter.ChooseFile(dir.qfile(c.name), c.filterIndex);
        form.MenuJobExportClick();
        ASSERT_EQ(prompter.saveRequests.size(), 1u);
        EXPECT_EQ(prompter.saveRequests[0].title, QStringLiteral("Export"));
        EXPECT_EQ(prompter.saveRequests[0].filter,
                  QStringLiteral("Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
                                 "AutoCAD DXF File(*.DXF)|*.DXF|Format defined by user(User's)|*.dat|"
                                 "CSV File with header PT,CODE,N,E,Z(*.csv)|*.csv"))
            << "without the GIS module its formats are not offered";
        // The default extension is the first type's pattern whichever type is then chosen.
        EXPECT_EQ(prompter.saveRequests[0].defaultExt, QStringLiteral("*.pts"));
        EXPECT_EQ(Read(dir.file(c.name)), ExportTextLines(*FindInterchangeFormat(c.key), settings, lines)) << c.name;
        EXPECT_TRUE(prompter.messages.empty()) << c.name;
        EXPECT_EQ(form.Doc().Lines(), lines);
        EXPECT_FALSE(form.Modified());
    }
}

// The settings file alone defines the user format. DefOrderWord=402131 lists the field indexes 4,
// 0, 2, 1, 3 (CODE, PT, E, N, Z) followed by 1, which turns on the sequence number. The dialog
// test that sets the same combo boxes and check box produces exactly this word.
TEST(ExportCommand, UserFormatFromSettingsFile) {
    Scratch dir;
    Write(dir.file("Commpara"),
          "[UserDefFormat1]\r\nDefName=Mine\r\nDefFileExt=\r\nDefOrderWord=402131\r\n");
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    FillRows(form, kRows);
    prompter.ChooseFile(dir.qfile("out.txt"), 4);
    form.MenuJobExportClick();
    ASSERT_EQ(prompter.saveRequests.size(), 1u);
    // The filter entry takes its title from DefName. Because DefFileExt is empty, the pattern is
    // *.* and the default extension is empty.
    EXPECT_TRUE(prompter.saveRequests[0].filter.contains(QStringLiteral("|Mine(User's)|*.*|")));
    EXPECT_EQ(prompter.saveRequests[0].defaultExt, QString());
    // Sequence numbers follow the rebuilt lines: the gap row takes none.
    EXPECT_EQ(Read(dir.file("out.txt")),
              "1,TREE,P1,-12.5,1234.567,0.000\r\n2,,P2,200,100,0.000\r\n3,A\"B,LONGNAME,6000.2,5000.1,10.55\r\n");
}

// A record whose N, E or Z is not a number is left out of the numeric
// formats and named in a warning once the file is written; csv keeps it.
TEST(ExportCommand, NumericFormatsLeaveOutAndNameRecordsThatAreNoNumbers) {
    Scratch dir;
    const std::vector<std::vector<std::string>> rows = {
        {"P1", "100.5", "200.25", "3", "TREE"},
        {"P2", "12,5", "7", "1e", ""},
        {"P3", "1", "2", "3", "A,B"},
    };
    const std::string warning =
        "1 record was left out of the export:\nline 2 (P2): N \"12,5\" is not a number; Z \"1e\" is not a number";
    const struct {
        int filterIndex;
        const char* name;
        std::string bytes;
        bool warned;
    } cases[] = {
        {5, "out.csv", "PT,CODE,N,E,Z\r\nP1,TREE,100.5,200.25,3\r\nP3,\"A,B\",1,2,3\r\n", true},
        {1, "out.pts", "P1,200.25,100.5,3,TREE\r\nP3,2,1,3,A,B\r\n", true},
        {2, "out.CSV", "\"P1\",\"100.5\",\"200.25\",\"3\",\"TREE\"\r\n\"P2\",\"12,5\",\"7\",\"1e\"\r\n"
                      "\"P3\",\"1\",\"2\",\"3\",\"A,B\"\r\n",
         false},
    };
    for (const auto& c : cases) {
        ScriptedPrompter prompter;
        ScopedPrompter scope(&prompter);
        TForm1 form;
        form.StartUp({}, false);
        FillRows(form, rows);
        prompter.ChooseFile(dir.qfile(c.name), c.filterIndex);
        // Queues the Ok that closes the warning box shown after the file is written in the two
        // numeric cases.
        prompter.Answer(PromptAnswer::Ok);
        form.MenuJobExportClick();
        EXPECT_EQ(Read(dir.file(c.name)), c.bytes) << c.name;
        if (c.warned) {
            ASSERT_EQ(prompter.messages.size(), 1u) << c.name;
            EXPECT_EQ(prompter.messages[0].caption, QStringLiteral("Export"));
            EXPECT_EQ(prompter.messages[0].text, QString::fromStdString(warning));
            EXPECT_EQ(prompter.messages[0].icon, PromptIcon::Warning);
        } else {
            EXPECT_TRUE(prompter.messages.empty()) << c.name;
        }
        EXPECT_EQ(prompter.unexpected, 0) << c.name;
    }
}

// Cancelling the save dialog writes no file and shows no message, but the table's lines have
// already been rebuilt, exactly as RebuiltLines predicts.
TEST(ExportCommand, CancelWritesNothingButRebuildsTheLines) {
    Scratch dir;
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    FillRows(form, kRows);
    prompter.CancelFile();
    form.MenuJobExportClick();
    EXPECT_EQ(form.Doc().Lines(), RebuiltLines());
    EXPECT_TRUE(prompter.messages.empty());
    // Neither Export nor its cancelled dialog creates the settings file.
    EXPECT_FALSE(Exists(dir.file("Commpara")));
}

TEST(ExportCommand, FailedWriteIsReportedAndOldFileStays) {
    Scratch dir;
    Write(dir.file("out.pts"), "old\r\n");
    // Static, so the table handed to SetFileWriteOps stays valid for as long as it is installed.
    static FileWriteOps failing;
    // Starts from the current operations so that only write fails, with ENOSPC. Opening and the
    // other steps stay as they are.
    failing = CurrentFileWriteOps();
    failing.write = [](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    FillRows(form, kRows);
    prompter.ChooseFile(dir.qfile("out.pts"), 1);
    // Installed only around the export. The setup Write above has already run with the normal
    // operations.
    SetFileWriteOps(&failing);
    form.MenuJobExportClick();
    SetFileWriteOps(nullptr);
    EXPECT_TRUE(SawMessage(prompter, QStringLiteral("tslink"), QStringLiteral("Cannot create file ") + dir.qfile("out.pts")));
    // The failed export leaves the earlier file byte for byte.
    EXPECT_EQ(Read(dir.file("out.pts")), "old\r\n");

    // A folder that does not exist: reported, nothing created.
    ScriptedPrompter second;
    // From here on the form reports to the second prompter, so SawMessage looks only at the
    // messages of the export into the missing folder.
    ScopedPrompter scope2(&second);
    second.ChooseFile(dir.qfile("none/out.pts"), 1);
    form.MenuJobExportClick();
    EXPECT_TRUE(SawMessage(second, QStringLiteral("tslink"), QStringLiteral("Cannot create file ")));
}

// With a raw stream loaded and these two modes set, Export offers a single polar type, so index 1
// picks it. The file must equal ExportRawRecords' lines joined with CRLF.
TEST(ExportCommand, MeasurementDocumentExportsPolarLines) {
    Scratch dir;
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    form.Doc().SetRawStream(Read(std::string(TSLINK_TEST_DATA) + "/raw_sample.TSM"));
    form.Doc().SetRawMode(1);
    form.Doc().SetCoordMode(0);
    prompter.ChooseFile(dir.qfile("polar.dat"), 1);
    form.MenuJobExportClick();
    ASSERT_EQ(prompter.saveRequests.size(), 1u);
    EXPECT_EQ(prompter.saveRequests[0].filter, QStringLiteral("Polar Format Dat(*.dat)|*.dat"));
    EXPECT_EQ(prompter.saveRequests[0].defaultExt, QStringLiteral("*.dat"));
    std::vector<std::string> lines;
    ExportRawRecords(form.Doc().RawStream(), lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Read(dir.file("polar.dat")), JoinLinesCRLF(lines));
    EXPECT_TRUE(prompter.messages.empty());
}

// An export over the file the open job came from (by its name, a symbolic
// link or a hard link) would replace the job with the export: refused with
// a message, the file keeps its bytes. Another name still exports.
TEST(ExportCommand, TheOpenJobsOwnFileIsRefused) {
    Scratch dir;
    const std::string job = "P1       TREE     1234.567    -12.5       0.000       \r\n";
    const std::string raw = Read(std::string(TSLINK_TEST_DATA) + "/raw_sample.TSM");
    Write(dir.file("job.BDT"), job);
    Write(dir.file("raw.TSM"), raw);
    // The link target is relative, so it resolves against the scratch folder where the link itself
    // lives.
    ASSERT_EQ(::symlink("job.BDT", dir.file("job-link.pts").c_str()), 0);
    // A hard link is the same file under a second name. The refusal has to recognise the file
    // itself and not only the path that was typed.
    ASSERT_EQ(::link(dir.file("raw.TSM").c_str(), dir.file("raw-hard.dat").c_str()), 0);
    const struct {
        const char* open;   // the job opened
        const char* target; // the export chosen in the dialog
        int filterIndex;
    } kCases[] = {
        {"job.BDT", "job.BDT", 1},
        {"job.BDT", "job-link.pts", 1},
        {"raw.TSM", "raw.TSM", 1},
        {"raw.TSM", "raw-hard.dat", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.target);
        ScriptedPrompter prompter;
        ScopedPrompter scope(&prompter);
        TForm1 form;
        form.StartUp({}, false);
        prompter.ChooseFile(dir.qfile(c.open));
        form.MenuJobOpenClick();
        prompter.ChooseFile(dir.qfile(c.target), c.filterIndex);
        form.MenuJobExportClick();
        ASSERT_EQ(prompter.messages.size(), 1u);
        // The message names the chosen path twice: first as the file that cannot be created, then
        // as the input file.
        EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("Cannot create file ") + dir.qfile(c.target) +
                                                          QStringLiteral(". ") + dir.qfile(c.target) +
                                                          QStringLiteral(" is the input file ")))
            << prompter.messages[0].text.toStdString();
        // Both source files are checked in every case, not only the one opened.
        EXPECT_EQ(Read(dir.file("job.BDT")), job);
        EXPECT_EQ(Read(dir.file("raw.TSM")), raw);

        // A name that is not the job's file still exports. The message count staying at 1 shows
        // this export added no message.
        prompter.ChooseFile(dir.qfile("other.out"), c.filterIndex);
        form.MenuJobExportClick();
        EXPECT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(Exists(dir.file("other.out")));
    }
}

// The file has 20000 lines: "P,1", an empty line, and Q2 to Q19999. Row k holds line k, so row
// 15999 holds Q15998, and 20000 - 15999 = 4001 are reported as left out.
TEST(ImportCommand, CsvFileCutTo15999Lines) {
    Scratch dir;
    std::string csv = "\"P,1\",100.5,200.25,12.0,TREE\r\n\r\n";
    for (int i = 2; i < 20000; ++i) csv += "Q" + std::to_string(i) + ",1,2,3\r\n";
    Write(dir.file("many.CSV"), csv);
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    // Clearing the untitled flag first lets the check below show that Import is what sets it.
    form.Doc().SetUntitled(0);
    prompter.ChooseFile(dir.qfile("many.CSV"), 2);
    form.MenuJobImportClick();
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Import"));
    EXPECT_EQ(prompter.openRequests[0].filter,
              QStringLiteral("Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
                             "Leica GSI-8/GSI-16 field file(*.gsi)|*.gsi|Sokkia SDR33/SDR2x field file(*.sdr)|*.sdr|Carlson RW5 field file(*.rw5)|*.rw5|"
                             "Nikon RAW V2.00 field file(*.raw)|*.raw|"
                             "CSV File, columns chosen(*.CSV)|*.CSV"));
    EXPECT_EQ(prompter.openRequests[0].defaultExt, QStringLiteral("*.pts"));
    EXPECT_EQ(form.Doc().Lines().size(), 15999u);
    EXPECT_EQ(form.StatusPanelText(1), QStringLiteral("Total:15999"));
    // The quoted first field keeps its comma, and the CSV type reads N before E.
    EXPECT_EQ(form.Cell(0, 1), "P,1");
    EXPECT_EQ(form.Cell(1, 1), "100.5");
    EXPECT_EQ(form.Cell(2, 1), "200.25");
    EXPECT_EQ(form.Cell(4, 1), "TREE");
    EXPECT_EQ(form.Cell(0, 2), "");        // the empty line counts but is no record
    // The empty line takes a row with no PT, yet its N cell shows 0.000.
    EXPECT_EQ(form.Cell(1, 2), "0.000");
    EXPECT_EQ(form.Cell(0, 15999), "Q15998");
    EXPECT_EQ(form.Row(), 1);
    EXPECT_EQ(form.Col(), 0);
    EXPECT_EQ(form.Doc().Untitled(), 1);
    EXPECT_TRUE(form.Modified());
    // What the table cannot hold is counted and told.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].caption, QStringLiteral("Import"));
    EXPECT_EQ(prompter.messages[0].icon, PromptIcon::Warning);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("the table holds 15999 rows: the first 15999 of 20000 records are imported, "
                             "4001 are left out"));
}

// The imported job is untitled and shows so, whatever job was there before;
// Save As proposes the folder the data came from; Undo puts back the job
// and its caption.
TEST(ImportCommand, TheImportedJobIsUntitledAndSavesBesideItsData) {
    // The job is opened from dir and the data imported from other. The export goes back into dir,
    // so the folder later proposed for Save has to come from the import and not from the last
    // dialog used.
    Scratch dir;
    Scratch other;
    Write(dir.file("site.BDT"), "P0       X        1.000       2.000       3.000       \r\n");
    Write(other.file("a.pts"), "P1,100.5,200.25,12.0,TREE\r\n");
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    prompter.ChooseFile(dir.qfile("site.BDT"));
    form.MenuJobOpenClick();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("site.BDT--TS Coord. data file"));
    prompter.ChooseFile(other.qfile("a.pts"), 1);
    form.MenuJobImportClick();
    EXPECT_EQ(form.Doc().Untitled(), 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Job2--TS Coord. data file"));
    // An export elsewhere in between moves the last folder used, not the
    // job's.
    prompter.ChooseFile(dir.qfile("copy.pts"), 1);
    form.MenuJobExportClick();
    ASSERT_TRUE(Exists(dir.file("copy.pts")));
    // Cancelling the Save dialog keeps its request on record (the second, after Export's) without
    // writing a file.
    prompter.CancelFile();
    form.MenuJobSaveClick();
    ASSERT_EQ(prompter.saveRequests.size(), 2u);
    EXPECT_EQ(QDir(prompter.saveRequests[1].initialDir).absolutePath(),
              QFileInfo(other.qfile("a.pts")).absolutePath());
    EXPECT_EQ(prompter.saveRequests[1].fileName, QStringLiteral("Job2"));
    // One Undo after the import brings back both the old caption and the old table.
    form.MenuUndoClick();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("site.BDT--TS Coord. data file"));
    EXPECT_EQ(form.Cell(0, 1), "P0");
}

// The window's Import tells what tslink-cli import tells, in the same words,
// and saves the same bytes the CLI writes.
TEST(ImportCommand, TellsAndWritesWhatTheCliDoes) {
    // The header line makes the window show an information message, which is compared word for
    // word with what the CLI prints on stderr after "tslink-cli import: ".
    Scratch dir;
    const std::string csv = "Point,Northing,Easting,Height,Code\r\nP1,100.5,200.25,12.0,TREE\r\nP2,1,2,3,\r\n";
    Write(dir.file("survey.CSV"), csv);
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    prompter.ChooseFile(dir.qfile("survey.CSV"), 2);
    form.MenuJobImportClick();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].caption, QStringLiteral("Import"));
    EXPECT_EQ(prompter.messages[0].icon, PromptIcon::Information);
    prompter.ChooseFile(dir.qfile("window.BDT"));
    form.MenuJobSaveAsClick();

    QProcess cli;
    // The CLI is given the same file with -f csv and writes cli.BDT. The window's Save As output
    // must match it byte for byte.
    cli.start(QStringLiteral(TSLINK_CLI_PATH), {QStringLiteral("import"), QStringLiteral("-f"), QStringLiteral("csv"),
                                                dir.qfile("survey.CSV"), QStringLiteral("-o"), dir.qfile("cli.BDT")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0);
    // stderr is read as Latin-1, so this comparison holds only while the message stays within that
    // character set.
    const QString said = QString::fromLatin1(cli.readAllStandardError());
    EXPECT_EQ(said, QStringLiteral("tslink-cli import: ") + prompter.messages[0].text + QStringLiteral("\n"));
    EXPECT_TRUE(prompter.messages[0].text.startsWith(QStringLiteral("line 1 is a header, skipped")));
    EXPECT_EQ(Read(dir.file("window.BDT")), Read(dir.file("cli.BDT")));
}

// The pts type reads PT, E, N, Z, CODE. From "P1,100.5,200.25" the table's N column therefore gets
// 200.25 and E gets 100.5. The bare "P2" still makes a record, with N shown as "0".
TEST(ImportCommand, PtsFileAndCancelPaths) {
    Scratch dir;
    Write(dir.file("a.pts"), "P1,100.5,200.25,12.0,TREE\r\nP2\r\n");
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    prompter.ChooseFile(dir.qfile("a.pts"), 1);
    form.MenuJobImportClick();
    EXPECT_EQ(form.Cell(0, 1), "P1");
    EXPECT_EQ(form.Cell(1, 1), "200.25");
    EXPECT_EQ(form.Cell(2, 1), "100.5");
    EXPECT_EQ(form.Cell(1, 2), "0");
    EXPECT_EQ(form.StatusPanelText(1), QStringLiteral("Total:2"));

    // The imported job is changed: a second import asks first, and Cancel
    // there keeps everything.
    prompter.Answer(PromptAnswer::Cancel);
    form.MenuJobImportClick();
    EXPECT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(form.Cell(0, 1), "P1");

    // No to the question, then Cancel in the file dialog: nothing changes.
    prompter.Answer(PromptAnswer::No);
    prompter.CancelFile();
    form.MenuJobImportClick();
    EXPECT_EQ(form.Cell(0, 1), "P1");
    EXPECT_TRUE(form.Modified());
}

TEST(ImportCommand, UnreadableFileShowsImportingError) {
    Scratch dir;
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    FillRows(form, kRows);
    // Marking the table as saved means Import asks no question first, so the two messages checked
    // below are the import's own.
    form.History().SetSavedPoint();  // as saved
    // Set to 0 so the final check shows that a failed import does not mark the job untitled,
    // although it has cleared the table.
    form.Doc().SetUntitled(0);
    prompter.ChooseFile(dir.qfile("missing.pts"), 1);
    form.MenuJobImportClick();
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0].caption, QStringLiteral("Warnning"));
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Importing Error！"));
    EXPECT_EQ(prompter.messages[0].icon, PromptIcon::Warning);
    EXPECT_TRUE(prompter.messages[1].text.startsWith(QStringLiteral("Cannot open file ") + dir.qfile("missing.pts")));
    EXPECT_EQ(form.Cell(0, 1), "");  // the table stays cleared
    EXPECT_EQ(form.Doc().Untitled(), 0);
}

// ---------------------------------------------------------------------------
// The define-export-format dialog.

TEST(DefineFormatDialog, ControlsAndDefaultsWithoutSettingsFile) {
    // With no settings file, the dialog shows the defaults: each combo box k has the five names Pt
    // to Code, selects index k and carries Tag k. OK then writes a fresh section whose
    // DefOrderWord 012340 is the indexes 0 to 4 followed by 0 for the unchecked sequence box.
    Scratch dir;
    TForm4 dialog(nullptr, dir.file("Commpara"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Define export format"));
    EXPECT_EQ(dialog.GroupBox1->title(), QStringLiteral("Define fomat"));
    const QComboBox* lists[5] = {dialog.ComboBox1, dialog.ComboBox2, dialog.ComboBox3, dialog.ComboBox4,
                                 dialog.ComboBox5};
    const QLabel* labels[5] = {dialog.Label1, dialog.Label2, dialog.Label3, dialog.Label4, dialog.Label5};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(labels[k]->text(), QStringLiteral("Field%1").arg(k + 1));
        ASSERT_EQ(lists[k]->count(), 5);
        EXPECT_EQ(lists[k]->itemText(0), QStringLiteral("Pt"));
        EXPECT_EQ(lists[k]->itemText(4), QStringLiteral("Code"));
        EXPECT_FALSE(lists[k]->isEditable());
        EXPECT_EQ(lists[k]->property("Tag").toInt(), k);
        EXPECT_EQ(lists[k]->currentIndex(), k);
    }
    EXPECT_EQ(dialog.Label6->text(), QStringLiteral("Format title"));
    EXPECT_EQ(dialog.Label7->text(), QStringLiteral("File extension"));
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("Format defined by user"));
    EXPECT_EQ(dialog.Edit1->maxLength(), 30);
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("dat"));
    EXPECT_EQ(dialog.Edit2->maxLength(), 3);
    EXPECT_EQ(dialog.CheckBox1->text(), QStringLiteral("Add sequence number"));
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    EXPECT_EQ(dialog.LoadError, "");

    // BitBtn1 accepts the dialog and writes the file; BitBtn2 rejects it.
    dialog.BitBtn1->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Even a newly created file begins with the blank line that comes before the section.
    EXPECT_EQ(Read(dir.file("Commpara")),
              "\r\n[UserDefFormat1]\r\nDefName=Format defined by user\r\nDefFileExt=dat\r\nDefOrderWord=012340\r\n");
}

TEST(DefineFormatDialog, OkSavesChoicesAndReopenShowsThem) {
    Scratch dir;
    // The existing ComPort1 section has to survive: the user section is appended after it,
    // following a blank line.
    Write(dir.file("Commpara"), "[ComPort1]\r\nPort=ttyUSB0\r\n");
    {
        // The braces destroy the dialog before it is reopened. The file is already written by the
        // click.
        TForm4 dialog(nullptr, dir.file("Commpara"));
        dialog.ComboBox1->setCurrentIndex(4);
        dialog.ComboBox2->setCurrentIndex(0);
        dialog.ComboBox3->setCurrentIndex(2);
        dialog.ComboBox4->setCurrentIndex(1);
        dialog.ComboBox5->setCurrentIndex(3);
        dialog.CheckBox1->setChecked(true);
        // Trailing blanks are written as typed, and the reopened dialog shows them trimmed.
        dialog.Edit1->setText(QStringLiteral("Code first  "));
        dialog.Edit2->setText(QStringLiteral("txt"));
        dialog.BitBtn1->click();
    }
    EXPECT_EQ(Read(dir.file("Commpara")),
              "[ComPort1]\r\nPort=ttyUSB0\r\n\r\n[UserDefFormat1]\r\nDefName=Code first  \r\nDefFileExt=txt\r\n"
              "DefOrderWord=402131\r\n");
    TForm4 again(nullptr, dir.file("Commpara"));
    EXPECT_EQ(again.Edit1->text(), QStringLiteral("Code first"));  // the file's lines are trimmed
    EXPECT_EQ(again.Edit2->text(), QStringLiteral("txt"));
    EXPECT_TRUE(again.CheckBox1->isChecked());
    EXPECT_EQ(again.ComboBox1->currentIndex(), 4);
    EXPECT_EQ(again.ComboBox4->currentIndex(), 1);
}

TEST(DefineFormatDialog, CancelLeavesFileUntouched) {
    Scratch dir;
    // The trailing blank lines are included so that any rewrite on Cancel would show up in the
    // byte comparison.
    const std::string before = "[ComPort1]\r\nPort=COM1\r\n\r\n\r\n";
    Write(dir.file("Commpara"), before);
    TForm4 dialog(nullptr, dir.file("Commpara"));
    dialog.ComboBox1->setCurrentIndex(3);
    dialog.Edit1->setText(QStringLiteral("x"));
    dialog.CheckBox1->setChecked(true);
    dialog.BitBtn2->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Read(dir.file("Commpara")), before);
}

TEST(DefineFormatDialog, MenuCommandThenExportUsesTheFormat) {
    Scratch dir;
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    FillRows(form, kRows);
    // The callback can only run once an event loop turns. This test runs none of its own, so it
    // runs inside MenuDefDataFormClick while the dialog is shown, and sets the same choices that
    // produce 402131.
    QTimer::singleShot(0, [] {
        ASSERT_NE(Form4, nullptr);
        Form4->ComboBox1->setCurrentIndex(4);
        Form4->ComboBox2->setCurrentIndex(0);
        Form4->ComboBox3->setCurrentIndex(2);
        Form4->ComboBox4->setCurrentIndex(1);
        Form4->ComboBox5->setCurrentIndex(3);
        Form4->CheckBox1->setChecked(true);
        Form4->BitBtn1->click();
    });
    form.MenuDefDataFormClick();
    // Form4 is set only while the dialog is open.
    EXPECT_EQ(Form4, nullptr);
    prompter.ChooseFile(dir.qfile("out.dat"), 4);
    form.MenuJobExportClick();
    // Index 4 now uses the format just defined, giving the same bytes as the settings-file test.
    EXPECT_EQ(Read(dir.file("out.dat")),
              "1,TREE,P1,-12.5,1234.567,0.000\r\n2,,P2,200,100,0.000\r\n3,A\"B,LONGNAME,6000.2,5000.1,10.55\r\n");
    EXPECT_TRUE(prompter.messages.empty());
}

TEST(DefineFormatDialog, UnreadableSettingsFileIsReported) {
    Scratch dir;
    // A folder in the settings file's place makes the settings unreadable. Both the menu command
    // and Export report this, and Export asks for no file name.
    ASSERT_EQ(::mkdir(dir.file("Commpara").c_str(), 0755), 0);  // a folder in the file's place
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    form.MenuDefDataFormClick();
    EXPECT_TRUE(SawMessage(prompter, QStringLiteral("tslink"), QStringLiteral("Cannot open file ")));
    prompter.messages.clear();
    FillRows(form, kRows);
    form.MenuJobExportClick();  // stops before its dialog
    EXPECT_TRUE(prompter.saveRequests.empty());
    EXPECT_TRUE(SawMessage(prompter, QStringLiteral("tslink"), QStringLiteral("Cannot open file ")));
}

namespace {

// The number of file types an open request offered.
int FilterCount(const FileDialogRequest& request) { return static_cast<int>(request.filter.count('|') + 1) / 2; }

// Runs the CLI through the shell with stderr dropped, requires exit status 0, and returns the
// bytes of cli.BDT. args is inserted unquoted, so callers quote any path they pass.
std::string CliImport(const Scratch& dir, const std::string& args) {
    const std::string out = dir.file("cli.BDT");
    const std::string cmd = std::string("'") + TSLINK_CLI_PATH + "' import -f csv " + args + " -o '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return Read(out);
}

} // namespace

// A CSV header the reader cannot settle alone is asked about in the
// window: X and Y by a question, names it does not know by a column choice;
// the last file type asks for the columns of any CSV file. The job the
// window saves is the one tslink-cli import writes with the same columns.
TEST(ImportCommand, CsvColumnsAskedInTheWindow) {
    // For each case, a first cancelled Import finds the number of types so that the last one
    // ("columns chosen") can be picked. The real Import then runs with the queued answers and
    // typed columns, and the saved job is compared with the CLI's output for the equivalent
    // --columns.
    Scratch dir;
    Write(dir.file("xy.csv"), "Name,X,Y,Z,Code\r\nP1,400100.123,5800200.456,12.3,TREE\r\nP2,1 000.5,2,3,\r\n");
    Write(dir.file("german.csv"), "Punkt,Rechts,Hoch\r\nP1,400100.123,5800200.456\r\n");
    Write(dir.file("plain.csv"), "P1,TREE,400100.123,5800200.456,12.3\r\n");
    const struct {
        const char* legend;
        std::string file;
        bool lastType;                 // the "columns chosen" file type
        std::vector<PromptAnswer> answers;
        std::vector<QString> columns;  // typed into the column choice
        std::string cliArgs;
        QString question;              // the start of the first question
        int refused;                   // records named in a warning
    } cases[] = {
        {"X and Y: X is east", "xy.csv", false, {PromptAnswer::No}, {}, "--columns PT,E,N,Z,CODE",
         QStringLiteral("line 1 is a header with X and Y columns"), 1},
        {"X and Y: X is north", "xy.csv", false, {PromptAnswer::Yes}, {}, "--columns PT,N,E,Z,CODE",
         QStringLiteral("line 1 is a header with X and Y columns"), 1},
        {"names it does not know, a mistyped choice first", "german.csv", false, {}, {QStringLiteral("PT,E,Q"),
         QStringLiteral("pt,east,north")}, "--columns PT,E,N", QString(), 0},
        {"a file without a header, columns chosen", "plain.csv", true, {}, {QStringLiteral("PT,CODE,E,N,Z")},
         "--columns PT,CODE,E,N,Z", QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        ScriptedPrompter prompter;
        ScopedPrompter scope(&prompter);
        TForm1 form;
        form.StartUp({}, false);
        // The number of file types, known from a first, cancelled dialog.
        prompter.CancelFile();
        form.MenuJobImportClick();
        ASSERT_EQ(prompter.openRequests.size(), 1u);
        const int types = FilterCount(prompter.openRequests[0]);
        EXPECT_TRUE(prompter.openRequests[0].filter.endsWith(QStringLiteral("|CSV File, columns chosen(*.CSV)|*.CSV")));
        // Index 2 is the plain CSV type, whose reader asks only when the header needs it. The last
        // type asks for columns even when the file has no header.
        prompter.ChooseFile(dir.qfile(c.file), c.lastType ? types : 2);
        for (PromptAnswer a : c.answers) prompter.Answer(a);
        for (const QString& t : c.columns) prompter.textAnswers.push_back(t);
        form.MenuJobImportClick();
        EXPECT_EQ(prompter.unexpected, 0);
        if (!c.question.isEmpty()) {
            ASSERT_GE(prompter.messages.size(), 1u);
            EXPECT_TRUE(prompter.messages[0].text.startsWith(c.question)) << prompter.messages[0].text.toStdString();
            EXPECT_EQ(prompter.messages[0].buttons, PromptYes | PromptNo | PromptCancel);
        }
        EXPECT_EQ(prompter.textQuestions.size(), c.columns.size());
        if (c.columns.size() == 2) {
            EXPECT_TRUE(prompter.textQuestions[1].label.contains(QStringLiteral("\"Q\" is not a column name")));
        }
        // The question, then what the reader told (the header line
        // skipped) and the records it refused.
        const std::size_t warnings = c.refused ? 1 : 0;
        const std::size_t header = c.lastType ? 0 : 1;
        QString seen;
        for (const auto& m : prompter.messages) seen += m.text + QStringLiteral("\n--\n");
        ASSERT_EQ(prompter.messages.size(), c.answers.size() + warnings + header) << seen.toStdString();
        if (c.refused) {
            // Whether "1 000.5" lands in E or N depends on the answer about X, so either wording
            // is accepted.
            EXPECT_TRUE(seen.contains(QStringLiteral("line 3: E \"1 000.5\" has a blank inside")) ||
                        seen.contains(QStringLiteral("line 3: N \"1 000.5\" has a blank inside")))
                << seen.toStdString();
        }
        if (header) {
            EXPECT_TRUE(seen.contains(QStringLiteral("line 1 is a header, skipped"))) << seen.toStdString();
        }
        EXPECT_EQ(form.Cell(0, 1), "P1");
        prompter.ChooseFile(dir.qfile("window.BDT"));
        form.MenuJobSaveAsClick();
        EXPECT_EQ(Read(dir.file("window.BDT")), CliImport(dir, c.cliArgs + " '" + dir.file(c.file) + "'"));
    }
}

// Cancel at the X and Y question or the column choice leaves the job.
TEST(ImportCommand, CsvQuestionsCancelled) {
    Scratch dir;
    // Each file meets only one question: xy.csv the X and Y question, german.csv the column
    // choice. So one queued answer of each kind is enough, and each means Cancel there.
    Write(dir.file("xy.csv"), "Name,X,Y\r\nP1,1,2\r\n");
    Write(dir.file("german.csv"), "Punkt,Rechts,Hoch\r\nP1,1,2\r\n");
    for (const char* file : {"xy.csv", "german.csv"}) {
        SCOPED_TRACE(file);
        ScriptedPrompter prompter;
        ScopedPrompter scope(&prompter);
        TForm1 form;
        form.StartUp({}, false);
        prompter.ChooseFile(dir.qfile(file), 2);
        prompter.Answer(PromptAnswer::Cancel);
        prompter.textAnswers.push_back(QString());
        form.MenuJobImportClick();
        // Cancelling leaves the table empty, the job unmodified and no undo step.
        EXPECT_EQ(form.Cell(0, 1), "");
        EXPECT_FALSE(form.Modified());
        EXPECT_EQ(form.History().Count(), 0u);
    }
}
