// The plan view: what it draws, the link between its points and the record
// table's current row, following the table, the View menu and pictures.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <cstring>

#include "app/PlanView.h"
#include "app/RecordTable.h"
#include "gui_helpers.h"

namespace {

struct Pt {
    const char* pt;
    const char* n;
    const char* e;
    const char* z;
    const char* code;
};

// A small job with rows that are not records mixed in: an empty row, a row
// without E, a row of blanks.
const Pt kJob[] = {
    {"A1", "100.000", "200.000", "5.1", "TREE"},
    {"A2", "150.000", "260.000", "5.2", ""},
    {"", "", "", "", ""},
    {"B7", "120.500", "330.000", "", "WALL"},
    {"X", "180.000", "", "1", ""},
    {"  ", " ", " ", "", ""},
    {"C10", "90.000", "300.000", "4.0", "K"},
    {"D1", "175.250", "215.750", "6.5", "MH"},
};

void FillTable(TForm1& form, const Pt* rows, int count, int firstRow = 1) {
    for (int i = 0; i < count; ++i) {
        const Pt& p = rows[i];
        const int r = firstRow + i;
        form.SetCell(0, r, p.pt);
        form.SetCell(1, r, p.n);
        form.SetCell(2, r, p.e);
        form.SetCell(3, r, p.z);
        form.SetCell(4, r, p.code);
    }
}

PlanView* OpenPlan(TForm1& form) {
    PlanViewMenu* menu = InstallPlanViewMenu(form);
    menu->MenuPlanViewClick();
    PlanView* v = menu->View();
    if (v) (void)QTest::qWaitForWindowExposed(v);
    return v;
}

bool Ink(const QImage& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
    return img.pixelColor(x, y).lightness() < 200;
}

int InkIn(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += Ink(img, x, y) ? 1 : 0;
    return n;
}

TEST(PlanView, DrawsACrossAndALabelForEachCompleteRecord) {
    Harness h;
    FillTable(h.form, kJob, 8);
    h.ShowActive();
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Plan view"));
    PlanCanvas* c = v->Canvas();

    const struct { int row; const char* pt; } expected[] = {
        {1, "A1"}, {2, "A2"}, {4, "B7"}, {7, "C10"}, {8, "D1"}};
    ASSERT_EQ(c->Records().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(c->Records()[i].row, expected[i].row);
        EXPECT_EQ(c->Records()[i].pt, expected[i].pt);
    }
    EXPECT_EQ(v->CountText->text(), QStringLiteral("Points: 5"));

    const QImage img = c->grab().toImage();
    c->RedrawCache();
    EXPECT_EQ(c->CrossesDrawn(), 5);
    EXPECT_EQ(c->LabelledRecords(), (std::vector<int>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 5; ++i) {
        const QPoint p = c->CrossPixel(i);
        ASSERT_TRUE(c->rect().contains(p)) << expected[i].pt;
        // Row 1 is the current row: its point is highlighted.
        const QColor want = expected[i].row == 1 ? PlanCanvas::HighlightColor() : PlanCanvas::CrossColor();
        EXPECT_EQ(img.pixelColor(p), want) << expected[i].pt;
        for (const QPoint d : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)})
            EXPECT_EQ(img.pixelColor(p + d), want) << expected[i].pt;
        // The label sits above and to the right of the cross.
        EXPECT_GT(InkIn(img, QRect(p.x() + 5, p.y() - 22, 24, 18)), 5) << expected[i].pt;
    }
    // E to the right, N up: A1 (E 200, N 100) is left of and below A2 (E 260, N 150).
    EXPECT_LT(c->CrossPixel(0).x(), c->CrossPixel(1).x());
    EXPECT_GT(c->CrossPixel(0).y(), c->CrossPixel(1).y());
    // One scale for both axes.
    const double dx = c->ScreenPos(1).x() - c->ScreenPos(0).x();
    const double dy = c->ScreenPos(0).y() - c->ScreenPos(1).y();
    EXPECT_NEAR(dx / 60.0, dy / 50.0, 1e-9);
    // Zoomed to fit: every point is inside the canvas, the extremes near its edges.
    EXPECT_TRUE(std::abs(c->ScreenPos(0).x() - 24) < 1 || std::abs(c->ScreenPos(3).y() - (c->height() - 24)) < 1);

    EXPECT_EQ(c->ToolTipText(2), QStringLiteral("PT: B7\nN: 120.500\nE: 330.000\nZ: \nCODE: WALL"));
    EXPECT_EQ(c->RecordAt(QPointF(c->CrossPixel(3)) + QPointF(2.5, -1.5)), 3);
    EXPECT_EQ(c->RecordAt(QPointF(c->CrossPixel(3)) + QPointF(20, 20)), -1);

    // Hovering a cross shows its record; empty paper shows nothing.
    const QPoint hover = c->CrossPixel(4) + QPoint(1, 1);
    QHelpEvent help(QEvent::ToolTip, hover, c->mapToGlobal(hover));
    QApplication::sendEvent(c, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("PT: D1\nN: 175.250\nE: 215.750\nZ: 6.5\nCODE: MH"));
    QHelpEvent away(QEvent::ToolTip, QPoint(2, 2), c->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(c, &away);
    QTRY_VERIFY(!QToolTip::isVisible());
}

bool Overlap(const QRectF& a, const QRectF& b) {
    return a.x() < b.right() && b.x() < a.right() && a.y() < b.bottom() && b.y() < a.bottom();
}

TEST(PlanView, LabelsOfClosePointsTakeTheFreePlacesAroundThem) {
    Harness h;
    // Six points on one spot and two a few centimetres apart on a 1 km
    // job: every cross is drawn; four labels find a place around the spot
    // (above and below, right and left), the other two none.
    const Pt rows[] = {
        {"P1", "0", "0", "", ""},       {"P2", "0", "0", "", ""},         {"P3", "0.01", "0.02", "", ""},
        {"P4", "0", "0", "", ""},       {"P5", "0", "0", "", ""},         {"P6", "0", "0", "", ""},
        {"FAR", "1000", "1000", "", ""}, {"FAR2", "1000.03", "1000", "", ""},
    };
    FillTable(h.form, rows, 8);
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanCanvas* c = v->Canvas();
    c->RedrawCache();
    EXPECT_EQ(c->CrossesDrawn(), 8);
    EXPECT_EQ(c->LabelledRecords(), (std::vector<int>{0, 1, 2, 3, 6, 7}));
    const std::vector<QRectF>& boxes = c->LabelBoxes();
    ASSERT_EQ(boxes.size(), 6u);
    for (size_t a = 0; a < boxes.size(); ++a)
        for (size_t b = a + 1; b < boxes.size(); ++b) EXPECT_FALSE(Overlap(boxes[a], boxes[b])) << a << " " << b;
    // The first label stays above right of its point, the second goes below.
    const QPoint p1 = c->CrossPixel(0);
    EXPECT_GT(boxes[0].left(), p1.x());
    EXPECT_LT(boxes[0].bottom(), p1.y());
    EXPECT_GT(boxes[1].top(), p1.y());
    // Stacked points: the click picks the first row.
    EXPECT_EQ(c->RecordAt(c->ScreenPos(1)), 0);
}

TEST(PlanView, TheCurrentPointIsMarkedWithoutCoveringAnyLabel) {
    Harness h;
    // Close points whose labels stand around the current one (row 1).
    const Pt rows[] = {
        {"CUR", "100", "100", "", ""}, {"EAST", "100", "100.3", "", ""}, {"NORTH", "100.4", "100", "", ""},
        {"FAR", "0", "0", "", ""},
    };
    FillTable(h.form, rows, 4);
    h.ShowActive();
    ASSERT_TRUE(h.form.SetCurrentCell(0, 1));
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanCanvas* c = v->Canvas();
    c->RedrawCache();
    const QImage img = c->grab().toImage();
    // The mark is there, on the current point.
    EXPECT_EQ(img.pixelColor(c->CrossPixel(0)), PlanCanvas::HighlightColor());
    // Inside every label: no red, and the current point's name is drawn
    // once, in black, where the plan placed it.
    const std::vector<QRectF>& boxes = c->LabelBoxes();
    ASSERT_FALSE(boxes.empty());
    for (size_t k = 0; k < boxes.size(); ++k) {
        const QRect r = boxes[k].toAlignedRect().intersected(img.rect());
        int red = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor px = img.pixelColor(x, y);
                if (px.red() > 150 && px.green() < 100 && px.blue() < 100) ++red;
            }
        EXPECT_EQ(red, 0) << "label " << c->LabelledRecords()[k];
        EXPECT_GT(InkIn(img, r), 5) << "label " << c->LabelledRecords()[k];
    }
    // Nothing red outside the ring: no second copy of the name.
    const QPoint cur = c->CrossPixel(0);
    int redFar = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            if (px.red() > 150 && px.green() < 100 && px.blue() < 100 && (std::abs(x - cur.x()) > 12 ||
                                                                     std::abs(y - cur.y()) > 12))
                ++redFar;
        }
    EXPECT_EQ(redFar, 0);
}

TEST(PlanView, RecordsThatCannotBePlacedAreCountedButNotDrawn) {
    Harness h;
    // Cells the program reads as numbers too large to hold, or as 0.
    const Pt rows[] = {
        {"OK1", "10", "10", "", ""},   {"BIG", "1e400", "5", "", ""}, {"OK2", "20", "30", "", ""},
        {"NEG", "5", "-1e999", "", ""}, {"TXT", "abc", "xyz", "", ""},
    };
    FillTable(h.form, rows, 5);
    ASSERT_TRUE(h.form.SetCurrentCell(0, 2));  // the unplaceable one is current
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanCanvas* c = v->Canvas();
    EXPECT_EQ(c->Records().size(), 5u);
    EXPECT_EQ(v->CountText->text(), QStringLiteral("Points: 5"));
    c->RedrawCache();
    EXPECT_EQ(c->CrossesDrawn(), 3);
    EXPECT_EQ(c->LabelledRecords(), (std::vector<int>{0, 2, 4}));
    EXPECT_FALSE(c->grab().isNull());
    for (int i : {0, 2, 4}) EXPECT_NE(c->RecordAt(c->ScreenPos(i)), -1) << i;
}

TEST(PlanView, SelectionFollowsBothWays) {
    Harness h;
    FillTable(h.form, kJob, 8);
    h.ShowActive();
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanCanvas* c = v->Canvas();
    ASSERT_TRUE(h.form.SetCurrentCell(2, 1));

    // Plan -> table: clicking a cross makes its row current (column kept).
    const struct { int index; int row; } clicks[] = {{3, 7}, {0, 1}, {4, 8}, {2, 4}};
    for (const auto& k : clicks) {
        QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->CrossPixel(k.index));
        EXPECT_EQ(h.form.Row(), k.row) << k.index;
        EXPECT_EQ(h.form.Col(), 2) << k.index;
        EXPECT_EQ(c->CurrentRow(), k.row) << k.index;
        EXPECT_EQ(h.form.StatusPanelText(2), QStringLiteral("Row:") + QString::number(k.row));
    }
    // A click on empty paper changes nothing.
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(2, c->height() / 2));
    EXPECT_EQ(h.form.Row(), 4);

    // Table -> plan: the current row's point is highlighted, the others not.
    const struct { int row; int index; } moves[] = {{2, 1}, {8, 4}, {3, -1}, {7, 3}};
    for (const auto& m : moves) {
        ASSERT_TRUE(h.form.SetCurrentCell(0, m.row));
        EXPECT_EQ(c->CurrentRow(), m.row);
        const QImage img = c->grab().toImage();
        for (int i = 0; i < 5; ++i) {
            const QColor want = i == m.index ? PlanCanvas::HighlightColor() : PlanCanvas::CrossColor();
            EXPECT_EQ(img.pixelColor(c->CrossPixel(i)), want) << "row " << m.row << " point " << i;
        }
    }
}

TEST(PlanView, ClickRefusedByTheCellCheckLeavesTheRow) {
    Harness h;
    FillTable(h.form, kJob, 8);
    h.ShowActive();
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    // An out-of-range N in the current cell: the move away is refused.
    ASSERT_TRUE(h.form.SetCurrentCell(1, 2));
    h.form.SetCell(1, 2, "10000000.001");
    h.prompter.Answer(PromptAnswer::Ok);
    QTest::mouseClick(v->Canvas(), Qt::LeftButton, Qt::NoModifier, v->Canvas()->CrossPixel(3));
    EXPECT_EQ(h.form.Row(), 2);
    EXPECT_EQ(h.prompter.messages.size(), 1u);
}

TEST(PlanView, FollowsTheTable) {
    Harness h;
    FillTable(h.form, kJob, 8);
    h.ShowActive();
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanCanvas* c = v->Canvas();
    ASSERT_EQ(c->Records().size(), 5u);

    // A program change of another row (Erase, a check, a fill) is drawn.
    h.form.SetCell(2, 5, "250");
    QTRY_COMPARE(c->Records().size(), 6u);
    EXPECT_FALSE(v->RefreshPending());

    // Typing in the current cell is drawn when the cell is left.
    h.form.activateWindow();
    (void)QTest::qWaitForWindowActive(&h.form);
    ASSERT_TRUE(h.form.SetCurrentCell(1, 2));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("155"));
    ASSERT_EQ(h.form.Cell(1, 2), "155");
    QTest::qWait(100);
    EXPECT_EQ(c->Records()[1].nText, "150.000");
    EXPECT_TRUE(v->RefreshPending());
    ASSERT_TRUE(h.form.SetCurrentCell(1, 3));
    QTRY_COMPARE(c->Records()[1].nText, std::string("155"));
    EXPECT_EQ(c->Records()[1].n, 155.0);

    // Update rebuilds the table from its complete rows: gaps closed.
    h.form.MenuSortRecClick();
    QTRY_VERIFY(!v->RefreshPending());
    std::vector<int> rows;
    for (const PlanRecord& r : c->Records()) rows.push_back(r.row);
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // A job loaded into the table (Open, Import, a download) is fitted.
    const PlanTransform before = c->Transform();
    h.form.ClearTable();
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(MakeCoordLine("Q" + std::to_string(i), "", std::to_string(5000 + i * 10),
                                      std::to_string(7000 - i * 3), "1"));
    h.form.Doc().SetLines(lines);
    h.form.LinesToTable();
    QTRY_COMPARE(c->Records().size(), 40u);
    EXPECT_NE(c->Transform().Scale(), before.Scale());
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(c->rect().contains(c->CrossPixel(i))) << i;

    // Clear empties the plan.
    h.form.MenuClearRecClick();
    QTRY_COMPARE(c->Records().size(), 0u);
    EXPECT_EQ(v->CountText->text(), QStringLiteral("Points: 0"));
}

TEST(PlanView, FollowsTheFileCommands) {
    Harness h;
    FillTable(h.form, kJob, 2);
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanViewMenu* menu = InstallPlanViewMenu(h.form);
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("BIG.BDT"));
    WriteBytes(job, CoordFileBytes(30));
    const QString txt = dir.filePath(QStringLiteral("notes.TXT"));
    WriteBytes(txt, "just text\r\n");

    h.prompter.Answer(PromptAnswer::No);  // the table was typed in: do not save
    h.prompter.ChooseFile(job);
    h.form.MenuJobOpenClick();
    QTRY_COMPARE(v->Canvas()->Records().size(), 30u);
    EXPECT_EQ(v->Canvas()->Records()[29].pt, "P30");
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(v->Canvas()->rect().contains(v->Canvas()->CrossPixel(i))) << i;

    // A text file shows the text view: no plan there.
    h.prompter.ChooseFile(txt);
    h.form.MenuJobOpenClick();
    EXPECT_FALSE(v->isVisible());
    EXPECT_FALSE(menu->MenuPlanView->isEnabled());

    // New goes back to an empty table: the plan can be opened again.
    h.form.MenuJobNewClick();
    EXPECT_TRUE(menu->MenuPlanView->isEnabled());
    menu->MenuPlanViewClick();
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->Canvas()->Records().size(), 0u);
}

TEST(PlanView, HiddenViewReadsTheTableWhenShownAgain) {
    Harness h;
    FillTable(h.form, kJob, 2);
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->Canvas()->Records().size(), 2u);
    v->close();
    FillTable(h.form, kJob + 3, 1, 3);
    EXPECT_TRUE(v->RefreshPending());
    InstallPlanViewMenu(h.form)->MenuPlanViewClick();
    EXPECT_EQ(v->Canvas()->Records().size(), 3u);
}

TEST(PlanView, WheelZoomsAboutTheCursorAndDragPans) {
    Harness h;
    FillTable(h.form, kJob, 8);
    h.ShowActive();
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanCanvas* c = v->Canvas();
    const QPointF at = c->ScreenPos(2);
    const double scale = c->Transform().Scale();
    QWheelEvent wheel(at, c->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(c, &wheel);
    EXPECT_NEAR(c->Transform().Scale(), scale * std::sqrt(2.0), 1e-9 * scale);
    EXPECT_NEAR(c->ScreenPos(2).x(), at.x(), 1e-6);
    EXPECT_NEAR(c->ScreenPos(2).y(), at.y(), 1e-6);

    const QPointF before = c->ScreenPos(0);
    const QPointF from(10, 10), to(50, 35);
    QMouseEvent press(QEvent::MouseButtonPress, from, c->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, c->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, c->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    const int row = h.form.Row();
    QApplication::sendEvent(c, &press);
    QApplication::sendEvent(c, &move);
    QApplication::sendEvent(c, &release);
    EXPECT_NEAR(c->ScreenPos(0).x(), before.x() + 40, 1e-6);
    EXPECT_NEAR(c->ScreenPos(0).y(), before.y() + 25, 1e-6);
    EXPECT_EQ(h.form.Row(), row);  // a drag selects nothing

    v->ButtonFit->click();
    EXPECT_DOUBLE_EQ(c->Transform().Scale(), scale);
}

TEST(PlanView, KeysZoomAndMoveThePlan) {
    Harness h;
    FillTable(h.form, kJob, 8);
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    PlanCanvas* c = v->Canvas();
    const QPointF mid(c->width() / 2.0, c->height() / 2.0);
    const struct {
        Qt::Key key;
        double zoom;     // scale factor
        double dx, dy;   // move of the middle's survey point, in eighths of the window
    } cases[] = {
        {Qt::Key_Plus, 1.25, 0, 0}, {Qt::Key_Equal, 1.25, 0, 0}, {Qt::Key_Minus, 0.8, 0, 0},
        {Qt::Key_Left, 1, 1, 0},    {Qt::Key_Right, 1, -1, 0},   {Qt::Key_Up, 1, 0, 1},
        {Qt::Key_Down, 1, 0, -1},
    };
    for (const auto& k : cases) {
        c->ZoomToFit();
        const PlanTransform before = c->Transform();
        const double e = before.ToE(mid.x()), n = before.ToN(mid.y());
        QTest::keyClick(c, k.key);
        const PlanTransform& t = c->Transform();
        EXPECT_NEAR(t.Scale(), before.Scale() * k.zoom, 1e-9 * before.Scale()) << k.key;
        EXPECT_NEAR(t.ToX(e), mid.x() + k.dx * c->width() / 8.0, 1e-6) << k.key;
        EXPECT_NEAR(t.ToY(n), mid.y() + k.dy * c->height() / 8.0, 1e-6) << k.key;
    }
    QTest::keyClick(c, Qt::Key_Home);
    c->ZoomToFit();
    const double fitted = c->Transform().Scale();
    QTest::keyClick(c, Qt::Key_Plus);
    QTest::keyClick(c, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(c->Transform().Scale(), fitted);
}

TEST(PlanView, ViewMenuOnlyInTheTableView) {
    Harness h;
    PlanViewMenu* menu = InstallPlanViewMenu(h.form);
    EXPECT_EQ(InstallPlanViewMenu(h.form), menu);  // installed once
    QStringList titles;
    for (QAction* a : h.form.menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Record", "&Communication", "&Tools", "&View", "&Help"}));
    EXPECT_EQ(menu->MenuPlanView->text(), QStringLiteral("&Plan view"));
    EXPECT_EQ(menu->MenuPlanView->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_TRUE(menu->MenuPlanView->isEnabled());

    menu->MenuPlanViewClick();
    ASSERT_NE(menu->View(), nullptr);
    EXPECT_TRUE(menu->View()->isVisible());
    h.form.ShowTextView();
    EXPECT_FALSE(menu->MenuPlanView->isEnabled());
    EXPECT_FALSE(menu->View()->isVisible());
    menu->MenuPlanViewClick();
    EXPECT_FALSE(menu->View()->isVisible());
    h.form.ShowTableView();
    EXPECT_TRUE(menu->MenuPlanView->isEnabled());
}

TEST(PlanView, F11OpensThePlanFromTheCellEditor) {
    Harness h;
    FillTable(h.form, kJob, 2);
    PlanViewMenu* menu = InstallPlanViewMenu(h.form);
    h.ShowActive();
    ASSERT_TRUE(h.form.SetCurrentCell(0, 1));
    QLineEdit* editor = h.form.StringGrid1->Editor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_F11);
    ASSERT_NE(menu->View(), nullptr);
    EXPECT_TRUE(menu->View()->isVisible());
    EXPECT_EQ(h.form.Cell(0, 1), "A1");
}

TEST(PlanView, SavesPngAndPdfPictures) {
    Harness h;
    FillTable(h.form, kJob, 8);
    PlanView* v = OpenPlan(h.form);
    ASSERT_NE(v, nullptr);
    QTemporaryDir dir;
    const struct {
        const char* name;
        int filterIndex;
        const char* magic;
    } cases[] = {
        {"plan.png", 1, "\x89PNG\r\n\x1a\n"},
        {"plan.pdf", 2, "%PDF-"},
        {"plan.PDF", 1, "%PDF-"},  // the name decides over the filter
        {"plan.pic", 2, "%PDF-"},
        {"plan.img", 1, "\x89PNG"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        h.prompter.ChooseFile(path, c.filterIndex);
        v->SavePictureClick();
        const std::string bytes = ReadBytes(path);
        EXPECT_EQ(bytes.substr(0, std::strlen(c.magic)), c.magic) << c.name;
    }
    ASSERT_FALSE(h.prompter.saveRequests.empty());
    const FileDialogRequest& req = h.prompter.saveRequests.front();
    EXPECT_EQ(req.title, QStringLiteral("Save picture"));
    EXPECT_EQ(req.fileName, QStringLiteral("Job1.png"));
    EXPECT_TRUE(h.prompter.messages.empty());

    // The PNG is the plan as shown, at the window's size.
    QImage png(dir.filePath(QStringLiteral("plan.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), v->Canvas()->size());
    EXPECT_EQ(png.pixelColor(v->Canvas()->CrossPixel(2)), PlanCanvas::CrossColor());

    // Cancel writes nothing; a folder that does not exist is reported.
    h.prompter.CancelFile();
    v->SavePictureClick();
    const QString bad = dir.filePath(QStringLiteral("no/such/plan.png"));
    h.prompter.ChooseFile(bad, 1);
    v->SavePictureClick();
    ASSERT_EQ(h.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.prompter.messages[0].text.startsWith(QStringLiteral("Cannot create file ") + bad));
    EXPECT_FALSE(QFile::exists(bad));
}

}  // namespace
