#include "app/PlanView.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegion>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "records/qt/Prompter.h"
#include "app/RecordTable.h"
#include "app/TextCodec.h"
#include "app/UserPrefs.h"
#include "records/qt/UiFonts.h"
#include "app/rivare_main.h"
#include "records/EditRules.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

namespace {

constexpr int kCrossArm = 4;       // pixels from the middle of a cross to its ends
constexpr int kLabelGapX = 5;      // label starts this far right of the point
constexpr int kLabelGapY = 3;      // and ends this far above it
constexpr double kHitRadius = 6;   // pixels within which a point counts as hit
constexpr double kFitMargin = 24;  // pixels kept free around a fitted plan
constexpr double kCullPad = 120;   // points this far off the edge still get their label
constexpr int kRefreshDelayMs = 30;
constexpr int kRingRadius = 8;     // the ring around the current point

// Numbers the program wrote: ASCII.
QString Latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool BoxesEqual(const PlanBox& a, const PlanBox& b) {
    if (a.empty || b.empty) return a.empty == b.empty;
    return a.minE == b.minE && a.maxE == b.maxE && a.minN == b.minN && a.maxN == b.maxN;
}

// Screen position of a point as a whole pixel; false when it is too far off
// the area to matter (or not a number).
bool PixelOf(const PlanTransform& t, double e, double n, double w, double h, int& ix, int& iy) {
    const double x = t.ToX(e), y = t.ToY(n);
    if (!(x > -kCullPad && x < w + kCullPad && y > -kCullPad && y < h + kCullPad)) return false;
    ix = static_cast<int>(std::floor(x));
    iy = static_cast<int>(std::floor(y));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
std::vector<PlanRecord> ReadPlanRecords(const TForm1& form) {
    std::vector<PlanRecord> out;
    const int last = std::min(kMaxRecordRows, form.RowCount() - 1);
    for (int r = 1; r <= last; ++r) {
        RecordRow row{form.Cell(kColPT, r), form.Cell(kColN, r), form.Cell(kColE, r),
                      form.Cell(kColZ, r), form.Cell(kColCode, r)};
        if (!IsCompleteRow(row)) continue;
        PlanRecord rec;
        rec.row = r;
        rec.pt = TrimText(row.pt);
        rec.nText = TrimText(row.n);
        rec.eText = TrimText(row.e);
        rec.zText = TrimText(row.z);
        rec.code = TrimText(row.code);
        rec.n = ReadDecimal(rec.nText);
        rec.e = ReadDecimal(rec.eText);
        out.push_back(std::move(rec));
    }
    return out;
}

// ---------------------------------------------------------------------------
PlanCanvas::PlanCanvas(QWidget* parent) : QWidget(parent), m_labelMetrics(UiFont(UiFontFamily::Arial, 12)) {
    setObjectName(QStringLiteral("PlanCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(120, 90);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_labelFont = UiFont(UiFontFamily::Arial, 12);
    const QFontMetrics fm(m_labelFont);
    m_labelHeight = fm.height();
    m_labelAscent = fm.ascent();
    // ASCII label widths are summed from one advance per byte: asking the
    // font for each of 16 000 labels costs more than the whole drawing.
    for (int c = 0; c < 128; ++c)
        m_advance[static_cast<size_t>(c)] = fm.horizontalAdvance(QChar(static_cast<char16_t>(c)));
}

QColor PlanCanvas::CrossColor() { return QColor(0, 0, 170); }
QColor PlanCanvas::HighlightColor() { return QColor(220, 0, 0); }
QColor PlanCanvas::BackgroundColor() { return QColor(255, 255, 255); }

void PlanCanvas::SetRecords(std::vector<PlanRecord> records, bool refit) {
    m_records = std::move(records);
    std::vector<double> e, n;
    e.reserve(m_records.size());
    n.reserve(m_records.size());
    m_box = PlanBox();
    m_labels.clear();
    m_labelWidth.clear();
    m_labels.reserve(m_records.size());
    m_labelWidth.reserve(m_records.size());
    m_maxLabelWidth = 0;
    for (const PlanRecord& r : m_records) {
        e.push_back(r.e);
        n.push_back(r.n);
        m_box.Add(r.e, r.n);
        m_labels.push_back(DecodeCp936(r.pt));
        int width = 0;
        if (IsAscii(r.pt)) {
            for (unsigned char ch : r.pt) width += m_advance[ch];
        } else {
            width = m_labelMetrics.horizontalAdvance(m_labels.back());
        }
        m_labelWidth.push_back(width);
        m_maxLabelWidth = std::max(m_maxLabelWidth, static_cast<double>(width));
    }
    m_grid.Build(e, n);
    if (refit) ZoomToFit();
    Invalidate();
}

void PlanCanvas::SetCurrentRow(int row) {
    if (row == m_currentRow) return;
    m_currentRow = row;
    update();  // the highlight is drawn over the cached picture
}

void PlanCanvas::ZoomToFit() {
    // Room for the labels, which stand above and to the right of their
    // points, so the easternmost and northernmost names are not cut.
    const double right = std::min(m_maxLabelWidth + kLabelGapX, width() / 4.0);
    const double top = std::min(double(m_labelHeight + kLabelGapY), height() / 4.0);
    m_transform = PlanTransform::Fit(m_box, width() - right, height() - top, kFitMargin);
    m_transform.Pan(0, top);
    m_autoFit = true;
    Invalidate();
}

void PlanCanvas::SetTransform(const PlanTransform& t) {
    m_transform = t;
    m_autoFit = false;
    Invalidate();
}

void PlanCanvas::ZoomAt(const QPointF& at, double factor) {
    m_transform.ZoomAbout(at.x(), at.y(), factor);
    m_autoFit = false;
    Invalidate();
}

int PlanCanvas::RecordAt(const QPointF& p) const {
    const double s = m_transform.Scale();
    const int i = m_grid.Nearest(m_transform.ToE(p.x()), m_transform.ToN(p.y()), kHitRadius / s);
    return i;
}

QPointF PlanCanvas::ScreenPos(int index) const {
    if (index < 0 || index >= static_cast<int>(m_records.size())) return QPointF();
    const PlanRecord& r = m_records[static_cast<size_t>(index)];
    return QPointF(m_transform.ToX(r.e), m_transform.ToY(r.n));
}

QPoint PlanCanvas::CrossPixel(int index) const {
    const QPointF p = ScreenPos(index);
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

int PlanCanvas::IndexOfRow(int row) const {
    // Records are in ascending row order.
    auto it = std::lower_bound(m_records.begin(), m_records.end(), row,
                               [](const PlanRecord& r, int v) { return r.row < v; });
    if (it == m_records.end() || it->row != row) return -1;
    return static_cast<int>(it - m_records.begin());
}

QString PlanCanvas::ToolTipText(int index) const {
    if (index < 0 || index >= static_cast<int>(m_records.size())) return QString();
    const PlanRecord& r = m_records[static_cast<size_t>(index)];
    return QStringLiteral("PT: ") + DecodeCp936(r.pt) + QStringLiteral("\nN: ") + DecodeCp936(r.nText) +
           QStringLiteral("\nE: ") + DecodeCp936(r.eText) + QStringLiteral("\nZ: ") + DecodeCp936(r.zText) +
           QStringLiteral("\nCODE: ") + DecodeCp936(r.code);
}

QString PlanCanvas::Label(int index) const {
    if (index < 0 || index >= static_cast<int>(m_labels.size())) return QString();
    return m_labels[static_cast<size_t>(index)];
}

void PlanCanvas::Invalidate() {
    m_cacheValid = false;
    update();
}

void PlanCanvas::RedrawCache() {
    const qreal dpr = devicePixelRatioF();
    const QSize px = size() * dpr;
    if (m_cache.size() != px) m_cache = QImage(px, QImage::Format_ARGB32_Premultiplied);
    m_cache.setDevicePixelRatio(dpr);
    m_cache.fill(BackgroundColor());
    m_labelled.clear();
    m_labelBoxes.clear();
    m_crossesDrawn = 0;
    if (!m_cache.isNull()) {
        QPainter p(&m_cache);
        DrawPoints(p, size(), m_transform, &m_labelled, &m_crossesDrawn, &m_labelBoxes);
    }
    m_cacheValid = true;
}

void PlanCanvas::DrawPoints(QPainter& p, const QSize& size, const PlanTransform& t,
                            std::vector<int>* labelled, int* crosses, std::vector<QRectF>* labelBoxes) const {
    const double w = size.width(), h = size.height();
    if (m_records.empty()) {
        p.setPen(QColor(110, 110, 110));
        p.setFont(m_labelFont);
        p.drawText(QRect(0, 0, size.width(), size.height()), Qt::AlignCenter,
                   tr("No complete records"));
        return;
    }
    // Only the points on (or just off) the screen: the grid finds them
    // without walking the whole job when zoomed in.
    std::vector<int> visible;
    const double e0 = t.ToE(-kCullPad), e1 = t.ToE(w + kCullPad);
    const double n0 = t.ToN(h + kCullPad), n1 = t.ToN(-kCullPad);
    m_grid.Query(std::min(e0, e1), std::min(n0, n1), std::max(e0, e1), std::max(n0, n1), visible);

    std::vector<QLine> lines;
    lines.reserve(visible.size() * 2);
    // Four places for each label, tried in turn: above right of the point,
    // below right, above left, below left.
    constexpr int kPlaces = 4;
    std::vector<LabelBox> places;
    std::vector<int> owner;
    std::vector<LabelBox> crossBoxes;  // labels keep off the crosses where they can
    crossBoxes.reserve(visible.size());
    places.reserve(visible.size() * kPlaces);
    owner.reserve(visible.size());
    int drawn = 0;
    for (int i : visible) {
        const PlanRecord& r = m_records[static_cast<size_t>(i)];
        int ix = 0, iy = 0;
        if (!PixelOf(t, r.e, r.n, w, h, ix, iy)) continue;
        lines.emplace_back(ix - kCrossArm, iy, ix + kCrossArm, iy);
        lines.emplace_back(ix, iy - kCrossArm, ix, iy + kCrossArm);
        crossBoxes.push_back({double(ix - kCrossArm), double(iy - kCrossArm), 2.0 * kCrossArm + 1, 2.0 * kCrossArm + 1});
        ++drawn;
        const int lw = m_labelWidth[static_cast<size_t>(i)];
        if (lw <= 0) continue;
        const double right = ix + kLabelGapX, left = ix + 1 - kLabelGapX - lw;
        const double above = iy - kLabelGapY - m_labelHeight, below = iy + 1 + kLabelGapY;
        const std::pair<double, double> spots[kPlaces] = {{right, above}, {right, below}, {left, above}, {left, below}};
        for (const auto& [x, y] : spots) places.push_back({x, y, double(lw), double(m_labelHeight)});
        owner.push_back(i);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(CrossColor(), 0));
    if (!lines.empty()) p.drawLines(lines.data(), static_cast<int>(lines.size()));

    // A label goes to the first of its places that no label placed before
    // it covers and no cross crosses (or, failing that, that no label
    // covers), and is left out when all four are taken; the table order
    // decides, so the same labels stay as the view moves.
    const std::vector<int> chosen = PlaceLabels(places, kPlaces, crossBoxes);
    p.setFont(m_labelFont);
    p.setPen(QColor(0, 0, 0));
    for (size_t k = 0; k < chosen.size(); ++k) {
        if (chosen[k] < 0) continue;
        const LabelBox& b = places[k * kPlaces + static_cast<size_t>(chosen[k])];
        p.drawText(QPointF(b.x, b.y + m_labelAscent), m_labels[static_cast<size_t>(owner[k])]);
        if (labelled) labelled->push_back(owner[k]);
        if (labelBoxes) labelBoxes->emplace_back(b.x, b.y, b.w, b.h);
    }
    if (crosses) *crosses = drawn;
}

void PlanCanvas::DrawOverlay(QPainter& p, const QSize& size, const PlanTransform& t,
                             const std::vector<QRectF>& labelBoxes, const QPointF& shift) const {
    const double w = size.width(), h = size.height();
    p.setRenderHint(QPainter::Antialiasing, false);

    // The current row's point: a red cross in a red ring. Its label stays
    // as the plan drew it, and the ring leaves out every label it would
    // cross, so no name is covered.
    const int cur = IndexOfRow(m_currentRow);
    int ix = 0, iy = 0;
    if (cur >= 0) {
        const PlanRecord& r = m_records[static_cast<size_t>(cur)];
        if (PixelOf(t, r.e, r.n, w, h, ix, iy)) {
            const QRect mark(ix - kRingRadius - 2, iy - kRingRadius - 2, 2 * kRingRadius + 5, 2 * kRingRadius + 5);
            QRegion clip(mark);
            for (const QRectF& b : labelBoxes) {
                const QRect box = b.translated(shift).toAlignedRect();
                if (box.intersects(mark)) clip -= box;
            }
            p.save();
            p.setClipRegion(clip);
            p.setPen(QPen(HighlightColor(), 0));
            p.drawLine(ix - kCrossArm - 1, iy, ix + kCrossArm + 1, iy);
            p.drawLine(ix, iy - kCrossArm - 1, ix, iy + kCrossArm + 1);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(HighlightColor(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(ix + 0.5, iy + 0.5), kRingRadius, kRingRadius);
            p.restore();
        }
    }

    // Scale bar at the bottom left: a round length of at most a quarter of
    // the width.
    p.setFont(m_labelFont);
    const double len = ScaleBarLength(w / 4 / t.Scale());
    if (len > 0) {
        const int barPx = static_cast<int>(std::lround(len * t.Scale()));
        const int x0 = 16, y0 = static_cast<int>(h) - 16;
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.drawLine(x0, y0, x0 + barPx, y0);
        p.drawLine(x0, y0 - 5, x0, y0 + 1);
        p.drawLine(x0 + barPx, y0 - 5, x0 + barPx, y0 + 1);
        p.drawText(QPointF(x0, y0 - 8), Latin1(FormatGeneral15(len)));
    }

    // North arrow at the top right.
    p.setRenderHint(QPainter::Antialiasing, true);
    const double ax = w - 26, ay = 14;
    QPainterPath arrow;
    arrow.moveTo(ax, ay);
    arrow.lineTo(ax + 8, ay + 26);
    arrow.lineTo(ax, ay + 20);
    arrow.lineTo(ax - 8, ay + 26);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(0, 0, 0));
    p.drawPath(arrow);
    p.setBrush(Qt::NoBrush);
    QFont nf = m_labelFont;
    nf.setBold(true);
    p.setFont(nf);
    const QFontMetrics nfm(nf);
    p.drawText(QPointF(ax - nfm.horizontalAdvance(QLatin1Char('N')) / 2.0, ay + 28 + nfm.ascent()),
               QStringLiteral("N"));
}

void PlanCanvas::Render(QPainter& painter, const QSize& size, const PlanTransform& t) const {
    painter.fillRect(QRect(QPoint(0, 0), size), BackgroundColor());
    std::vector<QRectF> boxes;
    DrawPoints(painter, size, t, nullptr, nullptr, &boxes);
    DrawOverlay(painter, size, t, boxes, QPointF());
}

void PlanCanvas::paintEvent(QPaintEvent*) {
    if (!m_cacheValid) RedrawCache();
    QPainter p(this);
    if (m_dragging) {
        // While dragging, the cached picture moves along; it is redrawn
        // when the mouse is let go.
        p.fillRect(rect(), BackgroundColor());
        p.drawImage(m_dragOffset, m_cache);
        PlanTransform t = m_transform;
        t.Pan(m_dragOffset.x(), m_dragOffset.y());
        DrawOverlay(p, size(), t, m_labelBoxes, m_dragOffset);
    } else {
        p.drawImage(QPointF(0, 0), m_cache);
        DrawOverlay(p, size(), m_transform, m_labelBoxes, QPointF());
    }
}

void PlanCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_autoFit) {
        ZoomToFit();
    } else {
        Invalidate();
    }
}

void PlanCanvas::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) {
        e->ignore();
        return;
    }
    // One notch (120) zooms by about a fifth.
    ZoomAt(e->position(), std::pow(2.0, delta / 480.0));
    e->accept();
}

void PlanCanvas::keyPressEvent(QKeyEvent* e) {
    // + and - zoom about the middle, the arrows move the plan by an eighth
    // of the window, Home fits the job again.
    const QPointF mid(width() / 2.0, height() / 2.0);
    const double stepX = width() / 8.0, stepY = height() / 8.0;
    switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomAt(mid, 1.25);
        break;
    case Qt::Key_Minus:
        ZoomAt(mid, 0.8);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        PlanTransform t = m_transform;
        const int k = e->key();
        t.Pan(k == Qt::Key_Left ? stepX : k == Qt::Key_Right ? -stepX : 0,
              k == Qt::Key_Up ? stepY : k == Qt::Key_Down ? -stepY : 0);
        SetTransform(t);
        break;
    }
    case Qt::Key_Home:
        ZoomToFit();
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void PlanCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPos = e->position();
    m_dragOffset = QPointF();
}

void PlanCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    const PlanTransform& t = m_transform;
    emit CursorAt(t.ToN(pos.y() - m_dragOffset.y()), t.ToE(pos.x() - m_dragOffset.x()));
    if (!m_pressed) return;
    if (!m_dragging && (pos - m_pressPos).manhattanLength() > 3) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (m_dragging) {
        m_dragOffset = pos - m_pressPos;
        update();
    }
}

void PlanCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
        const QPointF offset = e->position() - m_pressPos;
        m_dragOffset = QPointF();
        m_transform.Pan(offset.x(), offset.y());
        m_autoFit = false;
        Invalidate();
        return;
    }
    const int i = RecordAt(e->position());
    if (i >= 0) emit RowClicked(m_records[static_cast<size_t>(i)].row);
}

bool PlanCanvas::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const int i = RecordAt(he->pos());
        if (i >= 0) {
            QToolTip::showText(he->globalPos(), ToolTipText(i), this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------
PlanView::PlanView(TForm1& form) : QWidget(&form, Qt::Window), m_form(form) {
    setObjectName(QStringLiteral("PlanView"));
    setWindowTitle(tr("Plan view"));
    setFont(UiFont(UiFontFamily::Arial, 13));
    resize(640, 540);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* bar = new QHBoxLayout;
    ButtonFit = new QToolButton(this);
    ButtonFit->setText(tr("Zoom to fit"));
    ButtonSave = new QToolButton(this);
    ButtonSave->setText(tr("Save picture..."));
    CountText = new QLabel(this);
    bar->addWidget(ButtonFit);
    bar->addWidget(ButtonSave);
    bar->addStretch(1);
    bar->addWidget(CountText);
    layout->addLayout(bar);
    m_canvas = new PlanCanvas(this);
    layout->addWidget(m_canvas, 1);
    CursorText = new QLabel(this);
    layout->addWidget(CursorText);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &PlanView::RefreshFromTable);

    connect(ButtonFit, &QToolButton::clicked, m_canvas, &PlanCanvas::ZoomToFit);
    connect(ButtonSave, &QToolButton::clicked, this, &PlanView::SavePictureClick);
    connect(m_canvas, &PlanCanvas::RowClicked, this, [this](int row) {
        // A user move: the table's leave-cell check runs and may refuse it.
        m_form.SetCurrentCell(std::max(0, m_form.Col()), row);
    });
    connect(m_canvas, &PlanCanvas::CursorAt, this, [this](double n, double e) {
        CursorText->setText(tr("N: ") + Latin1(FormatFixed(n, 3)) + tr("   E: ") +
                            Latin1(FormatFixed(e, 3)));
    });

    // Follow the record table through the signals its model and selection
    // already give: every command that fills, clears or rewrites cells
    // (Open, Import, Update, a download, Clear, Erase, the cell check)
    // announces the cells it changed.
    QAbstractItemModel* model = m_form.GridModel;
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br) {
                TableDataChanged(tl.row(), br.row(), tl.column(), br.column());
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this]() { ScheduleRefresh(true); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this]() { ScheduleRefresh(true); });
    connect(model, &QAbstractItemModel::modelReset, this, [this]() { ScheduleRefresh(true); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this]() { ScheduleRefresh(true); });
    if (QItemSelectionModel* sel = m_form.StringGrid1->selectionModel()) {
        connect(sel, &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& cur) { CurrentCellChanged(cur.isValid() ? cur.row() + 1 : 0); });
    }
}

bool PlanView::RefreshPending() const { return m_stale; }

void PlanView::TableDataChanged(int firstRow0, int lastRow0, int firstCol, int lastCol) {
    const QModelIndex cur = m_form.StringGrid1->currentIndex();
    if (firstRow0 == lastRow0 && firstCol == lastCol && cur.isValid() && cur.row() == firstRow0 &&
        cur.column() == firstCol) {
        // Typing in the current cell: drawn once the cell is left, so a
        // half-typed coordinate never throws the point across the plan.
        m_editPending = true;
        m_stale = true;
        return;
    }
    ScheduleRefresh(true);
}

void PlanView::CurrentCellChanged(int row) {
    m_canvas->SetCurrentRow(row);
    if (m_editPending) {
        m_editPending = false;
        ScheduleRefresh(false);
    }
}

void PlanView::ScheduleRefresh(bool refitAllowed) {
    m_stale = true;
    m_refitAllowed = m_refitAllowed || refitAllowed;
    // Changes come in bursts (a table fill announces every hundred rows):
    // one read after the burst. A hidden view reads when it is shown.
    if (isVisible()) m_refreshTimer->start();
}

void PlanView::RefreshFromTable() {
    m_refreshTimer->stop();
    std::vector<PlanRecord> records = ReadPlanRecords(m_form);
    PlanBox box;
    for (const PlanRecord& r : records) box.Add(r.e, r.n);
    PlanBox old;
    for (const PlanRecord& r : m_canvas->Records()) old.Add(r.e, r.n);
    // A new job (or one that grew or shrank past its edges) is fitted
    // again; a cell edit leaves the view where the user put it.
    const bool refit = old.empty || (m_refitAllowed && !BoxesEqual(box, old));
    const int count = static_cast<int>(records.size());
    m_canvas->SetRecords(std::move(records), refit);
    m_canvas->SetCurrentRow(m_form.Row());
    CountText->setText(tr("Points: ") + QString::number(count));
    m_stale = false;
    m_editPending = false;
    m_refitAllowed = false;
}

void PlanView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_stale) RefreshFromTable();
}

bool PlanView::event(QEvent* e) {
    // Coming to the plan after typing in a cell shows the typed value.
    if (e->type() == QEvent::WindowActivate && m_editPending) RefreshFromTable();
    return QWidget::event(e);
}

void PlanView::SavePictureClick() {
    FileDialogRequest req;
    req.title = tr("Save picture");
    req.filter = tr("PNG image(*.png)|*.png|PDF document(*.pdf)|*.pdf");
    req.filterIndex = 1;
    req.defaultExt = QStringLiteral("png");
    req.initialDir = m_form.StartFolder();
    req.fileName = QFileInfo(QFile::decodeName(QByteArray::fromStdString(m_form.Doc().JobName()))).completeBaseName() +
                   QStringLiteral(".png");
    const FileDialogResult r = CurrentPrompter().SaveFile(this, req);
    if (!r.accepted || r.path.isEmpty()) return;
    UserPrefs::RememberFolderOf(r.path);
    const QString suffix = QFileInfo(r.path).suffix().toLower();
    const bool pdf = suffix == QLatin1String("pdf") || (suffix != QLatin1String("png") && r.filterIndex == 2);
    SavePicture(r.path, pdf);
}

bool PlanView::SavePicture(const QString& path, bool pdf) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QSize size = m_canvas->size();
    bool drawn = false;
    if (pdf) {
        // The page shows what the window shows, enlarged to the printable
        // area; 96 dots per inch keeps label sizes as on the screen.
        QPdfWriter writer(&buffer);
        writer.setResolution(96);
        writer.setTitle(QStringLiteral("Plan view"));
        writer.setCreator(QStringLiteral("tslink"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         size.width() > size.height() ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
        const double k = std::min(area.width() / std::max(1.0, double(size.width())),
                                  area.height() / std::max(1.0, double(size.height())));
        const QSize out(static_cast<int>(size.width() * k), static_cast<int>(size.height() * k));
        const PlanTransform& t = m_canvas->Transform();
        const PlanTransform scaled(t.Scale() * k, t.OriginE(), t.OriginN());
        QPainter p;
        if (p.begin(&writer)) {
            m_canvas->Render(p, out, scaled);
            drawn = p.end();
        }
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            m_canvas->Render(p, size, m_canvas->Transform());
        }
        drawn = image.save(&buffer, "PNG");
    }
    buffer.close();
    const QByteArray name = QFile::encodeName(path);
    std::string error = drawn ? std::string() : std::string("the picture could not be drawn");
    if (drawn && WriteFileAtomic(std::string(name.constData(), static_cast<size_t>(name.size())),
                                 std::string(bytes.constData(), static_cast<size_t>(bytes.size())), error))
        return true;
    QString text = tr("Cannot create file ") + path;
    if (!error.empty()) text += QStringLiteral(". ") + QString::fromLocal8Bit(error.c_str());
    ShowErrorMessage(this, text);
    return false;
}

// ---------------------------------------------------------------------------
PlanViewMenu::PlanViewMenu(TForm1& form) : QObject(&form), m_form(form) {
    setObjectName(QStringLiteral("PlanViewMenu"));
    MenuView = new QMenu(tr("&View"), &form);
    MenuPlanView = MenuView->addAction(tr("&Plan view"));
    MenuPlanView->setShortcut(QKeySequence(Qt::Key_F11));
    connect(MenuPlanView, &QAction::triggered, this, &PlanViewMenu::MenuPlanViewClick);
    // After "Tools", before "Help".
    QAction* before = form.MenuHelp ? form.MenuHelp->menuAction() : nullptr;
    form.menuBar()->insertMenu(before, MenuView);
    // The command follows the view switch: the record table is shown in
    // the table view and hidden in the text view.
    m_grid = form.StringGrid1;
    MenuPlanView->setEnabled(!m_grid->isHidden());
    m_grid->installEventFilter(this);
}

void PlanViewMenu::MenuPlanViewClick() {
    if (!MenuPlanView->isEnabled()) return;
    if (!m_view) m_view = new PlanView(m_form);
    const bool wasShown = m_view->isVisible();
    m_view->show();
    if (!wasShown) m_view->Canvas()->ZoomToFit();
    m_view->raise();
    m_view->activateWindow();
}

bool PlanViewMenu::eventFilter(QObject* watched, QEvent* e) {
    // The table's own pointer is kept: while the main window is being
    // destroyed its widgets still get events, and the window must not be
    // touched then.
    if (watched == m_grid) {
        if (e->type() == QEvent::ShowToParent) {
            MenuPlanView->setEnabled(true);
        } else if (e->type() == QEvent::HideToParent) {
            MenuPlanView->setEnabled(false);
            // A text document has no plan.
            if (m_view) m_view->hide();
        }
    }
    return QObject::eventFilter(watched, e);
}

PlanViewMenu* InstallPlanViewMenu(TForm1& form) {
    if (auto* m = form.findChild<PlanViewMenu*>(QStringLiteral("PlanViewMenu"), Qt::FindDirectChildrenOnly))
        return m;
    return new PlanViewMenu(form);
}
