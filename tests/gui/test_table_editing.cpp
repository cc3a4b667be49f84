// Record-table editing: typing into cells, the leave-cell check, Enter,
// Find, Update, Erase and Clear.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "app/RecordTable.h"
#include "gui_helpers.h"

namespace {

// Each case types into its own row, rows 1 to 5, and expects the cell to hold only the characters
// that column keeps. For example, PT drops the blank and the comma of "Ab1 .-,x" to give "Ab1.-x".
// N keeps digits, '.' and '-' of "12a.5 -e" to give "12.5-". Z keeps nothing of "z".
TEST(TableEditing, TypedKeysPerColumn) {
    const struct {
        int col;
        const char* typed;
        const char* cell;
    } cases[] = {
        {0, "Ab1 .-,x", "Ab1.-x"},
        {4, "c_d+E9", "cdE9"},
        {1, "12a.5 -e", "12.5-"},
        {2, "1,5", "15"},
        {3, "z", ""},
    };
    Harness h;
    h.ShowActive();
    int row = 1;
    for (const auto& c : cases) {
        ASSERT_TRUE(h.form.SetCurrentCell(c.col, row));
        QLineEdit* editor = h.form.StringGrid1->Editor();
        ASSERT_NE(editor, nullptr) << c.typed;
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.cell)) << c.typed;
        EXPECT_EQ(h.form.Cell(c.col, row), c.cell) << c.typed;  // the cell follows the editor
        // Non-ASCII characters are refused too.
        for (const QString& t : {QStringLiteral("é"), QStringLiteral("中"), QStringLiteral("！")}) {
            // Each one is sent as a bare key press with key code 0 and only the text, so the
            // editor must refuse it by its character, not by its key.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, t);
            QApplication::sendEvent(editor, &press);
        }
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.cell)) << c.typed;
        EXPECT_FALSE(editor->testAttribute(Qt::WA_InputMethodEnabled));
        ++row;
    }
    EXPECT_TRUE(h.form.Modified());
    // Five cells were edited, yet the counter is expected to stand at 1.
    EXPECT_EQ(h.form.TableEdited, 1);
}

// Each case writes row 2 and then tries to move to row 3. A kept value may be rewritten:
// "0012.500" becomes "12.5" and a lone "-" becomes "0". The numeric columns take 10000000 and
// -1000000 but refuse 10000000.001 and -1000000.5. PT is cut to 8 characters, while CODE and an
// empty cell pass as they are.
TEST(TableEditing, LeavingACellChecksIt) {
    const struct {
        int col;
        const char* text;
        bool moved;
        const char* after;
    } cases[] = {
        {1, "0012.500", true, "12.5"},
        {2, "-", true, "0"},
        {3, "10000000", true, "10000000"},
        {1, "10000000.001", false, "10000000.001"},
        {2, "-1000000", true, "-1000000"},
        {3, "-1000000.5", false, "-1000000.5"},
        {0, "ABCDEFGHIJ", true, "ABCDEFGH"},
        {4, "  CODE  ", true, "  CODE  "},
        {1, "", true, ""},
    };
    for (const auto& c : cases) {
        // A fresh harness per case, so the message list and the current cell start clean.
        Harness h;
        ASSERT_TRUE(h.form.SetCurrentCell(c.col, 2));
        h.form.SetCell(c.col, 2, c.text);
        EXPECT_EQ(h.form.SetCurrentCell(c.col, 3), c.moved) << c.text;
        // On a refused move the current row stays at 2 and the cell keeps its text unchanged.
        EXPECT_EQ(h.form.Row(), c.moved ? 3 : 2) << c.text;
        EXPECT_EQ(h.form.Cell(c.col, 2), c.after) << c.text;
        if (c.moved) {
            EXPECT_TRUE(h.prompter.messages.empty()) << c.text;
        } else {
            // A refused move shows exactly one warning, with the Information icon.
            ASSERT_EQ(h.prompter.messages.size(), 1u) << c.text;
            EXPECT_EQ(h.prompter.messages[0].text, QStringLiteral("Over range！\nPlease input again."));
            EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("Warning"));
            EXPECT_EQ(h.prompter.messages[0].icon, PromptIcon::Information);
        }
    }
}

// Same check as above, but driven by real key events in the open editor instead of direct cell
// writes.
TEST(TableEditing, TheCheckSeesWhatWasTypedAndRewritesTheEditor) {
    Harness h;
    h.ShowActive();
    ASSERT_TRUE(h.form.SetCurrentCell(1, 1));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("0012.500"));
    // Return runs the same leave-cell check as a move, here from column 1 to column 2.
    QTest::keyClick(editor, Qt::Key_Return);  // Enter moves right
    EXPECT_EQ(h.form.Col(), 2);
    EXPECT_EQ(h.form.Cell(1, 1), "12.5");
    // Moving back shows the rewritten text, not the typed one.
    ASSERT_TRUE(h.form.SetCurrentCell(1, 1));
    ASSERT_NE(h.form.StringGrid1->Editor(), nullptr);
    // The reopened editor reads the stored, rewritten value, not the typed digits.
    EXPECT_EQ(h.form.StringGrid1->Editor()->text(), QStringLiteral("12.5"));

    // Out of range: the move is refused and the typed text stays.
    editor = h.form.StringGrid1->Editor();
    // Selecting all makes the typed digits replace "12.5" instead of being appended to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("20000000"));
    // Down is refused: the cursor stays on (1, 1), the cell holds the raw typed text, and one
    // message is recorded.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(h.form.Row(), 1);
    EXPECT_EQ(h.form.Col(), 1);
    EXPECT_EQ(h.form.Cell(1, 1), "20000000");
    EXPECT_EQ(h.prompter.messages.size(), 1u);
}

// Enter steps one column right and wraps from the last column, 4, to column 0 of the next row. At
// row 3000 it wraps the column but the row stays.
TEST(TableEditing, EnterMovesRightAndDownButNotPastTheLastRow) {
    Harness h;
    ASSERT_TRUE(h.form.SetCurrentCell(3, 5));
    // The key handler is called directly, with no editor involved.
    h.form.StringGrid1KeyDown(Qt::Key_Return);
    EXPECT_EQ(h.form.Col(), 4);
    EXPECT_EQ(h.form.Row(), 5);
    h.form.StringGrid1KeyDown(Qt::Key_Return);
    EXPECT_EQ(h.form.Col(), 0);
    EXPECT_EQ(h.form.Row(), 6);
    ASSERT_TRUE(h.form.SetCurrentCell(4, 3000));
    h.form.StringGrid1KeyDown(Qt::Key_Enter);
    EXPECT_EQ(h.form.Col(), 0);
    EXPECT_EQ(h.form.Row(), 3000);
}

// The vector's first entry fills table row 1. Columns a short entry leaves out are not written.
void FillRows(TForm1& form, const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) form.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
}

// Matching is on the whole PT, ignoring case: "p1" finds rows 1 and 3 but not "P10".
TEST(TableEditing, FindWrapsAndIgnoresCase) {
    Harness h;
    FillRows(h.form, {{"P1", "1", "1"}, {"P10", "1", "1"}, {"p1", "1", "1"}, {"Q", "1", "1"}});
    h.form.Edit1->setText(QStringLiteral("p1"));
    // Find searches the line store, so before Update it neither moves nor shows a message.
    h.form.Button_FindClick();  // the line store is empty: nothing happens
    EXPECT_EQ(h.form.Row(), 1);
    EXPECT_TRUE(h.prompter.messages.empty());

    h.form.Button_SortClick();  // Update fills the line store
    ASSERT_TRUE(h.form.SetCurrentCell(0, 1));
    // Starting on row 1, the search begins after the current row, so it goes 3, then wraps to 1,
    // then back to 3.
    const int expectedRows[] = {3, 1, 3};
    for (int expected : expectedRows) {
        h.form.Button_FindClick();
        EXPECT_EQ(h.form.Row(), expected);
        EXPECT_EQ(h.form.Col(), 0);
    }
    h.form.Edit1->setText(QStringLiteral("  q "));  // the search text is trimmed
    h.form.Button_FindClick();
    EXPECT_EQ(h.form.Row(), 4);
    // When the only match is the current row, the wrap comes back round to that same row.
    h.form.Button_FindClick();  // the only match is the current row: found again
    EXPECT_EQ(h.form.Row(), 4);
    EXPECT_TRUE(h.prompter.messages.empty());

    // "P" is no row's whole PT, so the message appears and the row does not change.
    h.form.Edit1->setText(QStringLiteral("P"));
    h.form.Button_FindClick();
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0].text, QStringLiteral("No matched record found."));
    EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("Message"));
    EXPECT_EQ(h.prompter.messages[0].icon, PromptIcon::None);
    EXPECT_EQ(h.form.Row(), 4);
}

TEST(TableEditing, UpdateClosesGapsAndErasedRows) {
    Harness h;
    FillRows(h.form, {{"P1", "1", "2", "3", "A"},
                      {"P2", "1", "2", "3", "B"},
                      {"P3", "1", "2", "3", "C"},
                      {},
                      {"P5", " 7 ", "8", "", "LONGCODE99"}});
    ASSERT_TRUE(h.form.SetCurrentCell(0, 2));
    // Answering No to the first prompt leaves row 2 untouched, but that prompt is still recorded
    // as messages[0].
    h.prompter.Answer(PromptAnswer::No);
    h.form.Button_DelClick();
    EXPECT_EQ(h.form.Cell(0, 2), "P2");
    h.prompter.Answer(PromptAnswer::Yes);
    h.form.MenuDelRecClick();
    ASSERT_EQ(h.prompter.messages.size(), 2u);
    EXPECT_EQ(h.prompter.messages[1].icon, PromptIcon::Question);
    EXPECT_EQ(h.prompter.messages[1].buttons, PromptYes | PromptNo);
    // Erase blanks the row in place; the total drops from 4 complete rows to 3.
    EXPECT_EQ(h.form.Cell(0, 2), "");
    EXPECT_EQ(h.form.Cell(0, 3), "P3");  // rows below do not move up yet
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:3"));
    EXPECT_EQ(h.form.TableEdited, 1);

    // Update rebuilds the store and the table. Blank rows close up, " 7 " shows as "7", the empty
    // Z becomes "0.000", CODE is cut to 8 characters, and row 4 ends empty.
    h.form.MenuSortRecClick();
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:3"));
    const char* expected[4][5] = {{"P1", "1", "2", "3", "A"},
                                  {"P3", "1", "2", "3", "C"},
                                  {"P5", "7", "8", "0.000", "LONGCODE"},
                                  {"", "", "", "", ""}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(h.form.Cell(c, r + 1), expected[r][c]) << r << "," << c;
}

// Erasing with no complete rows leaves the total at 0 rather than going below it.
TEST(TableEditing, EraseOnAnEmptyJobNeverShowsANegativeTotal) {
    Harness h;
    h.prompter.Answer(PromptAnswer::Yes);
    h.form.Button_DelClick();
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:0"));
}

TEST(TableEditing, ClearEmptiesWithoutAsking) {
    Harness h;
    FillRows(h.form, {{"P1", "1", "2"}, {"P2", "1", "2"}});
    h.form.Button_SortClick();
    ASSERT_TRUE(h.form.SetCurrentCell(2, 2));
    // Clear asks nothing, empties the line store, and puts the cursor back on row 1, column 0.
    h.form.MenuClearRecClick();
    EXPECT_TRUE(h.prompter.messages.empty());
    EXPECT_TRUE(h.form.Doc().Lines().empty());
    EXPECT_EQ(h.form.Cell(0, 1), "");
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:0"));
    EXPECT_EQ(h.form.Row(), 1);
    EXPECT_EQ(h.form.Col(), 0);
    // Clear is a step of the job's history like any edit: the job is away
    // from its saved point until the step is undone.
    h.form.History().SetSavedPoint();
    h.form.MenuClearRecClick();  // an empty job: no step
    EXPECT_FALSE(h.form.Modified());
}

}  // namespace

namespace {

// With the real message box: the focus leaves the editor while the box is
// up; afterwards the cell is still current, its editor open again with the
// typed text, and typing goes on.
TEST(TableEditing, RealOverRangeMessageKeepsTheCellAndItsEditor) {
    // With no prompter set, the form shows real message boxes.
    SetPrompter(nullptr);
    TForm1 form;
    form.show();
    form.activateWindow();
    (void)QTest::qWaitForWindowActive(&form);
    ASSERT_TRUE(form.SetCurrentCell(1, 1));
    QLineEdit* editor = form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("20000000"));
    int boxes = 0;
    QString boxText;
    // The key press below only returns once the modal box is closed. This timer therefore polls
    // every 20 ms from inside the box's own event loop until a QMessageBox is the active modal
    // widget, then accepts it.
    std::function<void()> closeBox = [&]() {
        if (QWidget* w = QApplication::activeModalWidget()) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                ++boxes;
                boxText = box->text();
                box->accept();
                return;
            }
        }
        // Captured by reference so the lambda can schedule itself again.
        QTimer::singleShot(20, closeBox);
    };
    QTimer::singleShot(20, closeBox);
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(boxText, QStringLiteral("Over range！\nPlease input again."));
    EXPECT_EQ(form.Row(), 1);
    EXPECT_EQ(form.Col(), 1);
    // Lets queued events reopen the editor after focus comes back from the closed box.
    QTest::qWait(50);
    editor = form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("20000000"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("5"));
    EXPECT_EQ(form.Cell(1, 1), "5");
    ASSERT_TRUE(form.SetCurrentCell(1, 2));
    EXPECT_EQ(form.Cell(1, 1), "5");
    form.History().SetSavedPoint();
}

}  // namespace

namespace {

TEST(TableEditing, AClickElsewhereIsRefusedWhileTheCellIsOutOfRange) {
    Harness h;
    h.ShowActive();
    ASSERT_TRUE(h.form.SetCurrentCell(2, 1));
    h.form.SetCell(2, 1, "-2000000");
    // Model rows start at 0, so index (3, 0) is table row 4. Likewise index (0, 2) below is row 1,
    // column 2.
    const QModelIndex target = h.form.GridModel->index(3, 0);  // row 4, PT
    const QPoint at = h.form.StringGrid1->visualRect(target).center();
    QTest::mouseClick(h.form.StringGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // A double click is refused as well; the move is tried at least once, so at least one message
    // appears.
    QTest::mouseDClick(h.form.StringGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_GE(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.form.Row(), 1);
    EXPECT_EQ(h.form.Col(), 2);
    // Gives the editor time to reopen on the out-of-range cell.
    QTest::qWait(20);
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(h.form.StringGrid1->currentIndex(), h.form.GridModel->index(0, 2));
    EXPECT_EQ(editor->text(), QStringLiteral("-2000000"));
    // Once corrected, the click moves.
    h.form.SetCell(2, 1, "-20");
    QTest::mouseClick(h.form.StringGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(h.form.Row(), 4);
    EXPECT_EQ(h.form.Col(), 0);
    // Status panel 2 follows the current row.
    EXPECT_EQ(h.form.StatusPanelText(2), QStringLiteral("Row:4"));
}

}  // namespace
