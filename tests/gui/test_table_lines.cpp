// Conversions between the record table and the line store.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>
#include <clocale>

#include "gui_helpers.h"
#include "records/JobText.h"

namespace {

std::vector<std::string> CoordLines(int n) { return SplitTextLines(CoordFileBytes(n)); }

// A row becomes a line only if its PT is not all blanks and N and E are set; an empty Z turns into
// "0.000". Kept rows are written in table order. PT and CODE are cut to 8 characters and N to 11,
// while " 1 " goes into the line with its blanks.
TEST(TableLines, RebuildTakesCompleteRowsInOrder) {
    const struct {
        const char *pt, *n, *e, *z, *code;
        const char* line;  // nullptr: the row is dropped
    } rows[] = {
        {"P1", "1.5", "2.5", "3.5", "C1", nullptr},
        {"P2", "1", "2", "", "", nullptr},                        // Z -> 0.000
        {"P3", "", "2", "3", "", nullptr},                        // no N
        {"", "1", "2", "3", "X", nullptr},                        // no PT
        {"  ", "1", "2", "3", "X", nullptr},                      // PT of blanks
        {"ABCDEFGHIJKL", "123456789012345", "2", "3", "CODE123456", nullptr},
        {"P7", " 1 ", "2", "3", "", nullptr},                     // N as it stands
    };
    const std::string expected[] = {
        MakeCoordLine("P1", "C1", "1.5", "2.5", "3.5"),
        MakeCoordLine("P2", "", "1", "2", "0.000"),
        MakeCoordLine("ABCDEFGH", "CODE1234", "12345678901", "2", "3"),
        MakeCoordLine("P7", "", " 1 ", "2", "3"),
    };
    Harness h;
    for (int r = 0; r < 7; ++r) {
        h.form.SetCell(0, r + 1, rows[r].pt);
        h.form.SetCell(1, r + 1, rows[r].n);
        h.form.SetCell(2, r + 1, rows[r].e);
        h.form.SetCell(3, r + 1, rows[r].z);
        h.form.SetCell(4, r + 1, rows[r].code);
    }
    h.form.TableToLines();
    EXPECT_EQ(h.form.Doc().Lines(), std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// Lines hold no row numbers, so rows 1, 2 and 5 come back as rows 1 to 3 and row 5 is left empty.
TEST(TableLines, GapsCloseOnTheWayBack) {
    Harness h;
    for (int r : {1, 2, 5}) {
        h.form.SetCell(0, r, "P" + std::to_string(r));
        h.form.SetCell(1, r, "1");
        h.form.SetCell(2, r, "2");
    }
    h.form.TableToLines();
    ASSERT_EQ(h.form.Doc().Lines().size(), 3u);
    h.form.ClearTable();
    h.form.LinesToTable();
    EXPECT_EQ(h.form.Cell(0, 1), "P1");
    EXPECT_EQ(h.form.Cell(0, 2), "P2");
    EXPECT_EQ(h.form.Cell(0, 3), "P5");
    EXPECT_EQ(h.form.Cell(3, 3), "0.000");
    EXPECT_EQ(h.form.Cell(0, 5), "");
}

// Up to 3000 lines the table keeps 3001 rows. Above that it grows to lines + 1, as in 5000 lines
// giving 5001. It never shrinks, since 10 lines after 3500 still leave 3501, and 15999 lines reach
// 16000 rows.
TEST(TableLines, TheTableGrowsForLargeJobsOnly) {
    const struct { int lines; int rows; } steps[] = {
        {2999, 3001}, {3000, 3001}, {5000, 5001}, {3500, 3501}, {10, 3501}, {15999, 16000},
    };
    Harness h;
    for (const auto& s : steps) {
        h.form.ClearTable();
        h.form.Doc().SetLines(CoordLines(s.lines));
        h.form.LinesToTable();
        EXPECT_EQ(h.form.RowCount(), s.rows) << s.lines;
        EXPECT_EQ(h.form.Cell(0, s.lines), "P" + std::to_string(s.lines));
    }
}

// Of the three complete rows, only row 15999 reaches the store or the complete-row count; rows
// 16000 and 16001 are skipped.
TEST(TableLines, RowsPastTheLimitAreNotRebuilt) {
    Harness h;
    h.form.SetRowCount(16002);
    for (int r : {15999, 16000, 16001}) {
        h.form.SetCell(0, r, "P" + std::to_string(r));
        h.form.SetCell(1, r, "1");
        h.form.SetCell(2, r, "2");
    }
    h.form.TableToLines();
    ASSERT_EQ(h.form.Doc().Lines().size(), 1u);
    EXPECT_EQ(CoordLinePT(h.form.Doc().Lines()[0]), "P15999");
    EXPECT_EQ(h.form.CountCompleteRows(), 1);
}

// Records what status panel 0 shows whenever pending events run during a
// conversion.
struct ProgressWatch {
    TForm1& form;
    // Guards against timeouts still queued after Stop.
    bool active = true;
    std::vector<QString> seen;
    QTimer timer;
    explicit ProgressWatch(TForm1& f) : form(f) {
        // A zero interval fires on each pass of the event loop, so an entry appears only when the
        // conversion lets pending events run.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            if (active) seen.push_back(form.StatusPanelText(0));
        });
        timer.start();
    }
    void Stop() {
        active = false;
        timer.stop();
    }
};

// "Loading records..." shows only for more than 1000 lines and is cleared afterwards.
TEST(TableLines, ProgressTextOnlyAboveAThousandLines) {
    const struct { int lines; bool shown; } cases[] = {{1000, false}, {1001, true}, {5000, true}};
    for (const auto& c : cases) {
        Harness h;
        h.form.Doc().SetLines(CoordLines(c.lines));
        ProgressWatch watch(h.form);
        h.form.LinesToTable();
        watch.Stop();
        EXPECT_EQ(!watch.seen.empty(), c.shown) << c.lines;
        for (const QString& s : watch.seen) EXPECT_EQ(s, QStringLiteral("Loading records...")) << c.lines;
        EXPECT_EQ(h.form.StatusPanelText(0), QString()) << c.lines;
    }
}

// "Processing records..." shows exactly once when the count reaches 1000; 3000 lines still give a
// single entry.
TEST(TableLines, ProcessingTextAtTheThousandthLine) {
    const struct { int lines; bool shown; } cases[] = {{999, false}, {1000, true}, {3000, true}};
    for (const auto& c : cases) {
        Harness h;
        h.form.Doc().SetLines(CoordLines(c.lines));
        h.form.LinesToTable();
        ProgressWatch watch(h.form);
        h.form.TableToLines();
        watch.Stop();
        EXPECT_EQ(watch.seen.size(), c.shown ? 1u : 0u) << c.lines;
        if (c.shown) {
            EXPECT_EQ(watch.seen[0], QStringLiteral("Processing records..."));
        }
        EXPECT_EQ(h.form.StatusPanelText(0), QString());
        EXPECT_EQ(h.form.Doc().Lines(), RebuildCoordLines(CoordLines(c.lines)));
    }
}

TEST(TableLines, LoadingScrollsWithoutCheckingCells) {
    // The rows the table scrolls through while it fills are not checked:
    // an out-of-range N in the current column stays and shows no message.
    Harness h;
    ASSERT_TRUE(h.form.SetCurrentCell(1, 1));
    std::vector<std::string> lines = CoordLines(1500);
    lines[0] = MakeCoordLine("P1", "", "99999999", "1", "1");
    h.form.Doc().SetLines(lines);
    h.form.LinesToTable();
    EXPECT_TRUE(h.prompter.messages.empty());
    // Filling 1500 lines leaves the table scrolled to row 1401.
    EXPECT_EQ(h.form.Row(), 1401);
    EXPECT_EQ(h.form.Cell(1, 1), "99999999");
}

// Builds a comma-decimal locale into a private folder when the system has
// none installed (needs localedef and the locale sources).
const char* CommaLocale(QTemporaryDir& dir) {
    // Installed locales are tried first. setlocale changes LC_NUMERIC for the whole process, which
    // the test resets afterwards.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    for (const char* l : names)
        if (std::setlocale(LC_NUMERIC, l)) return l;
    QProcess p;
    p.start(QStringLiteral("localedef"),
            {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
             dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    // If localedef is missing, fails, or takes over 60 s, no locale is returned and the test is
    // skipped.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return nullptr;
    // LOCPATH makes setlocale look for locales in the temporary folder.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

TEST(TableLines, CommaDecimalLocaleGivesTheSameBytes) {
    // The same edits are run once in the C locale and once in a comma-decimal locale; the cells
    // and lines must match.
    auto run = [](std::vector<std::string>& lines, std::vector<std::string>& cells) {
        Harness h;
        // Each value is entered in its cell and the cell is left, so the
        // check reads it.
        h.form.SetCell(0, 1, "P1");
        // Even where the comma is the decimal mark, "1,5" is read as 1.
        const char* typed[] = {"0012.500", "-0.0625", "1,5"};  // a comma ends the number
        for (int c : {1, 2, 3}) {
            ASSERT_TRUE(h.form.SetCurrentCell(c, 1));
            h.form.SetCell(c, 1, typed[c - 1]);
        }
        // Moving on to column 4 makes Z leave its cell, so Z is checked too.
        ASSERT_TRUE(h.form.SetCurrentCell(4, 1));
        h.form.TableToLines();
        lines = h.form.Doc().Lines();
        cells = {h.form.Cell(1, 1), h.form.Cell(2, 1), h.form.Cell(3, 1)};
    };
    std::vector<std::string> linesC, cellsC, linesComma, cellsComma;
    run(linesC, cellsC);
    QTemporaryDir dir;
    const char* chosen = CommaLocale(dir);
    if (!chosen) GTEST_SKIP() << "no comma-decimal locale available";
    run(linesComma, cellsComma);
    // The locale and LOCPATH are put back before the comparisons, so later tests in the process
    // run under "C".
    std::setlocale(LC_NUMERIC, "C");
    qunsetenv("LOCPATH");
    EXPECT_EQ(cellsC, (std::vector<std::string>{"12.5", "-0.0625", "1"}));
    EXPECT_EQ(cellsComma, cellsC) << chosen;
    EXPECT_EQ(linesComma, linesC) << chosen;
}

}  // namespace
