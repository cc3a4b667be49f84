// Damaged files opened and imported through the main window (offscreen,
// dialogs answered by a scripted prompter): the window must stay up, show
// the file as the program shows such a file, and report what it cannot
// read with a message instead of ending.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <clocale>
#include <fstream>
#include <iterator>
#include <string>

#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "interchange/FormatRegistry.h"
#include "job/Import.h"
#include "records/JobText.h"

namespace {

const QString kBad = QStringLiteral(TSLINK_TEST_DATA "/bad/");

std::string ReadBytes(const QString& path) {
    std::ifstream in(QFile::encodeName(path).constData(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct Window {
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};
    TForm1 form;
};

TEST(GuiBadFiles, OpenShowsEachDamagedFileAsItsKindAllows) {
    QTemporaryDir dir;
    const std::string good = "P1       TREE     1234.567    -12.5       0.000       ";
    const struct {
        QString name;      // file name in the temporary folder
        std::string bytes; // empty: copied from the fixture of the same name
        QString caption;   // the window caption after Open
        long total;        // status "Total:" for a job file; -1 for a text document
        const char* says = nullptr; // a refusal the message names; the job stays as it was
    } kCases[] = {
        {"junk.BDT", "", "junk.BDT--TS Coord. data file", -2},
        {"nul_fields.BDT", "", "nul_fields.BDT--TS Coord. data file", 6},
        {"torn_lines.BDT", "", "torn_lines.BDT--TS Coord. data file", -2},
        // A line longer than any record is refused by its number before
        // the rest of the file is read.
        {"long_line.BDT", good + "\r\n" + good + std::string(1 << 20, 'X') + "\r\n" + good + "\r\n",
         "Job1--TS Coord. data file", -1, "line 2 is longer than 65536 bytes"},
        {"size85.TSM", "", "size85.TSM", -1},
        {"first_crd.TSM", "", "first_crd.TSM", -1},
        {"random_kinds.TSM", "", "random_kinds.TSM--TS Meas. Data File", -1},
        {"unit_junk.TSM", "", "unit_junk.TSM--TS Meas. Data File", -1},
        {"junk.TXT", std::string(1 << 20, '\0'), "junk.TXT", -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name);
        WriteBytes(path, c.bytes.empty() ? ReadBytes(kBad + c.name) : c.bytes);
        Window w;
        w.prompter.ChooseFile(path);
        w.prompter.Answer(PromptAnswer::Ok);
        w.form.MenuJobOpenClick();
        EXPECT_EQ(w.form.windowTitle(), c.caption);
        if (c.total >= 0) {
            EXPECT_EQ(w.form.StatusPanelText(1), QStringLiteral("Total:%1").arg(c.total));
        }
        if (c.caption == c.name) {
            EXPECT_TRUE(w.form.RichEdit1->toPlainText().isEmpty() || c.name.endsWith(".TXT"));
        }
        if (c.says) {
            ASSERT_FALSE(w.prompter.messages.empty());
            EXPECT_TRUE(w.prompter.messages.back().text.contains(QString::fromLatin1(c.says)))
                << w.prompter.messages.back().text.toStdString();
            EXPECT_EQ(w.form.Doc().Lines(), std::vector<std::string>{});
        }
    }
}

// A folder named like a job or measurement file (given on the command line
// or typed into the dialog): Open and Import must say they cannot read it.
TEST(GuiBadFiles, AFolderInPlaceOfAFileIsReportedNotFatal) {
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("folder.BDT"), QStringLiteral("folder.TSM")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        Window w;
        w.prompter.ChooseFile(path);
        w.prompter.Answer(PromptAnswer::Ok);
        EXPECT_NO_THROW(w.form.MenuJobOpenClick());
        EXPECT_FALSE(w.prompter.messages.empty()) << "no message for a folder";

        Window imp;
        imp.prompter.ChooseFile(path, 2);
        imp.prompter.Answer(PromptAnswer::Ok);
        imp.prompter.Answer(PromptAnswer::Ok);
        EXPECT_NO_THROW(imp.form.MenuJobImportClick());
        EXPECT_FALSE(imp.prompter.messages.empty()) << "no message for a folder";
    }
}

TEST(GuiBadFiles, ImportOfDamagedFilesFillsTheTableWithoutEnding) {
    QTemporaryDir dir;
    const struct {
        QString name;
        std::string bytes;
        int filterIndex;
        const char* says = nullptr; // a refusal the message names; the table stays empty
    } kCases[] = {
        {"nul.csv", "", 2},
        {"unbalanced.csv", "", 2},
        {"junk.csv", "", 2},
        {"nul.pts", "", 1},
        {"commas.pts", "", 1},
        {"junk.pts", "", 1},
        {"open_quote.csv", "\"" + std::string(1 << 20, 'a') + "\r\nP2,1,2,3\r\n", 2,
         "line 1 is longer than 65536 bytes"},
        {"long_name.pts", "P1,1,2,3,C\r\n" + std::string(1 << 20, 'A') + ",1,2,3,C\r\n", 1,
         "line 2 is longer than 65536 bytes"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name);
        const std::string bytes = c.bytes.empty() ? ReadBytes(kBad + c.name) : c.bytes;
        WriteBytes(path, bytes);
        Window w;
        w.prompter.ChooseFile(path, c.filterIndex);
        w.form.MenuJobImportClick();
        if (c.says) {
            ASSERT_FALSE(w.prompter.messages.empty());
            EXPECT_TRUE(w.prompter.messages.back().text.contains(QString::fromLatin1(c.says)))
                << w.prompter.messages.back().text.toStdString();
            EXPECT_EQ(w.prompter.messages.front().text, QStringLiteral("Importing Error\uFF01"));
            continue;
        }
        // Every record is a row, as the reader tslink-cli import runs gives
        // them; a header that names no column is asked about (and the
        // question left unanswered here); refused records are listed and
        // what the reader told is told.
        ImportOutcome expected;
        std::string error;
        ASSERT_TRUE(ImportForTable(*FindInterchangeFormat(c.filterIndex == 2 ? "csv" : "pts"), path.toStdString(),
                                   ImportSettings(), static_cast<std::size_t>(kMaxRecordRows), expected, error))
            << error;
        if (expected.refusal != CsvFileRefusal::None) {
            EXPECT_EQ(w.prompter.textQuestions.size(), 1u);
            EXPECT_TRUE(w.prompter.messages.empty());
            continue;
        }
        EXPECT_EQ(w.form.StatusPanelText(1), QStringLiteral("Total:%1").arg(expected.lines.size()));
        EXPECT_EQ(w.prompter.messages.size(),
                  (expected.refused.empty() ? 0u : 1u) + (expected.notices.empty() ? 0u : 1u));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's per-user memory (recent files, last folder) stays out
    // of the user's own folder.
    QTemporaryDir userConfig;
    qputenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
