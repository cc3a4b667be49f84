// Main window start-up, views, hints and the idle recount.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusTipEvent>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include "app/RecordTable.h"
#include "app/Unit_about.h"
#include "gui_helpers.h"

namespace {

// StartUp with an empty argument list leaves the form on the untitled job Job1 in coordinate mode.
// The 3001 grid rows include row 0, which holds the headers.
TEST(MainWindow, StartsWithTheUntitledFirstJob) {
    Harness h;
    h.form.StartUp({}, false);
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job1--TS Coord. data file"));
    EXPECT_EQ(h.form.Doc().JobName(), "Job1");
    EXPECT_EQ(h.form.Doc().Untitled(), 1);
    EXPECT_EQ(h.form.Doc().CoordMode(), 1);
    EXPECT_EQ(h.form.RowCount(), 3001);
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:"));
    EXPECT_EQ(h.form.StatusPanelText(2), QStringLiteral("Row:"));
    // Each header is right-aligned in a fixed width: 10 characters for PT and CODE, 12 for N, E
    // and Z. So "PT" carries 8 leading spaces and "N" carries 11, and the comparison checks that
    // padding exactly.
    const char* headers[5] = {"        PT", "           N", "           E", "           Z",
                              "      CODE"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(h.form.Cell(c, 0), headers[c]);
    // Start-up alone neither marks the job modified nor shows any message.
    EXPECT_FALSE(h.form.Modified());
    EXPECT_TRUE(h.prompter.messages.empty());
}

// One path on the command line opens that file. The title keeps the name exactly as given (upper
// case here), and Total counts the 3 records read.
TEST(MainWindow, CommandLineOpensOneFile) {
    QTemporaryDir dir;
    const QString upper = dir.filePath("X.BDT"), lower = dir.filePath("y.bdt");
    WriteBytes(upper, CoordFileBytes(3));
    WriteBytes(lower, CoordFileBytes(3));
    {
        Harness h;
        h.form.StartUp({upper}, false);
        EXPECT_EQ(h.form.windowTitle(), QStringLiteral("X.BDT--TS Coord. data file"));
        EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:3"));
        EXPECT_EQ(h.form.Doc().Untitled(), 0);
        EXPECT_EQ(h.form.Doc().JobPath(), upper.toStdString());
        EXPECT_EQ(h.form.Doc().JobName(), "X.BDT");
        // Cell takes the column first and the row second. These values are the ones CoordFileBytes
        // writes for its records.
        EXPECT_EQ(h.form.Cell(0, 3), "P3");
        EXPECT_EQ(h.form.Cell(1, 1), "1001.5");
        EXPECT_EQ(h.form.Cell(4, 1), "C");
    }
    // Every kind Open takes opens (Desktop.CommandLineOpensEveryKindAsOpenDoes);
    // two arguments are none.
    const QStringList ignored[] = {{upper, lower}};
    // Each list here is one StartUp ignores. With two paths the form stays on Job1, shows an empty
    // Total and gives no message.
    for (const QStringList& args : ignored) {
        Harness h;
        h.form.StartUp(args, false);
        EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job1--TS Coord. data file")) << args.join(' ').toStdString();
        EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:"));
        EXPECT_EQ(h.form.Doc().Untitled(), 1);
        EXPECT_TRUE(h.prompter.messages.empty());
    }
}

TEST(MainWindow, CommandLineFileOverTheLimitLoadsUntitledWithANotice) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.BDT");
    WriteBytes(path, CoordFileBytes(20000));
    Harness h;
    h.form.StartUp({path}, false);
    // Only 15999 lines are kept. RowCount is one more because grid row 0 holds the headers.
    EXPECT_EQ(h.form.Doc().Lines().size(), 15999u);
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:15999"));
    EXPECT_EQ(h.form.RowCount(), 16000);
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("Message"));
    EXPECT_EQ(h.prompter.messages[0].text,
              QStringLiteral("The file holds more than 15999 records; only the first 15999 were loaded.\n"
                             "Left out, not read: line 16000 to the end of the file, 224056 of its 1120000 bytes."));
    EXPECT_EQ(h.prompter.messages[0].icon, PromptIcon::Information);
    // A cut-down load does not adopt the file's path, so the job counts as untitled.
    EXPECT_EQ(h.form.Doc().Untitled(), 1);
    EXPECT_TRUE(h.form.Doc().JobPath().empty());
    // The table is not the file: the job shows as untitled, its data from
    // the file.
    EXPECT_EQ(h.form.Doc().JobName(), "Job2");
    // The title follows the job name, not the file that supplied the data.
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job2--TS Coord. data file"));
    EXPECT_EQ(h.form.Doc().SourcePath(), path.toStdString());
    // The next Save asks for a name instead of overwriting the longer file.
    h.prompter.CancelFile();
    // CancelFile makes the save dialog return nothing. So Save records one request, writes
    // nothing, and the 20000-record file keeps its bytes.
    h.form.MenuJobSaveClick();
    EXPECT_EQ(h.prompter.saveRequests.size(), 1u);
    EXPECT_EQ(ReadBytes(path), CoordFileBytes(20000));
}

// A path that cannot be opened gives one message that starts with the path. No job is replaced, so
// the title and Total stay as after a plain start-up.
TEST(MainWindow, CommandLineFileThatCannotBeReadLeavesTheFirstJob) {
    Harness h;
    h.form.StartUp({QStringLiteral("/nonexistent/dir/A.BDT")}, false);
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.prompter.messages[0].text.startsWith(QStringLiteral("Cannot open file /nonexistent/dir/A.BDT")));
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job1--TS Coord. data file"));
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:"));
}

// One row of the command table. enabled reads the live state of the command's widgets, and the
// three flags give the expected state in the table, text and raw text views.
struct CommandState {
    const char* name;
    std::function<bool(TForm1&)> enabled;
    bool inTable;
    bool inText;      // RawMode 0
    bool inRawText;   // RawMode 1
};

// The views are visited in the order table, text, raw text and back to table. CoordMode is set
// before each ShowTextView or ShowTableView, and RawMode picks which text view is checked. Export
// is the one command that differs between the two text views.
TEST(MainWindow, ViewsEnableExactlyTheirCommands) {
    const CommandState rows[] = {
        {"Record menu", [](TForm1& f) { return f.MenuRecord->menuAction()->isEnabled(); }, true, false, false},
        {"Update", [](TForm1& f) { return f.MenuSortRec->isEnabled() && f.Button_Sort->isEnabled(); }, true, false, false},
        {"Erase", [](TForm1& f) { return f.MenuDelRec->isEnabled() && f.Button_Del->isEnabled(); }, true, false, false},
        {"Clear", [](TForm1& f) { return f.MenuClearRec->isEnabled() && f.Button_Clear->isEnabled(); }, true, false, false},
        {"find box", [](TForm1& f) { return f.Edit1->isEnabled(); }, true, false, false},
        {"Find", [](TForm1& f) { return f.Button_Find->isEnabled(); }, true, false, false},
        {"Import", [](TForm1& f) { return f.MenuJobImport->isEnabled(); }, true, false, false},
        {"Export", [](TForm1& f) { return f.MenuJobExport->isEnabled(); }, true, false, true},
        {"Upload", [](TForm1& f) { return f.Menu_Send->isEnabled(); }, true, false, false},
        {"Upload button", [](TForm1& f) { return f.Button_Export->isEnabled(); }, true, false, false},
        {"always", [](TForm1& f) {
             // The "always" row is true only when every listed action and tool button is enabled.
             // It is expected true in all three views.
             for (QAction* a : {f.MenuJobNew, f.MenuJobOpen, f.MenuJobSave, f.MenuJobSaveAs, f.MenuJobPrint,
                                f.MenuJobExit, f.MenuReceive, f.MenuDefDataForm, f.HelpAbout})
                 if (!a->isEnabled()) return false;
             for (QToolButton* b : {f.Button_New, f.Button_Save, f.Button_Open, f.Button_Print, f.Button_Import})
                 if (!b->isEnabled()) return false;
             return true;
         }, true, true, true},
    };
    // A fresh Harness starts in the table view, so the first pass checks the inTable column.
    Harness h;
    for (const auto& r : rows) EXPECT_EQ(r.enabled(h.form), r.inTable) << r.name;
    h.form.Doc().SetCoordMode(0);
    h.form.Doc().SetRawMode(0);
    h.form.ShowTextView();
    for (const auto& r : rows) EXPECT_EQ(r.enabled(h.form), r.inText) << r.name;
    // The text view uses the single-text status bar; returning to the table restores the panels.
    EXPECT_TRUE(h.form.SimplePanel());
    h.form.Doc().SetRawMode(1);
    h.form.ShowTextView();
    for (const auto& r : rows) EXPECT_EQ(r.enabled(h.form), r.inRawText) << r.name;
    h.form.Doc().SetCoordMode(1);
    h.form.ShowTableView();
    for (const auto& r : rows) EXPECT_EQ(r.enabled(h.form), r.inTable) << r.name;
    EXPECT_FALSE(h.form.SimplePanel());
}

// Sending QStatusTipEvent stands for the hint Qt raises when the pointer rests on a button.
TEST(MainWindow, ToolButtonHintsGoToTheStatusBar) {
    Harness h;
    EXPECT_EQ(h.form.Button_New->toolTip(), QStringLiteral("New"));
    EXPECT_EQ(h.form.Button_Find->toolTip(), QStringLiteral("Find"));
    EXPECT_EQ(h.form.Button_Find->statusTip(), QStringLiteral("Find  record acording the name entered "));
    QStatusTipEvent tip(h.form.Button_New->statusTip());
    QApplication::sendEvent(h.form.Button_New, &tip);
    EXPECT_EQ(h.form.StatusPanelText(0), QStringLiteral("Creat a new job file"));

    // In the text view the hint goes to the simple status text. Panel 0 keeps the earlier tip, as
    // the last check shows.
    h.form.Doc().SetCoordMode(0);
    h.form.ShowTextView();
    QStatusTipEvent tip2(h.form.Button_Open->statusTip());
    QApplication::sendEvent(h.form.Button_Open, &tip2);
    EXPECT_EQ(h.form.SimpleStatusText(), QStringLiteral("Open an existing job file"));
    EXPECT_EQ(h.form.StatusPanelText(0), QStringLiteral("Creat a new job file"));
}

// SetCell alone does not arm the recount; StringGrid1KeyDown does, and it also marks the job
// modified. AppIdle then recounts once and clears TableEdited.
TEST(MainWindow, IdleRecountRunsOnceAfterTypingAndMovingRows) {
    Harness h;
    h.form.AppIdle();  // the first recount after start-up
    h.form.SetCell(0, 1, "P1");
    h.form.SetCell(1, 1, "1");
    h.form.SetCell(2, 1, "2");
    h.form.StringGrid1KeyDown(Qt::Key_A);  // a key typed in the table arms the recount
    EXPECT_TRUE(h.form.Modified());
    h.form.AppIdle();                      // cells changed: counted in the same row
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:1"));
    // TableEdited at 0 means the recount is disarmed after it ran.
    EXPECT_EQ(h.form.TableEdited, 0);
    ASSERT_TRUE(h.form.SetCurrentCell(0, 2));
    h.form.AppIdle();
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:1"));

    // Moves without a key after the recount do not count again.
    h.form.SetCell(0, 3, "P3");
    // Row 3 becomes a complete record, but with no key pressed since the last recount, moving to
    // row 5 and idling leaves Total at 1.
    h.form.SetCell(1, 3, "1");
    h.form.SetCell(2, 3, "2");
    ASSERT_TRUE(h.form.SetCurrentCell(0, 5));
    h.form.AppIdle();
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:1"));
    // An arrow key arms it again.
    h.form.StringGrid1KeyDown(Qt::Key_Down);
    // After the Down key has armed it, moving to row 6 and idling counts rows 1 and 3, giving
    // Total:2.
    ASSERT_TRUE(h.form.SetCurrentCell(0, 6));
    h.form.AppIdle();
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:2"));
    // A key that changes no cell, the row kept: no recount until it moves.
    h.form.StringGrid1KeyDown(Qt::Key_Left);
    // Left changes no cell and keeps the row, so this idle call does not recount. TableEdited
    // stays 1, armed for a later move.
    h.form.AppIdle();
    EXPECT_EQ(h.form.TableEdited, 1);
}

// AppIdle is never called directly here. Only the event loop's idle signal can produce Total:1.
TEST(MainWindow, IdleRecountRunsFromTheEventLoop) {
    Harness h;
    h.form.SetCell(0, 1, "P1");
    h.form.SetCell(1, 1, "1");
    h.form.SetCell(2, 1, "2");
    h.form.StringGrid1KeyDown(Qt::Key_A);
    ASSERT_TRUE(h.form.SetCurrentCell(0, 4));
    // Run a real event loop: when its queue empties the dispatcher
    // announces idle.
    QEventLoop loop;
    // The 50 ms single shot ends the loop, so the test cannot hang if idle never comes.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:1"));
}

// The Row panel shows the current cell's row whatever its column.
TEST(MainWindow, RowNumberFollowsTheCurrentCell) {
    Harness h;
    ASSERT_TRUE(h.form.SetCurrentCell(2, 17));
    EXPECT_EQ(h.form.StatusPanelText(2), QStringLiteral("Row:17"));
}

TEST(MainWindow, MenuShortcutsWinOverTheCellEditor) {
    Harness h;
    // ShowActive gives the window focus, so the key clicks below reach the cell editor and its
    // shortcuts.
    h.ShowActive();
    h.form.SetCell(0, 1, "P1");
    h.form.SetCell(1, 1, "1");
    h.form.SetCell(2, 1, "2");
    h.form.SetCell(0, 3, "P3");
    h.form.SetCell(1, 3, "5");
    h.form.SetCell(2, 3, "6");
    ASSERT_TRUE(h.form.SetCurrentCell(0, 2));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Ctrl+U (Update) closes the gap of row 2 instead of acting in the editor.
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    // Row 2 was empty, so Update moves row 3 up into it, and Total becomes 2.
    EXPECT_EQ(h.form.Cell(0, 2), "P3");
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:2"));
    // Ctrl+E asks before erasing.
    h.prompter.Answer(PromptAnswer::No);
    // The editor is looked up again after Update rather than reusing the earlier pointer.
    editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0].text, QStringLiteral("Do you really want to delete this record?"));
}

// The box is 343 by 223 pixels and reads Version 2.3.
TEST(AboutBox, SplashClosesByItsTimerAndAClickClosesIt) {
    {
        TAboutBox box;
        EXPECT_EQ(box.size(), QSize(343, 223));
        EXPECT_EQ(box.Version->text(), QStringLiteral("Version 2.3"));
        // Once Timer1 has started, exec returns without any input. The bounds accept a close
        // between 1.4 and 5 seconds.
        box.Timer1->start();
        QElapsedTimer t;
        t.start();
        box.exec();
        EXPECT_GE(t.elapsed(), 1400);
        EXPECT_LT(t.elapsed(), 5000);
    }
    {
        TAboutBox box;  // from Help: no timer, a click closes it
        QTimer::singleShot(50, &box, [&box]() { QTest::mouseClick(box.Label1, Qt::LeftButton); });
        // Without a click exec would return 99 after 4 seconds, so a missed click fails the
        // comparison instead of blocking.
        QTimer::singleShot(4000, &box, [&box]() { box.done(99); });
        EXPECT_EQ(box.exec(), QDialog::Accepted);
    }
}

}  // namespace
