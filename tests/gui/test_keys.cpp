// Keys of the main window: mnemonics and shortcuts of every menu item,
// Escape in a cell, chords that must not type, and which keys mark the job
// modified.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include "app/PlanView.h"
#include "app/RecordTable.h"
#include "app/UserPrefs.h"
#include "gui_helpers.h"

namespace {

// The letter after the single '&' of a caption, upper case ("&&" is an
// ampersand shown as such); 0 when the caption has none or more than one.
QChar Mnemonic(const QString& text) {
    // Examples: "&File" gives 'F'. "R&&D" skips the pair and gives null. "&A&B" finds 'A', then a
    // second '&', and gives null. A '&' as the last character has no letter, so the loop stops one
    // character short of the end.
    QChar found;
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (!found.isNull()) return QChar();
        found = text.at(i + 1).toUpper();
    }
    return found;
}

TEST(Keys, EveryMenuAndItemHasItsOwnMnemonic) {
    Harness h;
    // The plan view's menu is installed so that its mnemonic is checked against the others on the
    // bar.
    InstallPlanViewMenu(h.form);
    // Recent files in the File menu take the digits 1 to 8; the slots not
    // in use are hidden and have no caption.
    UserPrefs::AddRecentFile(QStringLiteral("/tmp/one.BDT"));
    // The '&' in this name must reach the caption doubled; a lone '&' would count as a second
    // mnemonic and give null.
    UserPrefs::AddRecentFile(QStringLiteral("/tmp/R&D.BDT"));
    h.form.RefreshRecentFiles();
    // Mnemonics must be unique across the menu bar and within each menu; the same letter may
    // appear in two different menus.
    QSet<QChar> bar;
    for (QAction* top : h.form.menuBar()->actions()) {
        const QChar m = Mnemonic(top->text());
        ASSERT_FALSE(m.isNull()) << top->text().toStdString();
        EXPECT_FALSE(bar.contains(m)) << top->text().toStdString();
        bar.insert(m);
        QSet<QChar> items;
        for (QAction* a : top->menu()->actions()) {
            // Separators and hidden recent-file slots have no caption, so they are skipped.
            if (a->isSeparator() || !a->isVisible()) continue;
            const QChar im = Mnemonic(a->text());
            ASSERT_FALSE(im.isNull()) << a->text().toStdString();
            EXPECT_FALSE(items.contains(im)) << a->text().toStdString();
            items.insert(im);
        }
    }
}

TEST(Keys, ShortcutsFollowDesktopHabitsAndNeverClash) {
    Harness h;
    const struct {
        QAction* action;
        QList<QKeySequence> keys;
    } cases[] = {
        {h.form.MenuJobNew, {QKeySequence(QStringLiteral("Ctrl+N"))}},
        {h.form.MenuJobOpen, {QKeySequence(QStringLiteral("Ctrl+O"))}},
        {h.form.MenuJobSave, {QKeySequence(QStringLiteral("Ctrl+S"))}},
        {h.form.MenuJobSaveAs, {QKeySequence(QStringLiteral("Ctrl+Shift+S"))}},
        {h.form.MenuJobPrint, {QKeySequence(QStringLiteral("Ctrl+P"))}},
        {h.form.MenuJobImport, {QKeySequence(QStringLiteral("Ctrl+I"))}},
        {h.form.MenuJobExport, {QKeySequence(QStringLiteral("Ctrl+Shift+E"))}},
        {h.form.MenuJobExit, {QKeySequence(QStringLiteral("Ctrl+X"))}},
        {h.form.MenuUndo, {QKeySequence(QStringLiteral("Ctrl+Z"))}},
        {h.form.MenuRedo, {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}},
        {h.form.MenuSortRec, {QKeySequence(QStringLiteral("Ctrl+U"))}},
        {h.form.MenuDelRec, {QKeySequence(QStringLiteral("Ctrl+E"))}},
        {h.form.MenuClearRec, {QKeySequence(QStringLiteral("Ctrl+L"))}},
        {h.form.MenuReceive, {QKeySequence(Qt::Key_F9)}},
        {h.form.Menu_Send, {QKeySequence(Qt::Key_F10)}},
        {h.form.MenuDefDataForm, {QKeySequence(QStringLiteral("Ctrl+D"))}},
        {h.form.HelpAbout, {QKeySequence(Qt::Key_F1)}},
    };
    // Keys are compared as their string form across all listed actions; a key used twice fails.
    // Redo alone has two keys.
    QSet<QString> seen;
    for (const auto& c : cases) {
        EXPECT_EQ(c.action->shortcuts(), c.keys) << c.action->text().toStdString();
        for (const QKeySequence& k : c.keys) {
            EXPECT_FALSE(seen.contains(k.toString())) << k.toString().toStdString();
            seen.insert(k.toString());
        }
    }
    // F11 must appear among none of the listed keys.
    EXPECT_FALSE(seen.contains(QStringLiteral("F11"))) << "F11 is the plan view's";
}

TEST(Keys, EscapePutsBackTheTextTheCellHadWhenEntered) {
    Harness h;
    h.ShowActive();
    // The zero-padded N "0012.500" shows that Escape restores the exact text, not a reformatted
    // number.
    h.form.Doc().OpenBytes("/jobs/a.BDT", MakeCoordLine("P1", "C", "0012.500", "2", "3") + "\r\n");
    h.form.LinesToTable();
    ASSERT_TRUE(h.form.SetCurrentCell(1, 1));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    // Selecting everything first makes the typed "77" replace the whole text.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("77"));
    ASSERT_EQ(h.form.Cell(1, 1), "77");
    ASSERT_TRUE(h.form.Modified());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(h.form.Cell(1, 1), "0012.500");
    ASSERT_NE(h.form.StringGrid1->Editor(), nullptr) << "the editor stays open";
    EXPECT_EQ(h.form.StringGrid1->Editor()->text(), QStringLiteral("0012.500"));
    EXPECT_FALSE(h.form.Modified()) << "nothing is left to save";
    // No undo step is left behind after Escape.
    EXPECT_FALSE(h.form.History().CanUndo());
    // Leaving the cell now checks nothing: the value stays as loaded.
    ASSERT_TRUE(h.form.SetCurrentCell(2, 1));
    EXPECT_EQ(h.form.Cell(1, 1), "0012.500");
}

TEST(Keys, OnlyKeysThatChangeTheTextMarkTheJobModified) {
    const struct {
        const char* legend;
        int key;
        Qt::KeyboardModifiers mods;
        bool modifies;
    } cases[] = {
        {"Left", Qt::Key_Left, Qt::NoModifier, false},
        {"Right", Qt::Key_Right, Qt::NoModifier, false},
        {"Up", Qt::Key_Up, Qt::NoModifier, false},
        {"Down", Qt::Key_Down, Qt::NoModifier, false},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, false},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, false},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, false},
        {"Home", Qt::Key_Home, Qt::NoModifier, false},
        {"End", Qt::Key_End, Qt::NoModifier, false},
        {"F2", Qt::Key_F2, Qt::NoModifier, false},
        {"F5", Qt::Key_F5, Qt::NoModifier, false},
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, false},
        {"Control", Qt::Key_Control, Qt::ControlModifier, false},
        {"Alt", Qt::Key_Alt, Qt::AltModifier, false},
        {"Enter", Qt::Key_Return, Qt::NoModifier, false},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, false},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false},
        {"a digit", Qt::Key_5, Qt::NoModifier, true},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, true},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, true},
    };
    // Each case uses a fresh Harness, so the job starts unmodified and TableEdited starts from its
    // initial value.
    for (const auto& c : cases) {
        Harness h;
        h.ShowActive();
        h.form.Doc().OpenBytes("/jobs/a.BDT", MakeCoordLine("P1", "C", "12", "2", "3") + "\r\n");
        h.form.LinesToTable();
        ASSERT_TRUE(h.form.SetCurrentCell(1, 1));
        QLineEdit* editor = h.form.StringGrid1->Editor();
        ASSERT_NE(editor, nullptr) << c.legend;
        editor->setCursorPosition(1);  // inside "12": Backspace and Delete both have a byte to take
        // Enter, Escape and Ctrl+C leave the text as it was. Only the digit, Backspace and Delete
        // change it.
        QTest::keyClick(editor, static_cast<Qt::Key>(c.key), c.mods);
        EXPECT_EQ(h.form.Modified(), c.modifies) << c.legend;
        EXPECT_EQ(h.form.TableEdited, 1) << c.legend << ": any key arms the recount";
    }
}

TEST(Keys, ChordsWithAltOrCtrlNeverTypeIntoACell) {
    Harness h;
    h.ShowActive();
    ASSERT_TRUE(h.form.SetCurrentCell(0, 1));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    // The cell now holds "P"; every chord below must leave exactly that.
    QTest::keyClicks(editor, QStringLiteral("P"));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* text;
    } chords[] = {
        {Qt::Key_Q, Qt::AltModifier, "q"},
        {Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier, "B"},
        {Qt::Key_7, Qt::AltModifier, "7"},
        {Qt::Key_Q, Qt::ControlModifier, "q"},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "k"},
        {Qt::Key_M, Qt::MetaModifier, "m"},
    };
    for (const auto& c : chords) {
        // Sent to the editor as the platform sends a chord with its text.
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        QApplication::sendEvent(editor, &press);
        // Neither the editor nor the cell may change, for Alt, Alt+Shift, Ctrl, Ctrl+Alt and Meta
        // chords alike.
        EXPECT_EQ(editor->text(), QStringLiteral("P")) << c.text;
        EXPECT_EQ(h.form.Cell(0, 1), "P") << c.text;
    }
}

}  // namespace
