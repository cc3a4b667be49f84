// Printing the job to a PDF file: pages and text.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "gui_helpers.h"
#include "app/TextCodec.h"
#include "records/JobText.h"

#include <cmath>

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
    // Words only: the columns have a test of their own.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Opens `path` through File > Open, as the user does.
void OpenThroughTheMenu(Harness& h, const QString& path) {
    h.prompter.ChooseFile(path);
    h.form.MenuJobOpenClick();
}

// File > Print with PDF output to `pdf` chosen in the print dialog.
void PrintToPdf(Harness& h, const QString& pdf) {
    h.prompter.PrintTo(pdf);
    h.form.MenuJobPrintClick();
}

TEST(Printing, CoordinateListPrintsWhatTheTableShows) {
    QTemporaryDir dir;
    const QString bdt = dir.filePath("p.BDT");
    WriteBytes(bdt, CoordFileBytes(120));
    Harness h;
    OpenThroughTheMenu(h, bdt);
    h.form.SetCell(0, 1, "EDITED");  // an edit not yet saved is printed too

    const QString pdf = dir.filePath("out.pdf");
    PrintToPdf(h, pdf);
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

QString RunPdfToText(const QStringList& args) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return QString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page as pdftotext -layout lays it out in character cells. The cell
// width is the pitch of the printed font, taken from the PDF itself: the
// width of the title's row of 58 asterisks. In a proportional font no
// single pitch puts the other rows in columns.
QStringList PdfLayoutLines(const QString& path) {
    const QString boxes = RunPdfToText({QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression stars(
        QStringLiteral("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>\\*{58}<"));
    if (boxes.isEmpty()) return {};  // no pdftotext
    const QRegularExpressionMatch m = stars.match(boxes);
    if (!m.hasMatch()) return {QStringLiteral("(no title row of 58 asterisks)")};
    const double pitch = (m.captured(2).toDouble() - m.captured(1).toDouble()) / 58.0;
    return RunPdfToText({QStringLiteral("-layout"), QStringLiteral("-fixed"), QString::number(pitch, 'f', 4), path,
                         QStringLiteral("-")})
        .split(QLatin1Char('\n'));
}

TEST(Printing, ColumnsStandUnderTheHeaderInAFixedPitchFont) {
    QTemporaryDir dir;
    const QString bdt = dir.filePath("cols.BDT");
    // Names and numbers of every width, wide letters and narrow ones.
    const char* rows[][5] = {{"W", "MMMMMMMM", "1.5", "-12345.678", "0.000"},
                             {"iiiiiiii", "", "4210350.123", "7", "-1.25"},
                             {"MW12-.ab", "il", "-0.5", "512480.0", "101.204"}};
    std::string bytes;
    for (const auto& r : rows) bytes += MakeCoordLine(r[0], r[1], r[2], r[3], r[4]) + "\r\n";
    WriteBytes(bdt, bytes);
    Harness h;
    OpenThroughTheMenu(h, bdt);
    const QString pdf = dir.filePath("cols.pdf");
    PrintToPdf(h, pdf);
    const QStringList lines = PdfLayoutLines(pdf);
    if (lines.isEmpty()) GTEST_SKIP() << "pdftotext not installed";
    int header = -1;
    for (int i = 0; i < lines.size() && header < 0; ++i)
        if (lines[i].contains(QStringLiteral("NO.  PT      CODE      N"))) header = i;
    ASSERT_GE(header, 0) << lines.join(QLatin1Char('\n')).toStdString();
    const QString& head = lines[header];
    const int base = static_cast<int>(head.indexOf(QStringLiteral("NO.")));
    // Every field in its own column on every line: PT 5, CODE 14, N 23,
    // E 35, Z 47 characters after the line number's first digit; the
    // header names N, E and Z right above them.
    const int starts[5] = {5, 14, 23, 35, 47};
    EXPECT_EQ(head.mid(base + 23, 2), QStringLiteral("N "));
    EXPECT_EQ(head.mid(base + 35, 2), QStringLiteral("E "));
    EXPECT_EQ(head.mid(base + 47, 1), QStringLiteral("Z"));
    int seen = 0;
    for (const QString& line : lines) {
        for (int r = 0; r < 3; ++r) {
            if (!line.mid(base).startsWith(QString::number(r + 1) + QLatin1Char(' '))) continue;
            ++seen;
            for (int f = 0; f < 5; ++f) {
                const QString value = QString::fromLatin1(rows[r][f]);
                if (value.isEmpty()) continue;
                EXPECT_EQ(line.mid(base + starts[f], value.size()), value) << "row " << r + 1 << " field " << f;
            }
        }
    }
    EXPECT_EQ(seen, 3);
}

TEST(Printing, TextDocumentPrintsPlainLines) {
    QTemporaryDir dir;
    const QString txt = dir.filePath("t.TXT");
    std::string content;
    for (int i = 1; i <= 30; ++i) content += "line number " + std::to_string(i) + "\r\n";
    WriteBytes(txt, content);
    Harness h;
    OpenThroughTheMenu(h, txt);
    const QString pdf = dir.filePath("t.pdf");
    PrintToPdf(h, pdf);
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

struct PdfWord {
    double xMin = 0, yMin = 0;
    QString text;
};

// Every word pdftotext finds on the pages, with where it starts.
std::vector<PdfWord> PdfWords(const QString& path) {
    std::vector<PdfWord> words;
    const QString boxes = RunPdfToText({QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    return words;
}

TEST(Printing, ChineseTextKeepsEveryFieldInItsColumn) {
    QTemporaryDir dir;
    const QString bdt = dir.filePath("cn.BDT");
    // Chinese names and codes of every length, next to 8-character names
    // and 11-character numbers.
    const char* rows[][5] = {{"\xB1\xB1\xBE\xA9", "\xCA\xF7\xC4\xBE\xCA\xF7\xC4\xBE", "1.5", "-12345.678", "0.000"},
                             {"P1234567", "CODE1234", "4210350.123", "1234567.891", "-123456.789"},
                             {"A\xB1\xB1", "\xCA\xF7X", "-0.5", "512480.0", "101.204"},
                             {"\xCA\xF7\xC4\xBE\xCA\xF7\xC4\xBE", "MW", "7", "8", "9"}};
    std::string bytes;
    for (const auto& r : rows) bytes += MakeCoordLine(r[0], r[1], r[2], r[3], r[4]) + "\r\n";
    WriteBytes(bdt, bytes);
    Harness h;
    OpenThroughTheMenu(h, bdt);
    const QString pdf = dir.filePath("cn.pdf");
    PrintToPdf(h, pdf);
    const std::vector<PdfWord> words = PdfWords(pdf);
    if (words.empty()) GTEST_SKIP() << "pdftotext not installed";
    // The pitch from the title's row of 58 asterisks; the left edge from
    // the header's "NO.".
    double pitch = 0, left = -1, headerY = -1;
    const QString boxes = RunPdfToText({QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression stars(
        QStringLiteral("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>\\*{58}<"));
    const QRegularExpressionMatch m = stars.match(boxes);
    ASSERT_TRUE(m.hasMatch());
    pitch = (m.captured(2).toDouble() - m.captured(1).toDouble()) / 58.0;
    for (const PdfWord& w : words)
        if (w.text == QStringLiteral("NO.")) {
            left = w.xMin;
            headerY = w.yMin;
        }
    ASSERT_GE(left, 0);
    // The header's N, E and Z stand over columns 23, 35 and 47.
    const struct {
        const char* name;
        int column;
    } heads[] = {{"N", 23}, {"E", 35}, {"Z", 47}};
    for (const auto& hd : heads) {
        bool found = false;
        for (const PdfWord& w : words)
            if (std::abs(w.yMin - headerY) < 0.5 && w.text == QLatin1String(hd.name)) {
                EXPECT_NEAR((w.xMin - left) / pitch, hd.column, 0.1) << hd.name;
                found = true;
            }
        EXPECT_TRUE(found) << hd.name;
    }
    const int starts[5] = {5, 14, 23, 35, 47};
    for (int r = 0; r < 4; ++r) {
        // The row is the line whose first word is its number.
        double y = -1;
        for (const PdfWord& w : words)
            if (w.text == QString::number(r + 1) && std::abs(w.xMin - left) < 0.5) y = w.yMin;
        ASSERT_GE(y, 0) << "row " << r + 1;
        for (int f = 0; f < 5; ++f) {
            const QString value = DecodeCp936(rows[r][f]);
            bool found = false;
            for (const PdfWord& w : words) {
                if (std::abs(w.yMin - y) > 4 || w.text.isEmpty() || !value.startsWith(w.text.left(1))) continue;
                const double column = (w.xMin - left) / pitch;
                if (std::abs(column - starts[f]) < 0.1) found = true;
            }
            EXPECT_TRUE(found) << "row " << r + 1 << " field " << f << " " << value.toStdString();
        }
    }
}

}  // namespace
