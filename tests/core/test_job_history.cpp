// The job's history: edits undone and redone, typing in one cell merged
// into one step, the saved point, and the modified flag it alone decides;
// and the job's file commands moving the saved point.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "job/History.h"
#include "job/Job.h"
#include "records/CoordLine.h"
#include "tests/support/scratch_dir.h"

namespace {

// One action on a job whose cell PT of row 1 is edited: 'e' an edit of that
// cell in stay `session` to `text`, 'u' undo, 'r' redo, 's' save point,
// 'f' forget the saved point, 'c' a new history.
struct Act {
    // Perform switches on op and has no default, so a code it does not list does nothing.
    char op;
    // The non-edit actions below give only op, so they carry this empty text and session 0, which
    // Perform never reads.
    const char* text = "";
    // In the table, consecutive edits with the same session merge into one step, and a different
    // session starts a new step; "A" in session 1 then "AB" in session 2 gives 2 steps.
    int session = 0;
};
Act Edit(const char* text, int session) { return {'e', text, session}; }
// Undo, redo, save point, forget and new history need no text, so each is built from its op alone.
const Act kUndo{'u'}, kRedo{'r'}, kSaved{'s'}, kForget{'f'}, kClear{'c'};

// Each edit is built by the document as a command and handed to history.Do, so undo and redo can
// take it back; the other actions call the history directly.
void Perform(JobDocument& doc, JobHistory& history, const Act& a) {
    switch (a.op) {
        // Column 0 of row 1 is the PT cell of row 1 that Act's comment names.
        case 'e': history.Do(doc.SetCellCommand(0, 1, a.text, a.session)); break;
        case 'u': history.Undo(); break;
        case 'r': history.Redo(); break;
        case 's': history.SetSavedPoint(); break;
        case 'f': history.ForgetSavedPoint(); break;
        case 'c': history.Clear(); break;
    }
}

// Trace of the case where a new step drops the undone ones: A (session 1) is saved at 1 step, and
// undo leaves "". The edit C (session 2) discards the undone A step and the saved point with it,
// so a final undo leaves "", 1 step, modified and redoable.
TEST(JobHistory, EditsUndoRedoMergeAndTheSavedPoint) {
    const struct {
        const char* legend;
        std::vector<Act> acts;
        const char* cell;
        bool modified;
        std::size_t steps;
        bool canUndo, canRedo;
    } cases[] = {
        {"nothing done", {}, "", false, 0, false, false},
        {"an edit is a step that modifies", {Edit("A", 1)}, "A", true, 1, true, false},
        {"typing on in one stay is one step", {Edit("A", 1), Edit("AB", 1)}, "AB", true, 1, true, false},
        {"a new stay is a new step", {Edit("A", 1), Edit("AB", 2)}, "AB", true, 2, true, false},
        {"an edit of another stay is undone alone", {Edit("A", 1), Edit("B", 2), kUndo}, "A", true, 2,
         true, true},
        {"typing the text back drops the step", {Edit("A", 1), Edit("", 1)}, "", false, 0, false, false},
        {"an edit that changes nothing is no step", {Edit("", 1)}, "", false, 0, false, false},
        {"undone to where it started", {Edit("A", 1), kUndo}, "", false, 1, false, true},
        {"redone", {Edit("A", 1), kUndo, kRedo}, "A", true, 1, true, false},
        {"saved: nothing to save", {Edit("A", 1), kSaved}, "A", false, 1, true, false},
        {"typing on after a save is a step of its own", {Edit("A", 1), kSaved, Edit("AB", 1)}, "AB", true, 2, true,
         false},
        {"undone back to the saved point", {Edit("A", 1), kSaved, Edit("AB", 1), kUndo}, "A", false, 2, true, true},
        {"undone past the saved point", {Edit("A", 1), kSaved, kUndo}, "", true, 1, false, true},
        {"redone onto the saved point", {Edit("A", 1), kSaved, kUndo, kRedo}, "A", false, 1, true, false},
        {"a new step drops the undone ones and the saved point among them",
         {Edit("A", 1), kSaved, kUndo, Edit("C", 2), kUndo}, "", true, 1, false, true},
        {"the saved point forgotten", {kForget}, "", true, 0, false, false},
        {"a new history is at its saved point", {Edit("A", 1), Edit("B", 2), kForget, kClear}, "B", false, 0, false,
         false},
        {"undo and redo with nothing to take", {kUndo, kRedo}, "", false, 0, false, false},
    };
    // Each case gets a fresh document and history, so no step or saved point carries over from the
    // case before.
    for (const auto& c : cases) {
        JobDocument doc;
        JobHistory history(doc);
        for (const Act& a : c.acts) Perform(doc, history, a);
        // The legend is streamed into every check so a failure names its case.
        EXPECT_EQ(doc.Cell(0, 1), c.cell) << c.legend;
        EXPECT_EQ(history.Modified(), c.modified) << c.legend;
        // Count includes undone steps still held for redo; undoing the only edit leaves 1.
        EXPECT_EQ(history.Count(), c.steps) << c.legend;
        EXPECT_EQ(history.CanUndo(), c.canUndo) << c.legend;
        EXPECT_EQ(history.CanRedo(), c.canRedo) << c.legend;
    }
}

// Four edits with sessions 1 to 4 never merge, so a limit of 3 must drop the oldest step, the one
// from "" to S1.
TEST(JobHistory, TheOldestStepsGoAtTheLimitAndTheSavedPointWithThem) {
    JobDocument doc;
    JobHistory history(doc, 3);
    for (int i = 1; i <= 4; ++i) history.Do(doc.SetCellCommand(0, 1, "S" + std::to_string(i), i));
    EXPECT_EQ(history.Count(), 3u);
    // Undo returns false when nothing is left. Here it succeeds three times (S4 to S3 to S2 to
    // S1), and the next call ends the loop.
    while (history.Undo()) {
    }
    EXPECT_EQ(doc.Cell(0, 1), "S1") << "the first step is gone";
    // The saved point sat at the empty start, before the dropped step, so no undo can return to
    // it.
    EXPECT_TRUE(history.Modified()) << "the saved state can no longer be reached";
}

// SetPlaces takes a function that reports the user's place and one that puts it back. The listener
// is expected to run once per Do, Undo and Redo: 2 after two Do calls, 4 after an undo and a redo.
TEST(JobHistory, StepsNameWhatTheyTakeBackAndPutTheUserBack) {
    JobDocument doc;
    JobHistory history(doc);
    JobHistory::Place here{2, 5};
    std::vector<JobHistory::Place> restored;
    int changes = 0;
    // The restorer records each place it is given and moves `here` there, so the test sees both
    // the calls and their effect.
    history.SetPlaces([&] { return here; }, [&](JobHistory::Place p) {
        restored.push_back(p);
        here = p;
    });
    history.SetListener([&] { ++changes; });
    doc.SetCellCommand(0, 3, "X", 1);
    // This step is made while the user is at {2, 5}.
    history.Do(doc.SetCellCommand(0, 3, "P3", 1));
    // The erase step is made from {4, 1}, and an undo of it is expected to return the user there.
    here = {4, 1};
    // The step's own follow-up moves the user: a redo goes there again.
    history.Do(doc.EraseRowCommand(3), [&] { here = {0, 7}; });
    // UndoText names the newest undoable step, and RedoText is empty because nothing is undone.
    EXPECT_EQ(history.UndoText(), "Erase row 3");
    EXPECT_EQ(history.RedoText(), "");
    EXPECT_EQ(changes, 2);
    // The user moves away before undoing, so the restored place must come from the step and not
    // from `here`.
    here = {1, 1};
    history.Undo();
    EXPECT_EQ(doc.Cell(0, 3), "P3");
    EXPECT_EQ(history.UndoText(), "Edit PT of row 3");
    EXPECT_EQ(history.RedoText(), "Erase row 3");
    history.Redo();
    EXPECT_EQ(doc.Cell(0, 3), "");
    // Only undo and redo restore a place; the two Do calls add nothing to `restored`.
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_TRUE(restored[0] == (JobHistory::Place{4, 1})) << "undo: where the step was made";
    EXPECT_TRUE(restored[1] == (JobHistory::Place{0, 7})) << "redo: where the step left the user";
    EXPECT_EQ(changes, 4);
}

TEST(Job, FileCommandsStartTheHistoryOrMoveItsSavedPoint) {
    ScratchDir dir;
    const std::string line = MakeCoordLine("P1", "C", "1", "2", "3");
    const std::string site = dir.put("site.BDT", line + "\r\n");
    Job job;
    job.Do(job.Doc().SetCellCommand(0, 1, "X", 1));
    ASSERT_TRUE(job.Modified());
    // A failed Open keeps the unsaved edit and its history.
    EXPECT_FALSE(job.Open(dir.file("missing.BDT")).ok);
    EXPECT_TRUE(job.Modified()) << "a file that cannot be read leaves the job as it was";
    EXPECT_TRUE(job.History().CanUndo());

    // The file holds one line whose second field is "C".
    const OpenOutcome opened = job.Open(site);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_TRUE(opened.notices.empty());
    EXPECT_FALSE(job.Modified());
    EXPECT_FALSE(job.History().CanUndo()) << "an opened job starts a new history";

    // Column 4 is written to the second field of the saved line (C becomes NEW), as the file check
    // below shows.
    job.Do(job.Doc().SetCellCommand(4, 1, "NEW", 1));
    ASSERT_TRUE(job.Modified());
    ASSERT_FALSE(job.NeedsName());
    // NeedsName is false after Open, so Save writes back to the opened path.
    const JobOutcome saved = job.Save();
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.written, site);
    EXPECT_EQ(ReadWholeFile(site), MakeCoordLine("P1", "NEW", "1", "2", "3") + "\r\n");
    EXPECT_FALSE(job.Modified());
    // Undo returns the cell to "C" while the file holds NEW, so the job is modified again.
    job.History().Undo();
    EXPECT_TRUE(job.Modified()) << "the file holds NEW";

    // Save As writes the current "C" line and moves the saved point to the current step, so the
    // job is unmodified and the undone NEW step can still be redone.
    const JobOutcome copy = job.SaveAs(dir.file("copy.BDT"), true);
    ASSERT_TRUE(copy.ok) << copy.error;
    EXPECT_EQ(ReadWholeFile(copy.written), line + "\r\n");
    EXPECT_FALSE(job.Modified());
    EXPECT_TRUE(job.History().CanRedo()) << "Save As keeps the history";

    // A path in a folder that does not exist fails with an error, and nothing is reported as
    // written.
    const JobOutcome refused = job.SaveAs(dir.file("no/such/folder.BDT"), true);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(refused.written, "");

    // New drops the history and leaves an untitled job.
    job.New();
    EXPECT_TRUE(job.NeedsName());
    EXPECT_TRUE(job.Fresh());
    EXPECT_FALSE(job.History().CanRedo());
}

TEST(Job, OpenTellsWhatItCutOrRefused) {
    ScratchDir dir;
    std::string big;
    for (int i = 1; i <= 5; ++i) big += MakeCoordLine("P" + std::to_string(i), "", "1", "2", "3") + "\r\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* notice;  // "" when none
    } cases[] = {
        {"big.BDT", big,
         "The file holds more than 3 records; only the first 3 were loaded.\nLeft out, not read: line 4 to the end "
         "of the file, 112 of its 280 bytes."},
        {"bad.TSM", std::string(41, '\x81'), "The file is not a valid measurement file."},
        {"ok.BDT", big.substr(0, 56), ""},
    };
    for (const auto& c : cases) {
        Job job(3);
        const OpenOutcome out = job.Open(dir.put(c.name, c.bytes));
        ASSERT_TRUE(out.ok) << c.name;
        // Both a cut file and a refused file must leave the job untitled, so Save cannot write the
        // partial table over the original.
        if (*c.notice) {
            ASSERT_EQ(out.notices.size(), 1u) << c.name;
            EXPECT_EQ(out.notices[0], c.notice) << c.name;
            EXPECT_TRUE(job.NeedsName()) << c.name << ": Save must not write over the file";
        } else {
            EXPECT_TRUE(out.notices.empty()) << c.name;
        }
        // Even a cut or refused open counts as unmodified.
        EXPECT_FALSE(job.Modified()) << c.name;
    }
}

}  // namespace

namespace {

// With false as the second argument, the test expects that Update leaves nothing to undo.
TEST(Job, AJobWithoutHistoryRunsEachEditOnce) {
    Job job(JobDocument::kNoRowLimit, false);
    // The blank middle line is dropped when Update runs, so P1 moves up to row 2 and 2 lines
    // remain.
    job.OpenJobLines("site.BDT", {MakeCoordLine("P2", "", "1", "2", "3"), "", MakeCoordLine("P1", "", "4", "5", "6")});
    job.Update();
    EXPECT_EQ(job.Doc().Lines().size(), 2u);
    EXPECT_EQ(job.Doc().Cell(0, 2), "P1");
    EXPECT_TRUE(job.Modified());
    EXPECT_FALSE(job.History().CanUndo()) << "nothing kept to take back";
}

}  // namespace
