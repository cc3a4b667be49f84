// The window as a desktop program: where file dialogs start, the names they
// propose, files given on the command line or dropped on the window, the
// recent files, the table's column widths and the link settings' port.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>
#include <functional>

#include "app/RecordTable.h"
#include "app/UserPrefs.h"
#include "gui_helpers.h"
#include "records/JobText.h"

namespace {

struct Opened {
    QString caption;
    std::vector<std::string> lines;
    int coordMode;
    int rawMode;
    int untitled;
    QStringList messages;
};

Opened StateOf(Harness& h) {
    QStringList texts;
    for (const auto& m : h.prompter.messages) texts << m.caption + QLatin1Char('|') + m.text;
    return {h.form.windowTitle(), h.form.Doc().Lines(), h.form.Doc().CoordMode(), h.form.Doc().RawMode(),
            h.form.Doc().Untitled(), texts};
}

void ExpectSame(const Opened& a, const Opened& b, const std::string& legend) {
    EXPECT_EQ(a.caption, b.caption) << legend;
    EXPECT_EQ(a.lines, b.lines) << legend;
    EXPECT_EQ(a.coordMode, b.coordMode) << legend;
    EXPECT_EQ(a.rawMode, b.rawMode) << legend;
    EXPECT_EQ(a.untitled, b.untitled) << legend;
    EXPECT_EQ(a.messages, b.messages) << legend;
}

TEST(Desktop, CommandLineOpensEveryKindAsOpenDoes) {
    QTemporaryDir dir;
    const std::string raw = RawRecord(0x81) + RawRecord(0x81);
    const struct {
        const char* name;
        std::string bytes;
        const char* caption;
    } files[] = {
        {"UP.BDT", CoordFileBytes(3), "UP.BDT--TS Coord. data file"},
        {"low.bdt", CoordFileBytes(2), "low.bdt--TS Coord. data file"},
        {"m.TSM", raw, "m.TSM--TS Meas. Data File"},
        {"m2.tsm", raw, "m2.tsm--TS Meas. Data File"},
        {"bad.TSM", raw + "x", "bad.TSM"},  // rejected, with its notice
        {"notes.TXT", CoordFileBytes(2), "notes.TXT"},
        {"mixed.Bdt", CoordFileBytes(2), "mixed.Bdt"},  // mixed case: text
        {"list", "a\r\nb\n", "list"},
        {"big.BDT", CoordFileBytes(16001), "Job2--TS Coord. data file"},  // cut, with its notice: untitled
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        WriteBytes(path, f.bytes);
        Harness byArg;
        byArg.form.StartUp({path}, false);
        Harness byOpen;
        byOpen.prompter.ChooseFile(path);
        byOpen.form.MenuJobOpenClick();
        EXPECT_EQ(byArg.form.windowTitle(), QString::fromLatin1(f.caption)) << f.name;
        ExpectSame(StateOf(byArg), StateOf(byOpen), f.name);
        EXPECT_EQ(byArg.form.StatusPanelText(1), byOpen.form.StatusPanelText(1)) << f.name;
    }
    // A file that cannot be read: Open's message, the first job stays.
    Harness missing;
    missing.form.StartUp({dir.filePath("gone.BDT")}, false);
    ASSERT_EQ(missing.prompter.messages.size(), 1u);
    EXPECT_TRUE(missing.prompter.messages[0].text.startsWith(QStringLiteral("Cannot open file ") +
                                                              dir.filePath("gone.BDT")));
    EXPECT_EQ(missing.form.windowTitle(), QStringLiteral("Job1--TS Coord. data file"));
    // Two arguments are no file to open.
    Harness two;
    two.form.StartUp({dir.filePath("UP.BDT"), dir.filePath("low.bdt")}, false);
    EXPECT_EQ(two.form.windowTitle(), QStringLiteral("Job1--TS Coord. data file"));
    EXPECT_TRUE(two.prompter.messages.empty());
}

TEST(Desktop, DialogsStartInTheJobFolderThenTheLastFolderThenHome) {
    QTemporaryDir a, b;
    const QString job = a.filePath("site.BDT");
    WriteBytes(job, CoordFileBytes(2));
    Harness h;
    const QString program = QCoreApplication::applicationDirPath();

    // Nothing used yet: the home folder.
    h.prompter.CancelFile();
    h.form.MenuJobOpenClick();
    ASSERT_EQ(h.prompter.openRequests.size(), 1u);
    EXPECT_EQ(h.prompter.openRequests[0].initialDir, QDir::homePath());

    // An opened job: its folder for Open, Save As, Import and Export; Save
    // As proposes the job's name, printing <job>.pdf there.
    h.prompter.ChooseFile(job);
    h.form.MenuJobOpenClick();
    h.prompter.CancelFile();
    h.form.MenuJobSaveAsClick();
    h.prompter.CancelFile();
    h.form.MenuJobImportClick();
    h.prompter.CancelFile();
    h.form.MenuJobExportClick();
    h.prompter.CancelPrint();
    h.form.MenuJobPrintClick();
    ASSERT_EQ(h.prompter.saveRequests.size(), 2u);
    ASSERT_EQ(h.prompter.openRequests.size(), 3u);
    EXPECT_EQ(h.prompter.saveRequests[0].initialDir, a.path());
    EXPECT_EQ(h.prompter.saveRequests[0].fileName, QStringLiteral("site.BDT"));
    EXPECT_EQ(h.prompter.openRequests[2].initialDir, a.path());  // Import
    EXPECT_EQ(h.prompter.saveRequests[1].initialDir, a.path());  // Export
    EXPECT_EQ(h.prompter.proposedPdf, a.filePath("site.pdf"));

    // An export into another folder makes it the last one used: a new job
    // starts there, while the opened job keeps its own folder.
    h.prompter.ChooseFile(b.filePath("out.pts"));
    h.form.MenuJobExportClick();
    h.prompter.CancelFile();
    h.form.MenuJobOpenClick();
    EXPECT_EQ(h.prompter.openRequests.back().initialDir, a.path());
    h.form.MenuJobNewClick();
    h.prompter.CancelFile();
    h.form.MenuJobOpenClick();
    EXPECT_EQ(h.prompter.openRequests.back().initialDir, b.path());
    h.prompter.CancelFile();
    h.form.MenuJobSaveAsClick();
    EXPECT_EQ(h.prompter.saveRequests.back().initialDir, b.path());
    EXPECT_EQ(h.prompter.saveRequests.back().fileName, QStringLiteral("Job2"));
    h.form.SetCell(0, 1, "P1");
    h.form.SetCell(1, 1, "1");
    h.form.SetCell(2, 1, "2");
    h.prompter.CancelPrint();
    h.form.MenuJobPrintClick();
    EXPECT_EQ(h.prompter.proposedPdf, b.filePath("Job2.pdf"));

    // Remembered for the next window; a folder that is gone falls back.
    TForm1 next;
    h.prompter.CancelFile();
    next.MenuJobOpenClick();
    EXPECT_EQ(h.prompter.openRequests.back().initialDir, b.path());
    EXPECT_EQ(DialogStartFolder(QString(), a.filePath("gone")), QDir::homePath());
    EXPECT_EQ(DialogStartFolder(a.filePath("gone/x.BDT"), b.path()), b.path());
    for (const auto& r : h.prompter.openRequests) EXPECT_NE(r.initialDir, program);
    for (const auto& r : h.prompter.saveRequests) EXPECT_NE(r.initialDir, program);
}

void Drop(TForm1& form, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(form.width() / 2, form.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    QCoreApplication::processEvents();
}

TEST(Desktop, ADroppedFileOpensAfterTheSaveChangesPrompt) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.BDT"), b = dir.filePath("b.TSM");
    WriteBytes(a, CoordFileBytes(2));
    WriteBytes(b, RawRecord(0x81));
    Harness h;
    // Two files, or a web address, are not taken.
    Drop(h.form, {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    Drop(h.form, {QUrl(QStringLiteral("https://example.com/a.BDT"))});
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("Job1--TS Coord. data file"));

    Drop(h.form, {QUrl::fromLocalFile(a)});
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("a.BDT--TS Coord. data file"));
    EXPECT_EQ(h.form.StatusPanelText(1), QStringLiteral("Total:2"));

    // A changed job asks first; Cancel keeps it.
    h.form.SetCell(0, 5, "NEW");
    ASSERT_TRUE(h.form.Modified());
    h.prompter.Answer(PromptAnswer::Cancel);
    Drop(h.form, {QUrl::fromLocalFile(b)});
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_EQ(h.prompter.messages[0].caption, QStringLiteral("Message"));
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("a.BDT--TS Coord. data file"));
    h.prompter.Answer(PromptAnswer::No);
    Drop(h.form, {QUrl::fromLocalFile(b)});
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("b.TSM--TS Meas. Data File"));
}

QStringList RecentTexts(TForm1& form) {
    form.RefreshRecentFiles();
    QStringList texts;
    for (QAction* a : form.RecentFileActions)
        if (a->isVisible() && !a->isSeparator()) texts << a->text();
    return texts;
}

TEST(Desktop, FileMenuOffersTheEightMostRecentFiles) {
    QTemporaryDir dir;
    Harness h;
    EXPECT_TRUE(RecentTexts(h.form).isEmpty());
    for (int i = 1; i <= 10; ++i) {
        const QString path = dir.filePath(QStringLiteral("j%1.BDT").arg(i));
        WriteBytes(path, CoordFileBytes(i));
        h.prompter.ChooseFile(path);
        h.form.MenuJobOpenClick();
    }
    // Saving under a new name counts too; opening again moves a file up.
    h.prompter.ChooseFile(dir.filePath("saved.BDT"));
    h.form.MenuJobSaveAsClick();
    h.form.StartUp({dir.filePath("j5.BDT")}, false);
    const QStringList texts = RecentTexts(h.form);
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts[0], QStringLiteral("&1 ") + dir.filePath("j5.BDT"));
    EXPECT_EQ(texts[1], QStringLiteral("&2 ") + dir.filePath("saved.BDT"));
    EXPECT_EQ(texts[2], QStringLiteral("&3 ") + dir.filePath("j10.BDT"));
    EXPECT_EQ(texts[7], QStringLiteral("&8 ") + dir.filePath("j4.BDT"));
    // The entries stand in the File menu, above Exit.
    const QList<QAction*> items = h.form.MenuFile->actions();
    EXPECT_LT(items.indexOf(h.form.RecentFileActions[0]), items.indexOf(h.form.MenuJobExit));
    EXPECT_GT(items.indexOf(h.form.RecentFileActions[0]), items.indexOf(h.form.MenuJobExport));

    // Another window of the same user sees them; choosing one opens it.
    TForm1 other;
    ASSERT_EQ(RecentTexts(other), texts);
    other.RecentFileActions[2]->trigger();
    EXPECT_EQ(other.windowTitle(), QStringLiteral("j10.BDT--TS Coord. data file"));
    EXPECT_EQ(RecentTexts(other)[0], QStringLiteral("&1 ") + dir.filePath("j10.BDT"));

    // A file that is gone: Open's message, and it leaves the list.
    QFile::remove(dir.filePath("saved.BDT"));
    other.RecentFileActions[2]->trigger();
    ASSERT_FALSE(h.prompter.messages.empty());
    EXPECT_TRUE(h.prompter.messages.back().text.startsWith(QStringLiteral("Cannot open file ")));
    EXPECT_FALSE(RecentTexts(other).join(QLatin1Char('\n')).contains(QStringLiteral("saved.BDT")));
    EXPECT_EQ(other.windowTitle(), QStringLiteral("j10.BDT--TS Coord. data file"));
}

}  // namespace

namespace {

// The widest character of `chars` in `fm`, `count` times.
QString WidestText(const QFontMetricsF& fm, const char* chars, int count) {
    QChar widest;
    qreal w = -1;
    for (const char* c = chars; *c; ++c) {
        if (fm.horizontalAdvance(QLatin1Char(*c)) > w) {
            w = fm.horizontalAdvance(QLatin1Char(*c));
            widest = QLatin1Char(*c);
        }
    }
    return QString(count, widest);
}

// Runs at the default scale and, as its own CTest test, at 150 %
// (QT_SCALE_FACTOR=1.5): the fonts and the columns are measured there.
TEST(Desktop, ColumnsShowEightNameAndElevenNumberCharacters) {
    Harness h;
    h.ShowActive();
    RecordGrid* grid = h.form.StringGrid1;
    const QFontMetricsF fm(grid->font());
    const char* names = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-";
    const char* numbers = "0123456789.-";
    for (int col = 0; col < 5; ++col) {
        const bool name = col == 0 || col == 4;
        const QString text = WidestText(fm, name ? names : numbers, name ? 8 : 11);
        h.form.SetCell(col, 1, text.toStdString());
        const QModelIndex index = grid->model()->index(0, col);
        // The text as the table draws it.
        QStyleOptionViewItem opt;
        opt.initFrom(grid->viewport());
        opt.rect = grid->visualRect(index);
        opt.font = grid->font();
        opt.fontMetrics = QFontMetrics(grid->font());
        opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.text = text;
        const QRect textRect = grid->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, grid);
        EXPECT_GE(textRect.width(), std::ceil(fm.horizontalAdvance(text))) << "column " << col;
        // The same text in the cell editor: its own 2-pixel margins on both
        // sides and the cursor must fit as well.
        ASSERT_TRUE(h.form.SetCurrentCell(col, 1));
        QLineEdit* editor = grid->Editor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        const QFontMetricsF efm(editor->font());
        EXPECT_GE(editor->contentsRect().width() - 2 * 2 - 1, std::ceil(efm.horizontalAdvance(text)))
            << "editor of column " << col;
        // Every column in the window, no horizontal scrolling.
        EXPECT_LE(grid->columnViewportPosition(col) + grid->columnWidth(col), grid->viewport()->width())
            << "column " << col;
    }
}

}  // namespace
