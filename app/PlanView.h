// The plan view: a window beside the main window that draws the job's
// complete records as a plan (E to the right, N up, one scale for both
// axes), follows the record table as it changes, and selects a record's
// row when its point is clicked.
//
// The drawing of crosses and labels is kept in a cached picture that is
// rebuilt only when the records, the zoom, the pan or the size change;
// moving the current row, hovering and dragging reuse it. Each label is
// drawn once, in the first of four places around its point that no label
// before it took; the current point is marked by a ring that keeps off
// the labels.
#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "records/PlanIndex.h"
#include "records/PlanTransform.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class TForm1;

// One complete record of the job as the plan draws it.
struct PlanRecord {
    int row = 0;          // record-table row (1..)
    double n = 0, e = 0;  // as the program reads the N and E cells
    std::string pt, nText, eText, zText, code;  // the cells, trimmed
};

// The complete rows among rows 1..15999 of the main window's record table.
std::vector<PlanRecord> ReadPlanRecords(const TForm1& form);

class PlanCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PlanCanvas(QWidget* parent = nullptr);

    // New records. `refit`: zoom to fit them; otherwise the view stays.
    void SetRecords(std::vector<PlanRecord> records, bool refit);
    const std::vector<PlanRecord>& Records() const { return m_records; }

    // The record-table row whose point is highlighted (0 = none).
    void SetCurrentRow(int row);
    int CurrentRow() const { return m_currentRow; }

    void ZoomToFit();
    const PlanTransform& Transform() const { return m_transform; }
    void SetTransform(const PlanTransform& t);
    // Zooms by `factor` about widget point `at`, as the mouse wheel does.
    void ZoomAt(const QPointF& at, double factor);

    // The record (index into Records()) whose cross is within a few pixels
    // of widget point `p`, the nearest one; -1 when none.
    int RecordAt(const QPointF& p) const;
    // Where record `index` is drawn, and the pixel at the middle of its cross.
    QPointF ScreenPos(int index) const;
    QPoint CrossPixel(int index) const;
    // The index of the record of table row `row`, -1 when it has none.
    int IndexOfRow(int row) const;
    QString ToolTipText(int index) const;
    // The label of record `index` as drawn.
    QString Label(int index) const;

    // Rebuilds the cached picture now (normally done on the next paint).
    void RedrawCache();
    // What the cached picture holds: records with a cross, records whose
    // label was drawn (indexes into Records(), ascending).
    int CrossesDrawn() const { return m_crossesDrawn; }
    const std::vector<int>& LabelledRecords() const { return m_labelled; }
    // Where each of those labels was drawn, in the same order.
    const std::vector<QRectF>& LabelBoxes() const { return m_labelBoxes; }

    // Draws the whole plan onto `painter` over a `size` area (pictures).
    void Render(QPainter& painter, const QSize& size, const PlanTransform& t) const;

    // Colours of the drawing (tests look for them).
    static QColor CrossColor();
    static QColor HighlightColor();
    static QColor BackgroundColor();

signals:
    void RowClicked(int row);
    void CursorAt(double n, double e);  // survey coordinates under the mouse

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Crosses and labels; fills the counts when asked.
    void DrawPoints(QPainter& p, const QSize& size, const PlanTransform& t,
                    std::vector<int>* labelled, int* crosses, std::vector<QRectF>* labelBoxes) const;
    // Highlight, scale bar and north arrow, over the points; the highlight
    // keeps off `labelBoxes` (moved by `shift`).
    void DrawOverlay(QPainter& p, const QSize& size, const PlanTransform& t,
                     const std::vector<QRectF>& labelBoxes, const QPointF& shift) const;
    void Invalidate();

    std::vector<PlanRecord> m_records;
    std::vector<QString> m_labels;
    std::vector<int> m_labelWidth;
    double m_maxLabelWidth = 0;
    PlanGrid m_grid;
    PlanBox m_box;
    PlanTransform m_transform;
    bool m_autoFit = false;  // fitted and not moved since: a resize fits again
    int m_currentRow = 0;
    QFont m_labelFont;
    int m_labelHeight = 0;
    int m_labelAscent = 0;
    std::array<int, 128> m_advance{};  // label font advance of each ASCII byte
    QFontMetrics m_labelMetrics;       // for labels with Chinese text

    QImage m_cache;
    bool m_cacheValid = false;
    int m_crossesDrawn = 0;
    std::vector<int> m_labelled;
    std::vector<QRectF> m_labelBoxes;

    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    QPointF m_dragOffset;
};

class PlanView : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by (and closed with) the main window.
    explicit PlanView(TForm1& form);

    PlanCanvas* Canvas() const { return m_canvas; }
    // Rereads the record table now (normally done shortly after it changes).
    void RefreshFromTable();
    // True while a change of the table waits to be drawn.
    bool RefreshPending() const;

    // "Save picture...": asks for a file (PNG or PDF) and writes it.
    void SavePictureClick();
    // Writes the plan as a PNG image or a PDF page; shows the failure.
    bool SavePicture(const QString& path, bool pdf);

    QToolButton* ButtonFit = nullptr;
    QToolButton* ButtonSave = nullptr;
    QLabel* CursorText = nullptr;
    QLabel* CountText = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ScheduleRefresh(bool refitAllowed);
    void TableDataChanged(int firstRow0, int lastRow0, int firstCol, int lastCol);
    void CurrentCellChanged(int row);

    TForm1& m_form;
    PlanCanvas* m_canvas = nullptr;
    QTimer* m_refreshTimer = nullptr;
    bool m_stale = true;         // the table changed since the last read
    bool m_refitAllowed = true;  // the pending change may move the view
    bool m_editPending = false;  // the current cell was typed in; drawn when left
};

// The "View" menu of the main window with "Plan view" (F11), enabled while
// the record table is shown. It creates the plan view the first time.
class PlanViewMenu : public QObject {
    Q_OBJECT
public:
    explicit PlanViewMenu(TForm1& form);

    QMenu* MenuView = nullptr;
    QAction* MenuPlanView = nullptr;
    // The plan view, once opened.
    PlanView* View() const { return m_view; }

    // Opens the plan view (or brings it to the front).
    void MenuPlanViewClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TForm1& m_form;
    QPointer<QWidget> m_grid;  // the record table
    QPointer<PlanView> m_view;
};

// Adds the "View" menu to the main window (once; later calls return the
// same menu).
PlanViewMenu* InstallPlanViewMenu(TForm1& form);
