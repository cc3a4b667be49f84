// Job file commands: the save-changes prompt, New, Open, Save, Save As,
// Exit, and saving that never destroys a file.
#include <gtest/gtest.h>

#include <iterator>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QPlainTextEdit>
#include <cerrno>

#include "gui_helpers.h"
#include "rawconv/rawconv.h"
#include "records/FileIO.h"
#include "records/JobText.h"

namespace {

// The save-changes question must match this exactly, including the line break and the full-width
// question mark at its end, which is a different code point from the ASCII one.
const QString kPrompt = QStringLiteral("The document has been changed.\nDo you want to save the changes？");

// The prompt paths, with New as the calling command.
TEST(JobFiles, SaveChangesPromptPaths) {
    // One temporary folder serves every case; each case saves under a name made from its legend,
    // so no case can find a file written by another.
    QTemporaryDir dir;
    const struct {
        const char* legend;
        std::vector<PromptAnswer> answers;
        bool chooseFile;      // the Save As dialog is confirmed
        bool commandGoesOn;   // New renames the job to Job2
        // Only the case that answers Yes and then confirms the dialog may leave a file on disk.
        bool fileWritten;
    } cases[] = {
        {"No", {PromptAnswer::No}, false, true, false},
        {"Cancel", {PromptAnswer::Cancel}, false, false, false},
        {"Yes then cancelled Save As", {PromptAnswer::Yes}, false, false, false},
        {"Yes then saved", {PromptAnswer::Yes}, true, true, true},
    };
    // Each case gets a fresh Harness, so the answers queued and the messages recorded by one case
    // never reach the next.
    for (const auto& c : cases) {
        Harness h;
        h.form.SetCell(0, 1, "P1");
        h.form.SetCell(1, 1, "1");
        h.form.SetCell(2, 1, "2");
        // ForgetSavedPoint marks the job as modified. Without it New has nothing to leave, asks
        // nothing, and the check that exactly one message was shown fails.
        h.form.History().ForgetSavedPoint();
        // Answers are queued before the command runs, because the prompter replies to New's
        // question from this queue.
        for (PromptAnswer a : c.answers) h.prompter.Answer(a);
        // For example, the legend "Yes then saved" gives Yes_then_saved.BDT in the temporary
        // folder.
        const QString path = dir.filePath(QString::fromLatin1(c.legend).replace(' ', '_') + ".BDT");
        // Only the confirmed case supplies a name, with file type 1. The others cancel the dialog,
        // so a Yes there ends with nothing written.
        if (c.chooseFile)
            h.prompter.ChooseFile(path, 1);
        else
            h.prompter.CancelFile();
        // New asks first. It then either goes on, renaming the job to Job2 with an empty table and
        // a clean flag, or stops and leaves name, cells and flag as they were.
        h.form.MenuJobNewClick();
        ASSERT_EQ(h.prompter.messages.size(), 1u) << c.legend;
        EXPECT_EQ(h.prompter.messages[0].text, kPrompt);
        EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("Message"));
        EXPECT_EQ(h.prompter.messages[0].icon, PromptIcon::Question);
        EXPECT_EQ(h.prompter.messages[0].buttons, PromptYes | PromptNo | PromptCancel);
        // These three checks together tell whether New went on. Cancel, and Yes followed by a
        // cancelled Save As, both keep Job1, its cell and the modified flag.
        EXPECT_EQ(h.form.Doc().JobName() == "Job2", c.commandGoesOn) << c.legend;
        EXPECT_EQ(h.form.Cell(0, 1).empty(), c.commandGoesOn) << c.legend;
        EXPECT_EQ(h.form.Modified(), !c.commandGoesOn) << c.legend;
        EXPECT_EQ(QFile::exists(path), c.fileWritten) << c.legend;
        if (c.fileWritten) {
            // The saved row has an empty code, and its empty Z is written as 0.000. Each
            // coordinate line ends in CRLF.
            EXPECT_EQ(ReadBytes(path), MakeCoordLine("P1", "", "1", "2", "0.000") + "\r\n");
        }
    }
}

TEST(JobFiles, NewNumbersJobsOnlyWhenThereIsSomethingToLeave) {
    Harness h;
    h.form.MenuJobNewClick();  // untitled and unmodified: nothing at all
    EXPECT_EQ(h.form.Doc().JobNumber(), 1);
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job1--TS Coord. data file"));
    // Now the job is modified, so New asks; the No answer discards the changes and New goes on,
    // numbering the job 2.
    h.form.History().ForgetSavedPoint();
    h.prompter.Answer(PromptAnswer::No);
    h.form.MenuJobNewClick();
    EXPECT_EQ(h.form.Doc().JobNumber(), 2);
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job2--TS Coord. data file"));
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:0"));
    // Untitled 1 means the new job has no file behind it yet.
    EXPECT_EQ(h.form.Doc().Untitled(), 1);
    EXPECT_FALSE(h.form.Modified());
    // The fresh Job2 is untitled and unmodified, so this third New leaves the number at 2.
    h.form.MenuJobNewClick();
    EXPECT_EQ(h.form.Doc().JobNumber(), 2);
}

// A .TXT file opens in the text view (CoordMode 0). New must switch back to the table (CoordMode
// 1), show the full status panel and enable sorting again.
TEST(JobFiles, NewFromATextDocumentShowsTheTable) {
    QTemporaryDir dir;
    const QString txt = dir.filePath("notes.TXT");
    WriteBytes(txt, "a\r\nb\r\n");
    Harness h;
    h.prompter.ChooseFile(txt);
    h.form.MenuJobOpenClick();
    ASSERT_EQ(h.form.Doc().CoordMode(), 0);
    h.form.MenuJobNewClick();
    EXPECT_EQ(h.form.Doc().CoordMode(), 1);
    EXPECT_FALSE(h.form.SimplePanel());
    EXPECT_EQ(h.form.Doc().JobName(), "Job2");
    EXPECT_TRUE(h.form.MenuSortRec->isEnabled());
}

TEST(JobFiles, OpenChoosesTheKindByTheExactExtension) {
    QTemporaryDir dir;
    // The same three-record coordinate bytes are written under every name, so the extension alone
    // decides the outcome.
    const std::string coord = CoordFileBytes(3);
    const struct {
        const char* name;
        bool table;
        const char* caption;
    } cases[] = {
        {"a.BDT", true, "a.BDT--TS Coord. data file"},
        {"b.bdt", true, "b.bdt--TS Coord. data file"},
        {"c.Bdt", false, "c.Bdt"},
        {"d.TXT", false, "d.TXT"},
        {"e", false, "e"},
    };
    // Only .BDT in all upper or all lower case opens as a table, with the kind in the caption.
    // Mixed case, .TXT and a name without an extension go to the text view, with the bare file
    // name as caption.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteBytes(path, coord);
        Harness h;
        h.prompter.ChooseFile(path);
        h.form.MenuJobOpenClick();
        // Open shows its dialog exactly once, with the same title and filter whatever file is then
        // picked.
        ASSERT_EQ(h.prompter.openRequests.size(), 1u);
        EXPECT_EQ(h.prompter.openRequests[0].title, QStringLiteral("Open"));
        EXPECT_EQ(h.prompter.openRequests[0].filter,
                  QStringLiteral("TS coord. data file(*.BDT)|*.BDT|TS Meas. Data File(*.TSM)|*.TSM|Text(*.TXT)|*.TXT"));
        EXPECT_EQ(h.form.windowTitle(), QString::fromLatin1(c.caption)) << c.name;
        EXPECT_EQ(h.form.Doc().CoordMode(), c.table ? 1 : 0) << c.name;
        EXPECT_EQ(h.form.Doc().Untitled(), 0);
        EXPECT_EQ(h.form.Doc().JobPath(), path.toStdString());
        EXPECT_FALSE(h.form.Modified());
        // Lines holds the file's text lines whichever view shows them.
        EXPECT_EQ(h.form.Doc().Lines(), SplitTextLines(coord)) << c.name;
        if (c.table) {
            EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:3"));
            EXPECT_EQ(h.form.Cell(0, 2), "P2");
            // After loading, the current cell is column 0 of row 1. The records start at row 1, as
            // P2 sits in row 2.
            EXPECT_EQ(h.form.Row(), 1);
            EXPECT_EQ(h.form.Col(), 0);
        } else {
            // In the text view the table stays empty, and the text box starts with the first
            // record.
            EXPECT_TRUE(h.form.Cell(0, 1).empty());
            EXPECT_TRUE(h.form.RichEdit1->toPlainText().startsWith(QStringLiteral("P1")));
        }
    }
}

TEST(JobFiles, OpenSplitsLinesAtEveryKindOfLineEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath("mixed.TXT");
    // Only these line ends are checked: CRLF, a lone CR and a lone LF each end a line, and the
    // final CRLF adds no empty line.
    WriteBytes(path, "one\r\ntwo\rthree\nfour\r\n");
    Harness h;
    h.prompter.ChooseFile(path);
    h.form.MenuJobOpenClick();
    EXPECT_EQ(h.form.Doc().Lines(), (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(JobFiles, OpenOfAJobOverTheLimitKeepsItUntitled) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.BDT");
    // The file has 20000 records, over the 15999 that the table loads.
    WriteBytes(path, CoordFileBytes(20000));
    Harness h;
    h.prompter.ChooseFile(path);
    h.form.MenuJobOpenClick();
    EXPECT_EQ(h.form.Doc().Lines().size(), 15999u);
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:15999"));
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0].text,
              QStringLiteral("The file holds more than 15999 records; only the first 15999 were loaded.\n"
                             "Left out, not read: line 16000 to the end of the file, 224056 of its 1120000 bytes."));
    // The job stays untitled because the table holds only part of the file; a plain Save must not
    // write the shorter table over the full file.
    EXPECT_EQ(h.form.Doc().Untitled(), 1);
    // The table is not the file: the caption shows an untitled job, and
    // Save As starts in the file's folder.
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job2--TS Coord. data file"));
    // Save on the untitled job goes through Save As. Cancelling it leaves the 20000-record file
    // byte for byte as it was.
    h.prompter.CancelFile();
    h.form.MenuJobSaveClick();
    ASSERT_EQ(h.prompter.saveRequests.size(), 1u);
    // Both sides go through absolutePath, so only the folder itself is compared, not the way it is
    // spelled.
    EXPECT_EQ(QDir(h.prompter.saveRequests[0].initialDir).absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(ReadBytes(path), CoordFileBytes(20000));
}

TEST(JobFiles, OpenOfMeasurementFiles) {
    QTemporaryDir dir;
    // Two records built from 0x81 make a file that loads. A file whose first record is built from
    // 0 is refused.
    const std::string good = RawRecord(0x81) + RawRecord(0x81);
    const struct {
        const char* name;
        std::string bytes;
        bool accepted;
        bool notice;
    } cases[] = {
        {"two.TSM", good, true, false},
        {"lower.tsm", good, true, false},
        {"short.TSM", good + std::string(1, '\0'), false, true},
        {"wrongfirst.TSM", RawRecord(0) + RawRecord(0x81), false, true},
        {"empty.TSM", std::string(), false, false},
    };
    // Cases: the lower-case .tsm is accepted too. An extra trailing byte or a wrong first record
    // is refused with a notice. An empty file is refused with no message.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteBytes(path, c.bytes);
        Harness h;
        h.prompter.ChooseFile(path);
        h.form.MenuJobOpenClick();
        // A measurement file never opens as a table. RawMode tells whether it was accepted, and
        // Export is enabled only then.
        EXPECT_EQ(h.form.Doc().CoordMode(), 0) << c.name;
        EXPECT_EQ(h.form.Doc().RawMode(), c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(h.form.MenuJobExport->isEnabled(), c.accepted) << c.name;
        if (c.accepted) {
            std::vector<std::string> listing;
            // The expected listing comes from the same function, called once per record, so this
            // checks how the file is split into records rather than the listing's wording.
            AppendRawListingLines(RawRecord(0x81), listing);
            AppendRawListingLines(RawRecord(0x81), listing);
            EXPECT_EQ(h.form.Doc().Lines(), listing) << c.name;
            // RawStream keeps the file's own bytes unchanged.
            EXPECT_EQ(h.form.Doc().RawStream(), c.bytes);
            EXPECT_EQ(h.form.windowTitle(), QString::fromLatin1(c.name) + QStringLiteral("--TS Meas. Data File"));
            EXPECT_EQ(h.form.Doc().Untitled(), 0);
        } else {
            EXPECT_TRUE(h.form.Doc().Lines().empty()) << c.name;
            EXPECT_TRUE(h.form.Doc().RawStream().empty()) << c.name;
            EXPECT_EQ(h.form.windowTitle(), QString::fromLatin1(c.name));
        }
        EXPECT_EQ(h.prompter.messages.size(), c.notice ? 1u : 0u) << c.name;
        if (c.notice) {
            EXPECT_EQ(h.prompter.messages[0].text, QStringLiteral("The file is not a valid measurement file."));
            EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("Message"));
            // Untitled: a Save asks for a name and cannot write nothing over it.
            EXPECT_EQ(h.form.Doc().Untitled(), 1);
            // Cancelling the name prompt must leave the refused file's bytes as they were; the
            // empty listing is never written over them.
            h.prompter.CancelFile();
            h.form.MenuJobSaveClick();
            EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
        }
    }
}

TEST(JobFiles, SaveOfAMeasurementJobWritesTheRawRecordsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("m.TSM");
    // The first record is built from 0x81, as an accepted file needs, followed by two more.
    std::string bytes = RawRecord(0x81) + RawRecord(1) + RawRecord(3);
    // One byte inside the records is set by hand; the Save must still give back exactly these
    // bytes.
    bytes[45] = '\x7f';
    WriteBytes(path, bytes);
    Harness h;
    h.prompter.ChooseFile(path);
    h.form.MenuJobOpenClick();
    // Changed on disk since it was opened: Save asks, and Yes writes.
    WriteBytes(path, "overwritten");
    // Yes is queued for the question about the file changed on disk, before Save runs.
    h.prompter.Answer(PromptAnswer::Yes);
    h.form.MenuJobSaveClick();
    // That question is the only message; Save asks nothing else.
    EXPECT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(JobFiles, SaveAsWritesTheKindItsNameOrTypeSaysAndSaveKeepsIt) {
    QTemporaryDir dir;
    const QString tsm = dir.filePath("m.TSM");
    const std::string raw = RawRecord(0x81) + RawRecord(0x81);
    WriteBytes(tsm, raw);
    Harness h;
    h.prompter.ChooseFile(tsm);
    h.form.MenuJobOpenClick();
    // This is the text form of the loaded records joined with CRLF, the bytes any save as text
    // must write.
    const std::string listing = JoinLinesCRLF(h.form.Doc().Lines());
    // The name's own extension decides; a name whose extension decides
    // nothing follows the file type chosen in the dialog.
    const struct {
        const char* name;
        int type;  // the file type selected in the dialog: 1 raw, 2 text
        // When raw is true, the expected bytes are the raw records; otherwise they are the text
        // listing.
        bool raw;
    } cases[] = {
        {"listing.dat", 2, false}, {"records.dat", 1, true}, {"a.TXT", 1, false}, {"b.txt", 1, false},
        {"c.TSM", 2, true},        {"d.tsm", 2, true},       {"g.Tsm", 2, false},  // mixed case decides nothing
    };
    // One Harness serves all cases: each Save As moves the job to the new name, and the following
    // Save writes the same kind to that path.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        h.prompter.ChooseFile(path, c.type);
        h.form.MenuJobSaveAsClick();
        EXPECT_EQ(ReadBytes(path), c.raw ? raw : listing) << c.name;
        // The caption keeps the measurement kind even when text was written.
        EXPECT_EQ(h.form.windowTitle(), QString::fromLatin1(c.name) + QStringLiteral("--TS Meas. Data File"));
        // Save goes on writing the same kind there (over a file changed
        // since, once the user says so).
        WriteBytes(path, "overwritten");
        h.prompter.Answer(PromptAnswer::Yes);
        h.form.MenuJobSaveClick();
        EXPECT_EQ(ReadBytes(path), c.raw ? raw : listing) << c.name;
    }
    // Only Save As opens the dialog; a Save on a named job adds no request, so there is one per
    // case.
    ASSERT_EQ(h.prompter.saveRequests.size(), std::size(cases));
    EXPECT_EQ(h.prompter.saveRequests[0].filter,
              QStringLiteral("TS Meas. Data File(*.TSM)|*.TSM|Text file(*.TXT)|*.TXT"));
    // The first dialog proposes the opened file's name; the second proposes listing.dat, the name
    // given by the first Save As.
    EXPECT_EQ(h.prompter.saveRequests[0].fileName, QStringLiteral("m.TSM"));
    EXPECT_EQ(h.prompter.saveRequests[0].title, QStringLiteral("Save as"));
    EXPECT_EQ(h.prompter.saveRequests[1].fileName, QStringLiteral("listing.dat"));

    // A plain text file saved under another name stays plain text.
    const QString txt = dir.filePath("notes.TXT");
    WriteBytes(txt, "one\r\ntwo\r\n");
    h.prompter.ChooseFile(txt);
    h.form.MenuJobOpenClick();
    // No type is given here; a plain text job saved as copy.TSM stays text, and its caption shows
    // just the name with no kind.
    h.prompter.ChooseFile(dir.filePath("copy.TSM"));
    h.form.MenuJobSaveAsClick();
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("copy.TSM"));
    EXPECT_EQ(ReadBytes(dir.filePath("copy.TSM")), "one\r\ntwo\r\n");
}

TEST(JobFiles, SaveOfAnUntitledJobGoesThroughSaveAs) {
    QTemporaryDir dir;
    Harness h;
    h.form.SetCell(0, 1, "P1");
    h.form.SetCell(1, 1, "10");
    h.form.SetCell(2, 1, "20");
    h.form.History().ForgetSavedPoint();
    // Save on an untitled job opens Save As. Cancelling it keeps the job untitled and modified.
    h.prompter.CancelFile();
    h.form.MenuJobSaveClick();
    ASSERT_EQ(h.prompter.saveRequests.size(), 1u);
    EXPECT_EQ(h.prompter.saveRequests[0].filter, QStringLiteral("TS coord. data file(*.BDT)|*.BDT|Text(*.TXT)|*.TXT"));
    // The dialog proposes the job name, Job1, as the file name.
    EXPECT_EQ(h.prompter.saveRequests[0].fileName, QStringLiteral("Job1"));
    EXPECT_EQ(h.form.Doc().Untitled(), 1);
    EXPECT_TRUE(h.form.Modified());

    // The second Save is confirmed. The job is then named after the file, titled, and clean.
    const QString path = dir.filePath("saved.BDT");
    h.prompter.ChooseFile(path);
    h.form.MenuJobSaveClick();
    EXPECT_EQ(h.form.Doc().Untitled(), 0);
    EXPECT_FALSE(h.form.Modified());
    EXPECT_EQ(h.form.Doc().JobName(), "saved.BDT");
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("saved.BDT--TS Coord. data file"));
    EXPECT_EQ(ReadBytes(path), MakeCoordLine("P1", "", "10", "20", "0.000") + "\r\n");
}

TEST(JobFiles, SavedRowsFollowTheTableRules) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.BDT");
    Harness h;
    // The table rules: an empty Z is written as 0.000, a row without N is dropped, and the point
    // name is cut to 8 characters.
    const struct { const char *pt, *n, *e, *z, *code; } rows[] = {
        {"P1", "1", "2", "", "C"},               // empty Z -> 0.000
        {"P2", "", "2", "3", ""},                // no N: dropped
        {"ABCDEFGHIJKL", "1", "2", "3", "CODE"},  // PT cut to 8
    };
    // SetCell takes the column first: columns 0 to 4 are point, N, E, Z and code. Rows start at 1.
    for (int r = 0; r < 3; ++r) {
        h.form.SetCell(0, r + 1, rows[r].pt);
        h.form.SetCell(1, r + 1, rows[r].n);
        h.form.SetCell(2, r + 1, rows[r].e);
        h.form.SetCell(3, r + 1, rows[r].z);
        h.form.SetCell(4, r + 1, rows[r].code);
    }
    h.prompter.ChooseFile(path);
    h.form.MenuJobSaveAsClick();
    // MakeCoordLine takes point, code, N, E, Z in that order. P2 is absent, and the kept rows stay
    // in table order.
    EXPECT_EQ(ReadBytes(path), MakeCoordLine("P1", "C", "1", "2", "0.000") + "\r\n" +
                                   MakeCoordLine("ABCDEFGH", "CODE", "1", "2", "3") + "\r\n");
}

// Every write fails at the rename: the old file stays, the job's flags too.
int FailingRename(const char*, const char*) {
    // EACCES with a return of -1 makes the rename fail the way a refused permission does. Each
    // save then reports a message beginning with "Cannot create file" and the path.
    errno = EACCES;
    return -1;
}

TEST(JobFiles, AFailedWriteLeavesTheOldFileAndTheFlags) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.BDT");
    const std::string old = CoordFileBytes(2);
    WriteBytes(path, old);
    Harness h;
    h.prompter.ChooseFile(path);
    h.form.MenuJobOpenClick();
    h.form.SetCell(0, 3, "P3");
    h.form.SetCell(1, 3, "1");
    h.form.SetCell(2, 3, "2");
    // Marking the job as modified lets the checks below show that the failed saves did not clear
    // the flag.
    h.form.History().ForgetSavedPoint();

    // The current operations are copied and only rename is swapped, so every other file step runs
    // as usual.
    FileWriteOps ops = CurrentFileWriteOps();
    ops.rename = &FailingRename;
    SetFileWriteOps(&ops);
    // Save onto its own path fails, and then Save As to another name fails, which gives the two
    // messages checked below.
    h.form.MenuJobSaveClick();
    const QString target = dir.filePath("other.BDT");
    h.prompter.ChooseFile(target);
    h.form.MenuJobSaveAsClick();
    // nullptr puts back the default operations before any check runs.
    SetFileWriteOps(nullptr);

    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(h.prompter.messages.size(), 2u);
    EXPECT_TRUE(h.prompter.messages[0].text.startsWith(QStringLiteral("Cannot create file ") + path))
        << h.prompter.messages[0].text.toStdString();
    EXPECT_TRUE(h.prompter.messages[1].text.startsWith(QStringLiteral("Cannot create file ") + target));
    // The flag, name, path and caption all stay those of keep.BDT, because neither write took
    // place.
    EXPECT_TRUE(h.form.Modified());
    EXPECT_EQ(h.form.Doc().JobName(), "keep.BDT");
    EXPECT_EQ(h.form.Doc().JobPath(), path.toStdString());
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("keep.BDT--TS Coord. data file"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary left
}

TEST(JobFiles, OpenThatCannotReadTheFileLeavesTheJob) {
    Harness h;
    h.form.SetCell(0, 1, "P1");
    // SetSavedPoint makes the job unmodified, so Open asks no save question and the read error is
    // the only message.
    h.form.History().SetSavedPoint();  // as saved
    h.prompter.ChooseFile(QStringLiteral("/nonexistent/x.BDT"));
    h.form.MenuJobOpenClick();
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.prompter.messages[0].text.startsWith(QStringLiteral("Cannot open file /nonexistent/x.BDT")));
    // After the failed read, the cell and the name Job1 are unchanged.
    EXPECT_EQ(h.form.Cell(0, 1), "P1");
    EXPECT_EQ(h.form.Doc().JobName(), "Job1");
}

TEST(JobFiles, CancelledOpenLeavesTheJob) {
    Harness h;
    h.form.SetCell(0, 1, "P1");
    h.form.History().ForgetSavedPoint();
    // Cancel at the save question stops Open before its dialog appears.
    h.prompter.Answer(PromptAnswer::Cancel);
    h.form.MenuJobOpenClick();
    EXPECT_TRUE(h.prompter.openRequests.empty());
    // No discards the changes and lets the dialog open; cancelling the dialog still keeps the cell
    // and the modified flag.
    h.prompter.Answer(PromptAnswer::No);
    h.prompter.CancelFile();
    h.form.MenuJobOpenClick();
    EXPECT_EQ(h.prompter.openRequests.size(), 1u);
    EXPECT_EQ(h.form.Cell(0, 1), "P1");
    EXPECT_TRUE(h.form.Modified());
}

TEST(JobFiles, ExitAndTheCloseBoxAskFirst) {
    Harness h;
    // The window is shown so that whether it is visible tells whether it closed.
    h.form.show();
    h.form.History().ForgetSavedPoint();
    // The close box goes through the same question: Cancel makes close() return false and keeps
    // the window.
    h.prompter.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(h.form.close());
    EXPECT_TRUE(h.form.isVisible());
    h.prompter.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(h.form.ExitJob());
    EXPECT_TRUE(h.form.isVisible());
    // No lets ExitJob return true and hides the window.
    h.prompter.Answer(PromptAnswer::No);
    EXPECT_TRUE(h.form.ExitJob());
    EXPECT_FALSE(h.form.isVisible());
    // One question was asked per attempt, three in all.
    EXPECT_EQ(h.prompter.messages.size(), 3u);
}

}  // namespace

namespace {

TEST(JobFiles, TextViewDecodesGbkForDisplayAndSavesTheBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("names.TXT");
    // "关于" in code page 936, an ASCII line, and a byte that does not decode.
    const std::string bytes = "\xB9\xD8\xD3\xDA P1\r\nplain\r\nbad\x80\r\n";
    WriteBytes(path, bytes);
    Harness h;
    h.prompter.ChooseFile(path);
    h.form.MenuJobOpenClick();
    // Three lines are shown, because the file's final CRLF adds no empty line.
    const QStringList shown = h.form.RichEdit1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], QStringLiteral("关于 P1"));
    EXPECT_EQ(shown[1], QStringLiteral("plain"));
    // The undecodable byte is displayed as the replacement character U+FFFD.
    EXPECT_EQ(shown[2], QStringLiteral("bad") + QChar(0xFFFD));
    EXPECT_TRUE(h.form.RichEdit1->isReadOnly());
    // Saving the read-only text view writes back the original bytes, not the decoded text, so the
    // replacement character never reaches the disk.
    h.form.MenuJobSaveClick();
    EXPECT_EQ(ReadBytes(path), bytes);
}

}  // namespace

namespace {

// Two windows open on the same job: A saves a change, then B saves its own.
// B is asked first, and keeps A's file when the answer is No.
TEST(JobFiles, SavingOverAFileChangedOnDiskAsksFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("site.BDT");
    const std::string original = CoordFileBytes(2);
    const struct {
        const char* legend;
        bool saveAs;         // B saves by Save As onto the same name
        PromptAnswer answer; // B's answer to the question
        bool bWrites;
    } cases[] = {
        {"Save, No keeps A's file", false, PromptAnswer::No, false},
        {"Save, Yes writes B's", false, PromptAnswer::Yes, true},
        {"Save As onto the job's own name, No", true, PromptAnswer::No, false},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels every failure with the case's legend.
        SCOPED_TRACE(c.legend);
        // The original is written again for each case, since an earlier case may have saved over
        // it.
        WriteBytes(path, original);
        Harness a, b;
        // Both windows open the same bytes; once A saves, the file on disk no longer matches what
        // B opened.
        ASSERT_TRUE(a.form.OpenJobFile(path));
        ASSERT_TRUE(b.form.OpenJobFile(path));
        // Column 4 of row 1 is changed so that A's save alters the file's bytes.
        a.form.SetCell(4, 1, "BY_A");
        a.form.History().ForgetSavedPoint();
        a.form.MenuJobSaveClick();
        EXPECT_TRUE(a.prompter.messages.empty()) << "A saves over its own file without a question";
        const std::string byA = ReadBytes(path);
        ASSERT_NE(byA, original);

        b.form.SetCell(4, 2, "BY_B");
        b.form.History().ForgetSavedPoint();
        b.prompter.Answer(c.answer);
        // Save As onto the job's own path is asked about in the same way as Save.
        if (c.saveAs) b.prompter.ChooseFile(path);
        if (c.saveAs) b.form.MenuJobSaveAsClick();
        else b.form.MenuJobSaveClick();
        ASSERT_EQ(b.prompter.messages.size(), 1u);
        EXPECT_EQ(b.prompter.messages[0].text,
                  path + QStringLiteral("\nwas changed by another program since you opened it.\n\nSave over it and "
                                        "lose those changes?"));
        EXPECT_EQ(b.prompter.messages[0].buttons, PromptYes | PromptNo);
        // No keeps A's bytes and B stays modified; Yes writes B's table and clears B's flag.
        EXPECT_EQ(ReadBytes(path) == byA, !c.bWrites);
        EXPECT_EQ(b.form.Modified(), !c.bWrites);
        if (!c.bWrites) continue;
        // Once B has written, its next Save asks nothing.
        b.form.SetCell(4, 1, "AGAIN");
        b.form.History().ForgetSavedPoint();
        b.form.MenuJobSaveClick();
        EXPECT_EQ(b.prompter.messages.size(), 1u);
        EXPECT_NE(ReadBytes(path).find("AGAIN"), std::string::npos);
    }
}

} // namespace
