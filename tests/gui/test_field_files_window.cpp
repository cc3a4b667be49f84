// Other instruments' field files in the main window, where a fault would
// cost the user the file: the listing is never saved over the field file
// it lists, a field file that went away since it was opened is named when
// Compute coordinates reads it again, and an import of a file that cannot
// be read says so and leaves an empty table, as every import does.
#include <gtest/gtest.h>

#include <QFile>

#include "app/rivare_main.h"
#include "tests/gui/gui_helpers.h"

namespace {

std::string Fixture(const char* name) { return ReadBytes(QStringLiteral(TSLINK_TEST_DATA "/") + QLatin1String(name)); }

} // namespace

TEST(FieldFilesWindow, TheListingNeverReplacesItsFile) {
    QTemporaryDir dir;
    const QString gsi = dir.filePath(QStringLiteral("site.txt"));
    const std::string bytes = Fixture("gsi/gsi16_obs_only.gsi");
    WriteBytes(gsi, bytes);
    Harness h;
    ASSERT_TRUE(h.form.OpenJobFile(gsi));
    EXPECT_TRUE(h.form.ListsFieldFile());
    EXPECT_EQ(h.form.windowTitle(), QStringLiteral("site.txt"));

    // Save asks for a name, offers a text file, and refuses the field file
    // itself under any of its names.
    struct Case {
        const char* legend;
        QString path;
    } cases[] = {{"its own name", gsi}, {"through a link", dir.filePath(QStringLiteral("link.txt"))}};
    ASSERT_TRUE(QFile::link(gsi, cases[1].path));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        h.prompter.messages.clear();
        h.prompter.saveRequests.clear();
        h.prompter.ChooseFile(c.path);
        EXPECT_FALSE(h.form.Save());
        ASSERT_EQ(h.prompter.saveRequests.size(), 1u);
        EXPECT_EQ(h.prompter.saveRequests[0].fileName, QStringLiteral("site.TXT"));
        ASSERT_EQ(h.prompter.messages.size(), 1u);
        EXPECT_TRUE(h.prompter.messages[0].text.startsWith(QStringLiteral("Cannot create file ")))
            << h.prompter.messages[0].text.toStdString();
        EXPECT_EQ(ReadBytes(gsi), bytes);
    }
    EXPECT_EQ(h.prompter.unexpected, 0);

    // The file gone: Compute coordinates names it and the listing stays.
    ASSERT_TRUE(QFile::remove(gsi));
    h.prompter.messages.clear();
    h.form.MenuComputeCoordsClick();
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.prompter.messages[0].text.contains(gsi)) << h.prompter.messages[0].text.toStdString();
    EXPECT_TRUE(h.form.ListsFieldFile());
}

TEST(FieldFilesWindow, AnImportThatCannotReadTheFileSaysSo) {
    QTemporaryDir dir;
    Harness h;
    h.form.StartUp({}, false);
    // The field file types follow the format table's; a name not there.
    h.prompter.CancelFile();
    h.form.MenuJobImportClick();
    ASSERT_EQ(h.prompter.openRequests.size(), 1u);
    const int gsiType = static_cast<int>(h.prompter.openRequests[0].filter.split(QLatin1Char('|')).indexOf(
                            QStringLiteral("Leica GSI-8/GSI-16 field file(*.gsi)"))) / 2 + 1;
    ASSERT_GT(gsiType, 0);
    const QString missing = dir.filePath(QStringLiteral("none.gsi"));
    h.prompter.ChooseFile(missing, gsiType);
    h.prompter.Answer(PromptAnswer::Ok);
    h.prompter.Answer(PromptAnswer::Ok);
    h.form.MenuJobImportClick();
    ASSERT_EQ(h.prompter.messages.size(), 2u);
    EXPECT_EQ(h.prompter.messages[0].text, QStringLiteral("Importing Error！"));
    EXPECT_TRUE(h.prompter.messages[1].text.startsWith(QStringLiteral("Cannot open file ") + missing))
        << h.prompter.messages[1].text.toStdString();
    EXPECT_EQ(h.form.Doc().Lines().size(), 0u);
    EXPECT_EQ(h.prompter.unexpected, 0);
}
