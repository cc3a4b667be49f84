// Undo and redo of the job's edits through the main window: every kind of
// step gives back the exact bytes, the cursor cell and the modified mark,
// the Edit menu says what it will take back, typing in one cell is one step,
// and the history holds a hundred steps.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <functional>

#include "app/RecordTable.h"
#include "gui_helpers.h"
#include "records/JobText.h"

namespace {

// What Save would write for the table as it stands, and the cells of its
// first rows (Update changes the table, not the bytes).
std::string SavedBytes(TForm1& form) {
    form.TableToLines();
    std::string s = JoinLinesCRLF(form.Doc().Lines()) + "|";
    for (int r = 1; r <= 6; ++r)
        for (int c = 0; c < 5; ++c) s += form.Cell(c, r) + "|";
    return s;
}

struct Cursor {
    int col, row;
    bool operator==(const Cursor& o) const { return col == o.col && row == o.row; }
};
Cursor At(const TForm1& form) { return {form.Col(), form.Row()}; }

const std::string kJob = MakeCoordLine("P1", "C1", "0012.500", "2", "3") + "\r\n" +
                         MakeCoordLine("P2", "", "", "20", "30") + "\r\n" +  // no N: incomplete
                         MakeCoordLine("P3", "C3", "100", "200", "300") + "\r\n";

struct Rig {
    QTemporaryDir dir;
    Harness h;
    Rig() {
        h.ShowActive();
        WriteBytes(dir.filePath(QStringLiteral("site.BDT")), kJob);
        h.prompter.ChooseFile(dir.filePath(QStringLiteral("site.BDT")));
        h.form.MenuJobOpenClick();
    }
    TForm1& form() { return h.form; }
};

TEST(Undo, EveryStepGivesBackTheBytesTheCursorAndTheMark) {
    const struct {
        const char* legend;
        std::function<void(Rig&)> act;
        QString text;  // what the Edit menu names
        Cursor where;   // the cell the step was made in: undo goes back there
        Cursor redone;  // where the step left the cursor: redo goes there
    } cases[] = {
        {"typing in a cell, checked when left",
         [](Rig& r) {
             ASSERT_TRUE(r.form().SetCurrentCell(1, 3));
             QLineEdit* ed = r.form().StringGrid1->Editor();
             ASSERT_NE(ed, nullptr);
             ed->selectAll();
             QTest::keyClicks(ed, QStringLiteral("0099.50"));
             QTest::keyClick(ed, Qt::Key_Return);  // the check makes it 99.5
             ASSERT_EQ(r.form().Cell(1, 3), "99.5");
         },
         QStringLiteral("Edit N of row 3"), {1, 3}, {1, 3}},
        {"Erase",
         [](Rig& r) {
             ASSERT_TRUE(r.form().SetCurrentCell(2, 3));
             r.h.prompter.Answer(PromptAnswer::Yes);
             r.form().MenuDelRecClick();
         },
         QStringLiteral("Erase row 3"), {2, 3}, {2, 3}},
        {"Update",
         [](Rig& r) {
             ASSERT_TRUE(r.form().SetCurrentCell(4, 3));
             r.form().MenuSortRecClick();
             ASSERT_EQ(r.form().Cell(0, 2), "P3");
         },
         QStringLiteral("Update 2 records"), {4, 3}, {4, 3}},
        {"Clear",
         [](Rig& r) {
             ASSERT_TRUE(r.form().SetCurrentCell(3, 2));
             r.form().MenuClearRecClick();
         },
         QStringLiteral("Clear 2 records"), {3, 2}, {0, 1}},
        {"Import",
         [](Rig& r) {
             ASSERT_TRUE(r.form().SetCurrentCell(1, 2));
             const QString csv = r.dir.filePath(QStringLiteral("in.csv"));
             WriteBytes(csv, "Q1,1,2,3,X\r\nQ2,4,5\r\n");
             r.h.prompter.ChooseFile(csv, 2);
             r.form().MenuJobImportClick();
             ASSERT_EQ(r.form().Cell(0, 2), "Q2");
             ASSERT_EQ(r.form().Doc().Untitled(), 1);
         },
         QStringLiteral("Import 2 records"), {1, 2}, {0, 1}},
    };
    for (const auto& c : cases) {
        Rig r;
        TForm1& form = r.form();
        ASSERT_FALSE(form.Modified()) << c.legend;
        const std::string before = SavedBytes(form);
        c.act(r);
        ASSERT_TRUE(form.History().CanUndo()) << c.legend;
        EXPECT_EQ(QString::fromStdString(form.History().UndoText()), c.text) << c.legend;
        EXPECT_EQ(form.MenuUndo->text(), QStringLiteral("&Undo ") + c.text) << c.legend;
        EXPECT_TRUE(form.MenuUndo->isEnabled()) << c.legend;
        EXPECT_TRUE(form.Modified()) << c.legend;
        const std::string after = SavedBytes(form);
        EXPECT_NE(after, before) << c.legend;

        form.MenuUndo->trigger();
        EXPECT_EQ(SavedBytes(form), before) << c.legend;
        EXPECT_FALSE(form.Modified()) << c.legend << ": back at the saved point";
        EXPECT_EQ(form.MenuRedo->text(), QStringLiteral("&Redo ") + c.text) << c.legend;
        EXPECT_EQ(form.Doc().Untitled(), 0) << c.legend;
        EXPECT_TRUE(At(form) == c.where) << c.legend;

        form.MenuRedo->trigger();
        EXPECT_EQ(SavedBytes(form), after) << c.legend;
        EXPECT_TRUE(form.Modified()) << c.legend;
        EXPECT_TRUE(At(form) == c.redone) << c.legend;

        form.MenuUndo->trigger();
        EXPECT_TRUE(At(form) == c.where) << c.legend;
        EXPECT_EQ(form.StatusPanelText(1), QStringLiteral("Total:2")) << c.legend;
    }
}

TEST(Undo, TheCursorGoesBackToTheCellOfTheStep) {
    Rig r;
    TForm1& form = r.form();
    ASSERT_TRUE(form.SetCurrentCell(2, 3));
    r.h.prompter.Answer(PromptAnswer::Yes);
    form.MenuDelRecClick();
    ASSERT_TRUE(form.SetCurrentCell(4, 1));
    form.MenuClearRecClick();  // leaves the cursor on PT of row 1
    ASSERT_TRUE(form.SetCurrentCell(3, 2));
    form.MenuUndo->trigger();  // Clear: back where Clear was given
    EXPECT_TRUE(At(form) == (Cursor{4, 1}));
    EXPECT_EQ(form.Cell(0, 3), "");
    form.MenuUndo->trigger();  // Erase: back on the erased row
    EXPECT_TRUE(At(form) == (Cursor{2, 3}));
    EXPECT_EQ(form.Cell(0, 3), "P3");
    form.MenuRedo->trigger();
    EXPECT_TRUE(At(form) == (Cursor{2, 3}));
    EXPECT_EQ(form.Cell(0, 3), "");
}

TEST(Undo, TypingInOneCellIsOneStepAndLeavingItEndsTheStep) {
    Rig r;
    TForm1& form = r.form();
    ASSERT_TRUE(form.SetCurrentCell(0, 4));
    QLineEdit* ed = form.StringGrid1->Editor();
    ASSERT_NE(ed, nullptr);
    QTest::keyClicks(ed, QStringLiteral("NEW"));
    QTest::keyClick(ed, Qt::Key_Return);
    ed = form.StringGrid1->Editor();
    ASSERT_NE(ed, nullptr);
    QTest::keyClicks(ed, QStringLiteral("5.5"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(form.History().Count(), 2u) << "one step a cell";
    ASSERT_TRUE(form.SetCurrentCell(0, 4));  // back into PT: a new stay, a new step
    ed = form.StringGrid1->Editor();
    ASSERT_NE(ed, nullptr);
    ed->end(false);
    QTest::keyClicks(ed, QStringLiteral("2"));
    EXPECT_EQ(form.History().Count(), 3u);
    EXPECT_EQ(form.Cell(0, 4), "NEW2");

    // Ctrl+Z in the editor is the job's undo, not the editor's own.
    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.Cell(0, 4), "NEW");
    ASSERT_NE(form.StringGrid1->Editor(), nullptr);
    EXPECT_EQ(form.StringGrid1->Editor()->text(), QStringLiteral("NEW"));
    QTest::keyClick(form.StringGrid1->Editor(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(form.StringGrid1->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.Cell(0, 4), "");
    EXPECT_EQ(form.Cell(1, 4), "");
    EXPECT_FALSE(form.Modified());
    // Both redo keys.
    QTest::keyClick(form.StringGrid1->Editor(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(form.StringGrid1->Editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.Cell(0, 4), "NEW");
    EXPECT_EQ(form.Cell(1, 4), "5.5");
}

TEST(Undo, UndoingToTheSavedPointClearsTheMark) {
    Rig r;
    TForm1& form = r.form();
    form.SetCell(0, 1, "A1");
    ASSERT_TRUE(form.Modified());
    ASSERT_TRUE(form.Save());
    EXPECT_FALSE(form.Modified());
    form.SetCell(0, 1, "A12");  // after a save, typing on is a step of its own
    EXPECT_TRUE(form.Modified());
    form.MenuUndo->trigger();
    EXPECT_EQ(form.Cell(0, 1), "A1");
    EXPECT_FALSE(form.Modified()) << "what is on the disk";
    form.MenuUndo->trigger();
    EXPECT_EQ(form.Cell(0, 1), "P1");
    EXPECT_TRUE(form.Modified()) << "the file holds A1";
    form.MenuRedo->trigger();
    EXPECT_FALSE(form.Modified());
    // New and Open start a new history.
    form.MenuRedo->trigger();
    ASSERT_TRUE(form.History().CanUndo());
    r.h.prompter.Answer(PromptAnswer::No);
    form.MenuJobNewClick();
    EXPECT_FALSE(form.History().CanUndo());
    EXPECT_FALSE(form.MenuUndo->isEnabled());
    EXPECT_EQ(form.MenuUndo->text(), QStringLiteral("&Undo"));
}

TEST(Undo, AHundredStepsBack) {
    Rig r;
    TForm1& form = r.form();
    for (int i = 1; i <= 105; ++i) form.SetCell(0, 10 + i, "S" + std::to_string(i));
    int undone = 0;
    while (form.History().CanUndo()) {
        form.MenuUndo->trigger();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(form.Cell(0, 15), "S5") << "the oldest steps beyond the hundred are gone";
    EXPECT_EQ(form.Cell(0, 16), "");
    EXPECT_EQ(form.Cell(0, 115), "");
    EXPECT_TRUE(form.Modified()) << "the saved point was dropped with them";
}

}  // namespace
