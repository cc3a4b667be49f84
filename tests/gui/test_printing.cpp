// Printing the job to a PDF file: pages and text.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "gui_helpers.h"
#include "records/JobText.h"

namespace {

int PdfPageCount(const std::string& pdf) {
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Page[^s]"));
    return static_cast<int>(QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size())).count(re));
}

QString PdfText(const QString& path) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return QString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    // The print font is proportional: compare words, not columns.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

TEST(Printing, CoordinateListPrintsWhatTheTableShows) {
    QTemporaryDir dir;
    const QString bdt = dir.filePath("p.BDT");
    WriteBytes(bdt, CoordFileBytes(120));
    Harness h;
    h.prompter.ChooseFile(bdt);
    h.form.MenuJobOpenClick();
    h.form.SetCell(0, 1, "EDITED");  // an edit not yet saved is printed too

    const QString pdf = dir.filePath("out.pdf");
    h.prompter.PrintTo(pdf);
    h.form.MenuJobPrintClick();
    ASSERT_EQ(h.prompter.printRequests, 1);
    const std::string bytes = ReadBytes(pdf);
    ASSERT_FALSE(bytes.empty());
    const int pages = PdfPageCount(bytes);
    EXPECT_GE(pages, 2);

    const QString text = PdfText(pdf);
    if (text.isEmpty()) GTEST_SKIP() << "pdftotext not installed";
    EXPECT_EQ(text.count(QStringLiteral("Coordinates")), pages);
    EXPECT_EQ(text.count(QStringLiteral("NO. PT CODE N E Z")), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("1 EDITED C 1001.5 2001.25 3.125")));
    EXPECT_TRUE(text.contains(QStringLiteral("120 P120 C 1120.5 2120.25 3.125")));
    EXPECT_FALSE(text.contains(QStringLiteral("121 P")));
}

TEST(Printing, TextDocumentPrintsPlainLines) {
    QTemporaryDir dir;
    const QString txt = dir.filePath("t.TXT");
    std::string content;
    for (int i = 1; i <= 30; ++i) content += "line number " + std::to_string(i) + "\r\n";
    WriteBytes(txt, content);
    Harness h;
    h.prompter.ChooseFile(txt);
    h.form.MenuJobOpenClick();
    const QString pdf = dir.filePath("t.pdf");
    h.prompter.PrintTo(pdf);
    h.form.MenuJobPrintClick();
    const std::string bytes = ReadBytes(pdf);
    EXPECT_EQ(PdfPageCount(bytes), 1);
    const QString text = PdfText(pdf);
    if (text.isEmpty()) GTEST_SKIP() << "pdftotext not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("line number 30")));
    EXPECT_FALSE(text.contains(QStringLiteral("Coordinates")));
}

TEST(Printing, NothingToPrintAsksNothing) {
    Harness h;
    h.form.MenuJobPrintClick();  // a new empty job
    EXPECT_EQ(h.prompter.printRequests, 0);
    h.form.SetCell(0, 1, "P1");  // incomplete row: still nothing
    h.form.MenuJobPrintClick();
    EXPECT_EQ(h.prompter.printRequests, 0);
}

TEST(Printing, CancelledPrintDialogPrintsNothing) {
    QTemporaryDir dir;
    Harness h;
    h.form.SetCell(0, 1, "P1");
    h.form.SetCell(1, 1, "1");
    h.form.SetCell(2, 1, "2");
    h.prompter.CancelPrint();
    h.form.MenuJobPrintClick();
    EXPECT_EQ(h.prompter.printRequests, 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    EXPECT_TRUE(h.prompter.messages.empty());
}

}  // namespace
