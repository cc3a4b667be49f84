// Code page 936 text in the window: cells, the cell editor, pasting, the
// cut to 8 bytes, Find, the plan view's labels and tooltips, and saving.
#include <gtest/gtest.h>

#include <QClipboard>
#include <functional>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/PlanView.h"
#include "app/RecordTable.h"
#include "app/TextCodec.h"
#include "gui_helpers.h"

namespace {

// 北京 and 树木 in code page 936.
const std::string kBeijing = "\xB1\xB1\xBE\xA9";
const std::string kTree = "\xCA\xF7\xC4\xBE";

// Rows are counted from 1, as SetCell and Cell count them, and turned into the model's 0-based
// row; the result is the text the grid shows, not the stored bytes.
QString Shown(TForm1& form, int col, int row) {
    return form.GridModel->data(form.GridModel->index(row - 1, col), Qt::DisplayRole).toString();
}

// Each case goes into its own row of column 4 and must show the same text in the grid and from
// DecodeCp936, so the table and the decoder cannot drift apart.
TEST(ChineseText, CellsShowCodePage936) {
    const struct {
        std::string bytes;
        QString shown;
    } cases[] = {
        {kBeijing, QStringLiteral("北京")},
        {kTree + kTree, QStringLiteral("树木树木")},
        {"A" + kBeijing + "1", QStringLiteral("A北京1")},
        // A byte that starts no character shows as U+FFFD, one per byte.
        {"\xFF" "AB", QStringLiteral("\uFFFDAB")},
        {"AB\xB1", QStringLiteral("AB\uFFFD")},
        {"\x80\xB1 ", QStringLiteral("\uFFFD\uFFFD ")},
        // A GB18030 four-byte character.
        {"\x81\x30\x81\x30", QStringLiteral("\u0080")},
        {"P1", QStringLiteral("P1")},
    };
    Harness h;
    int row = 1;
    for (const auto& c : cases) {
        h.form.SetCell(4, row, c.bytes);
        EXPECT_EQ(Shown(h.form, 4, row), c.shown) << c.bytes;
        EXPECT_EQ(DecodeCp936(c.bytes), c.shown) << c.bytes;
        ++row;
    }
}

// Keys pressed in the open editor of a cell that holds `bytes`; the cell
// must then hold `after`, byte for byte.
TEST(ChineseText, EditingKeepsTheBytesOfWhatWasNotChanged) {
    // Each case drives the open editor through `keys`; bytes around the edit that do not decode
    // must come back unchanged.
    const struct {
        const char* legend;
        std::string bytes;
        std::function<void(QLineEdit*)> keys;
        std::string after;
    } cases[] = {
        {"typed after Chinese", kBeijing, [](QLineEdit* e) { QTest::keyClicks(e, "A"); }, kBeijing + "A"},
        {"typed before Chinese", kBeijing,
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClicks(e, "7");
         },
         "7" + kBeijing},
        {"Backspace takes one character", kBeijing, [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); },
         "\xB1\xB1"},
        {"an undecodable byte stays", "A\xFF" "B", [](QLineEdit* e) { QTest::keyClicks(e, "C"); }, "A\xFF" "BC"},
        {"an undecodable byte deleted", "\xFF" + kTree,
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_Home);
             QTest::keyClick(e, Qt::Key_Delete);
         },
         kTree},
        {"between two characters", kTree,
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_Left);
             QTest::keyClicks(e, "X");
         },
         "\xCA\xF7X\xC4\xBE"},
        {"a four-byte character stays", "\x81\x30\x81\x30", [](QLineEdit* e) { QTest::keyClicks(e, "1"); },
         "\x81\x30\x81\x30" "1"},
    };
    // A fresh window per case keeps cells and prompter messages from carrying over; it is shown
    // and active because the keys go to the cell editor.
    for (const auto& c : cases) {
        Harness h;
        h.ShowActive();
        h.form.SetCell(4, 1, c.bytes);
        ASSERT_TRUE(h.form.SetCurrentCell(4, 1));
        QLineEdit* editor = h.form.StringGrid1->Editor();
        ASSERT_NE(editor, nullptr) << c.legend;
        // The cursor goes to the end without selecting, so typed text is appended; cases that need
        // another place press Home or Left first. Left from the end steps over one whole
        // character, here the two bytes C4 BE.
        editor->end(false);
        c.keys(editor);
        // The cell is read while the editor is still open, so its bytes must already follow the
        // keys without leaving the cell.
        EXPECT_EQ(h.form.Cell(4, 1), c.after) << c.legend;
        EXPECT_TRUE(h.prompter.messages.empty()) << c.legend;
    }
}

// Column 0 is PT, 1 is N and 4 is CODE. For "over 8 bytes", ABCDEFG is 7 bytes and 北 adds 2,
// giving the 9 in the message; 北京树木北 alone is 10 bytes.
TEST(ChineseText, PastingKeepsWhatFitsInCodePage936) {
    const struct {
        const char* legend;
        int col;
        std::string before;
        QString pasted;
        bool kept;
        std::string after;
        const char* message;  // the start of the refusal
    } cases[] = {
        {"CODE", 4, "", QStringLiteral("北京"), true, kBeijing, ""},
        {"PT", 0, "", QStringLiteral("树木树木"), true, kTree + kTree, ""},
        {"8 bytes with ASCII", 4, "AB", QStringLiteral("树木X"), true, "AB" + kTree + "X", ""},
        {"over 8 bytes", 4, "ABCDEFG", QStringLiteral("北"), false, "ABCDEFG", "CODE holds at most 8 bytes; with the pasted text it would take 9"},
        {"over 8 bytes alone", 0, "", QStringLiteral("北京树木北"), false, "", "PT holds at most 8 bytes"},
        {"no code page 936 form", 4, "", QStringLiteral("北\U0001F600"), false, "", "The pasted text holds characters"},
        {"the replacement character", 4, "", QStringLiteral("\uFFFD"), false, "", "The pasted text holds characters"},
        {"a number column", 1, "12", QStringLiteral("北"), false, "12", "N, E and Z take numbers only"},
    };
    for (const auto& c : cases) {
        Harness h;
        h.ShowActive();
        h.form.SetCell(c.col, 1, c.before);
        ASSERT_TRUE(h.form.SetCurrentCell(c.col, 1));
        QLineEdit* editor = h.form.StringGrid1->Editor();
        ASSERT_NE(editor, nullptr) << c.legend;
        editor->end(false);
        // Ctrl+V takes what the clipboard holds.
        QGuiApplication::clipboard()->setText(c.pasted);
        // Ctrl+V as the X server sends it: the key with its control
        // character as text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        // sendEvent delivers the key at once, so the cell can be checked on the next line.
        QApplication::sendEvent(editor, &press);
        EXPECT_EQ(h.form.Cell(c.col, 1), c.after) << c.legend;
        // A kept paste leaves no message and the editor shows the new bytes decoded. A refusal
        // gives exactly one Warning starting with the case's text, and the cell and editor keep
        // what was there before.
        if (c.kept) {
            EXPECT_TRUE(h.prompter.messages.empty()) << c.legend;
            EXPECT_EQ(editor->text(), DecodeCp936(c.after)) << c.legend;
        } else {
            ASSERT_EQ(h.prompter.messages.size(), 1u) << c.legend;
            EXPECT_TRUE(h.prompter.messages[0].text.startsWith(QString::fromUtf8(c.message)))
                << c.legend << ": " << h.prompter.messages[0].text.toStdString();
            EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("Warning"));
            // The editor shows the cell again, on the same cell.
            ASSERT_NE(h.form.StringGrid1->Editor(), nullptr) << c.legend;
            EXPECT_EQ(h.form.StringGrid1->Editor()->text(), DecodeCp936(c.before)) << c.legend;
        }
        // In both outcomes the current row is still the first one.
        EXPECT_EQ(h.form.Row(), 1);
    }
}

// The bytes are A, B1 B1 BE A9, CA F7 and C4 BE, 9 in all. The 8th byte, C4, begins a character,
// so cutting at 8 would split it and the cut keeps 7.
TEST(ChineseText, CutToEightBytesNeverSplitsACharacter) {
    Harness h;
    h.ShowActive();
    h.form.SetCell(0, 1, kBeijing + kTree);  // 8 bytes, as loaded
    ASSERT_TRUE(h.form.SetCurrentCell(0, 1));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClicks(editor, "A");
    // While the editor is open, the cell may hold more than 8 bytes.
    ASSERT_EQ(h.form.Cell(0, 1), "A" + kBeijing + kTree);
    // Leaving the cell is what applies the cut; it is reported in status panel 0, not by a message
    // box.
    ASSERT_TRUE(h.form.SetCurrentCell(1, 1));
    EXPECT_EQ(h.form.Cell(0, 1), "A" + kBeijing + "\xCA\xF7");
    EXPECT_EQ(h.form.StatusPanelText(0),
              QStringLiteral("PT cut to 7 bytes: the 8th byte began a double-byte character."));
    EXPECT_TRUE(h.prompter.messages.empty());
}

// Each row gets N and E values beside its name; the expected rows are those after the sort.
TEST(ChineseText, FindMatchesChineseNames) {
    Harness h;
    const std::string names[] = {"P1", kBeijing, kTree, "\x81\x41", "\x81\x61"};
    int row = 1;
    for (const std::string& n : names) {
        h.form.SetCell(0, row, n);
        h.form.SetCell(1, row, "1");
        h.form.SetCell(2, row, "2");
        ++row;
    }
    h.form.Button_SortClick();
    ASSERT_TRUE(h.form.SetCurrentCell(0, 1));
    const struct {
        QString text;
        int row;
    } cases[] = {
        {QStringLiteral("北京"), 2},
        {QStringLiteral(" 树木 "), 3},
        {QString::fromUtf8(DecodeCp936("\x81\x61").toUtf8()), 5},
        {QStringLiteral("p1"), 1},
    };
    // Spaces around the text and letter case do not matter: " 树木 " finds row 3 and "p1" finds P1.
    for (const auto& c : cases) {
        h.form.Edit1->setText(c.text);
        h.form.Button_FindClick();
        EXPECT_EQ(h.form.Row(), c.row) << c.text.toStdString();
    }
    EXPECT_TRUE(h.prompter.messages.empty());
    // A lone 北 finds nothing although 北京 is in the table, so a leading part of a name is no match;
    // a character with no code page 936 form gives the same message. Messages are cleared each
    // time so every failed Find is counted alone.
    for (const QString& none : {QStringLiteral("北"), QStringLiteral("\U0001F600")}) {
        h.prompter.messages.clear();
        h.form.Edit1->setText(none);
        h.form.Button_FindClick();
        ASSERT_EQ(h.prompter.messages.size(), 1u);
        EXPECT_EQ(h.prompter.messages[0].text, QStringLiteral("No matched record found."));
    }
}

TEST(ChineseText, PlanLabelsAndTooltipsShowChinese) {
    Harness h;
    h.form.SetCell(0, 1, kBeijing);
    h.form.SetCell(1, 1, "100");
    h.form.SetCell(2, 1, "200");
    h.form.SetCell(4, 1, kTree + "\xFF");
    // The plan view is reached through its menu, and the canvas reads its records from the table.
    PlanViewMenu* menu = InstallPlanViewMenu(h.form);
    menu->MenuPlanViewClick();
    PlanView* view = menu->View();
    ASSERT_NE(view, nullptr);
    view->RefreshFromTable();
    PlanCanvas* canvas = view->Canvas();
    ASSERT_EQ(canvas->Records().size(), 1u);
    // Z is empty because column 3 was never set; the trailing FF byte of CODE shows as U+FFFD,
    // while the label is the PT text alone.
    EXPECT_EQ(canvas->ToolTipText(0),
              QStringLiteral("PT: 北京\nN: 100\nE: 200\nZ: \nCODE: 树木\uFFFD"));
    EXPECT_EQ(canvas->Label(0), QStringLiteral("北京"));
}

TEST(ChineseText, SavingAfterAnotherEditKeepsTheBytes) {
    QTemporaryDir dir;
    const QString bdt = dir.filePath("gbk.BDT");
    // The second line holds bytes that do not decode: FF after P, and a lone lead byte B1 after A.
    const std::string first = MakeCoordLine(kBeijing, kTree + kTree, "1.5", "2.5", "3.5") + "\r\n";
    const std::string second = MakeCoordLine("P\xFF", "A\xB1", "4.5", "5.5", "6.5") + "\r\n";
    WriteBytes(bdt, first + second);
    Harness h;
    h.ShowActive();
    // ChooseFile scripts the answer to the Open dialog that MenuJobOpenClick shows.
    h.prompter.ChooseFile(bdt);
    h.form.MenuJobOpenClick();
    ASSERT_EQ(h.form.Cell(4, 1), kTree + kTree);
    // Column 1 of row 2 is N, whose 4.5 becomes 4.51 once "1" is appended.
    ASSERT_TRUE(h.form.SetCurrentCell(1, 2));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    editor->end(false);
    QTest::keyClicks(editor, "1");
    // Moving to another cell ends the edit before saving.
    ASSERT_TRUE(h.form.SetCurrentCell(0, 1));
    h.form.MenuJobSaveClick();
    // Only N changes on the second line; the first line and the undecodable bytes are written back
    // as they were read.
    EXPECT_EQ(ReadBytes(bdt), first + MakeCoordLine("P\xFF", "A\xB1", "4.51", "5.5", "6.5") + "\r\n");
}

// N "1.5x" is not a number, so Send refuses with a single message that names the point by its
// decoded PT and quotes the bad N value.
TEST(ChineseText, UploadRefusalNamesTheChinesePoint) {
    Harness h;
    h.form.SetCell(0, 1, kBeijing);
    h.form.SetCell(1, 1, "1.5x");
    h.form.SetCell(2, 1, "2");
    h.form.Menu_SendClick();
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.prompter.messages[0].text.contains(QStringLiteral("(北京), N \"1.5x\"")))
        << h.prompter.messages[0].text.toStdString();
}

}  // namespace
