#include "app/rivare_main.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/PlanView.h"
#include "app/RecordTable.h"
#include "app/TextCodec.h"
#include "app/Unit_about.h"
#include "app/UserPrefs.h"
#include "interchange/TextCp936.h"
#include "job/FieldImport.h"
#include "job/OutputGuard.h"
#include "rawconv/rawconv.h"
#include "records/EditRules.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/PrintLayout.h"
#include "records/CoordLine.h"
#include "records/qt/Prompter.h"
#include "records/qt/UiFonts.h"

namespace {

// The window's texts outside its member functions are in its translation
// context too.
QString Tr(const char* text) { return QCoreApplication::translate("TForm1", text); }

QString OpenFilter() {
    return QCoreApplication::translate("TForm1", "TS coord. data file(*.BDT)|*.BDT|TS Meas. Data File(*.TSM)|*.TSM|Text(*.TXT)|*.TXT");
}
QString SaveCoordFilter() { return QCoreApplication::translate("TForm1", "TS coord. data file(*.BDT)|*.BDT|Text(*.TXT)|*.TXT"); }
QString SaveTextFilter() { return QCoreApplication::translate("TForm1", "Text file(*.TXT)|*.TXT"); }
QString SaveMeasFilter() { return QCoreApplication::translate("TForm1", "TS Meas. Data File(*.TSM)|*.TSM|Text file(*.TXT)|*.TXT"); }
// A job file longer than the table: the rows kept, and what of the file
// was left out without being read.
QString TooManyLinesText(const OpenResult& result) {
    QString text = QCoreApplication::translate("TForm1", "The file holds more than 15999 records; only the first 15999 were loaded.");
    if (result.fileBytes > result.keptBytes)
        text += QCoreApplication::translate("TForm1", "\nLeft out, not read: line 16000 to the end of the file, %1 of its %2 bytes.")
                    .arg(result.fileBytes - result.keptBytes)
                    .arg(result.fileBytes);
    return text;
}
QString BadMeasFile() { return QCoreApplication::translate("TForm1", "The file is not a valid measurement file."); }

// The job names its steps in English ("Erase row 12"); the Edit menu shows
// them in the window's language, one pattern a kind of step. With no
// translation the name stays exactly as the job gave it.
QString StepText(const std::string& text) {
    static const struct {
        const char* pattern;
        const char* shown;
    } kSteps[] = {
        {"^Edit (\\S+) of row (\\d+)$", QT_TRANSLATE_NOOP("JobUndoCommand", "Edit %1 of row %2")},
        {"^Erase row (\\d+)$", QT_TRANSLATE_NOOP("JobUndoCommand", "Erase row %1")},
        {"^Update (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Update %1 records")},
        {"^Clear (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Clear %1 records")},
        {"^Import (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Import %1 records")},
        {"^Compute coordinates: (\\d+) points?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Compute coordinates: %1 points")},
        {"^Download (\\d+) measurement records?$",
         QT_TRANSLATE_NOOP("JobUndoCommand", "Download %1 measurement records")},
        {"^Download (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Download %1 records")},
        {"^Download (\\d+) lines?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Download %1 lines")},
    };
    const QString english = QString::fromLatin1(text.c_str());
    for (const auto& step : kSteps) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(step.pattern)).match(english);
        if (!m.hasMatch()) continue;
        const QString shown = QCoreApplication::translate("JobUndoCommand", step.shown);
        if (shown == QLatin1String(step.shown)) return english;
        QString out = shown;
        for (int k = 1; k <= m.lastCapturedIndex(); ++k) out = out.arg(m.captured(k));
        return out;
    }
    return english;
}

// File names on disk are local 8-bit (UTF-8 on Linux).
std::string PathBytes(const QString& path) {
    const QByteArray b = QFile::encodeName(path);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString ErrorText(const char* what, const QString& path, const std::string& reason) {
    QString s = Tr(what) + path;
    if (!reason.empty()) s += QStringLiteral(". ") + QString::fromLocal8Bit(reason.c_str());
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setFont(UiFont(UiFontFamily::SongTi, 18));
    resize(560, 735);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(280, 367));
    }

    BuildMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildToolBar();
    Panel1->setParent(central);
    layout->addWidget(Panel1);

    GridModel = new RecordTableModel(m_doc, this);
    GridModel->SetEditHandler([this](int col, int row, const QString& text) { EditorChanged(col, row, text); });
    StringGrid1 = new RecordGrid(this, GridModel, central);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setFont(UiFont(UiFontFamily::TimesNewRoman, 16));
    layout->addWidget(StringGrid1);

    RichEdit1 = new QPlainTextEdit(central);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(UiFont(UiFontFamily::TimesNewRoman, 15));
    RichEdit1->hide();
    layout->addWidget(RichEdit1);
    setCentralWidget(central);

    BuildStatusBar();

    // Hints arrive as status-tip events (event()); the idle recount runs
    // each time the event queue has emptied.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TForm1::AppIdle);
    qApp->installEventFilter(this);

    // A file dropped anywhere on the window opens (the table, the text
    // view and the find box take no drops of their own).
    setAcceptDrops(true);
    RichEdit1->setAcceptDrops(false);
    RichEdit1->viewport()->setAcceptDrops(false);
    Edit1->setAcceptDrops(false);

    // The job's history: each step keeps the cursor cell it was made in and
    // the one it left, and the Edit menu follows every change.
    History().SetPlaces([this]() { return Cursor(); }, [this](JobHistory::Place c) { RestoreCursor(c); });
    History().SetListener([this]() { UpdateUndoActions(); });
    UpdateUndoActions();

    // The document starts as the untitled job "Job1", a coordinate
    // document with an empty table, not modified.
    m_doc.SetObserver(this);
    ShowCaption();
    UploadMode = 0;

    const int widths[5] = {96, 110, 110, 110, 96};
    const char* headers[5] = {"        PT", "           N", "           E", "           Z",
                              "      CODE"};
    for (int c = 0; c < 5; ++c) {
        StringGrid1->setColumnWidth(c, widths[c]);
        GridModel->SetHeader(c, headers[c]);
    }
    StringGrid1->Selection()->SetCurrentUnchecked(GridModel->index(0, 0));
    SetStatusPanel(1, tr("Total:"));
    SetStatusPanel(2, tr("Row:"));
    InstallPlanViewMenu(*this);
    BuildRecentFilesMenu();
    FitColumnsToFont();
    // The size and place the user left the window in last time.
    const QByteArray geometry = UserPrefs::WindowGeometry();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
    History().SetListener(nullptr);
    History().SetPlaces(nullptr, nullptr);
    GridModel->Detach();
    m_doc.SetObserver(nullptr);
}

void TForm1::BuildMenus() {
    auto add = [this](QMenu* menu, const QString& text, const QKeySequence& key,
                      void (TForm1::*slot)()) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            m_menuKeys << key;
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto key = [](const char* text) { return QKeySequence(QString::fromLatin1(text)); };
    // Every menu and item has a mnemonic (Alt+F opens File, then N runs
    // New); the captions are the system's own, the & only underlines.
    QMenuBar* bar = menuBar();
    MenuFile = bar->addMenu(tr("&File"));
    MenuJobNew = add(MenuFile, tr("&New"), key("Ctrl+N"), &TForm1::MenuJobNewClick);
    MenuJobOpen = add(MenuFile, tr("&Open"), key("Ctrl+O"), &TForm1::MenuJobOpenClick);
    MenuJobSave = add(MenuFile, tr("&Save"), key("Ctrl+S"), &TForm1::MenuJobSaveClick);
    MenuJobSaveAs = add(MenuFile, tr("Save &as..."), key("Ctrl+Shift+S"), &TForm1::MenuJobSaveAsClick);
    MenuFile->addSeparator();
    MenuJobPrint = add(MenuFile, tr("&Print"), key("Ctrl+P"), &TForm1::MenuJobPrintClick);
    MenuFile->addSeparator();
    MenuJobImport = add(MenuFile, tr("&Import..."), key("Ctrl+I"), &TForm1::MenuJobImportClick);
    MenuJobExport = add(MenuFile, tr("&Export..."), key("Ctrl+Shift+E"), &TForm1::MenuJobExportClick);
    MenuJobRecover = add(MenuFile, tr("&Recover download..."), QKeySequence(), &TForm1::MenuJobRecoverClick);
    MenuFile->addSeparator();
    MenuJobExit = add(MenuFile, tr("E&xit"), key("Ctrl+X"), &TForm1::MenuJobExitClick);

    MenuEdit = bar->addMenu(tr("&Edit"));
    MenuUndo = add(MenuEdit, tr("&Undo"), key("Ctrl+Z"), &TForm1::MenuUndoClick);
    MenuRedo = add(MenuEdit, tr("&Redo"), key("Ctrl+Y"), &TForm1::MenuRedoClick);
    // Redo answers both habits: Ctrl+Y and Ctrl+Shift+Z.
    MenuRedo->setShortcuts({key("Ctrl+Y"), key("Ctrl+Shift+Z")});
    m_menuKeys << key("Ctrl+Shift+Z");

    MenuRecord = bar->addMenu(tr("&Record"));
    MenuSortRec = add(MenuRecord, tr("&Update"), key("Ctrl+U"), &TForm1::MenuSortRecClick);
    MenuDelRec = add(MenuRecord, tr("&Erase"), key("Ctrl+E"), &TForm1::MenuDelRecClick);
    MenuClearRec = add(MenuRecord, tr("&Clear"), key("Ctrl+L"), &TForm1::MenuClearRecClick);

    MenuComm = bar->addMenu(tr("&Communication"));
    MenuReceive = add(MenuComm, tr("&Download..."), QKeySequence(Qt::Key_F9), &TForm1::MenuReceiveClick);
    Menu_Send = add(MenuComm, tr("&Upload..."), QKeySequence(Qt::Key_F10), &TForm1::Menu_SendClick);
    MenuComm->addSeparator();
    MenuCapture = add(MenuComm, tr("&Capture from another instrument..."), QKeySequence(), &TForm1::MenuCaptureClick);

    MenuTools = bar->addMenu(tr("&Tools"));
    MenuDefDataForm = add(MenuTools, tr("&Define Export Format..."), key("Ctrl+D"),
                          &TForm1::MenuDefDataFormClick);
    MenuComputeCoords = add(MenuTools, tr("&Compute coordinates"), QKeySequence(),
                            &TForm1::MenuComputeCoordsClick);
    MenuCodeTable = add(MenuTools, tr("Code &Table for Lines..."), QKeySequence(),
                        &TForm1::MenuCodeTableClick);

    MenuHelp = bar->addMenu(tr("&Help"));
    HelpAbout = add(MenuHelp, tr("&About Software..."), QKeySequence(Qt::Key_F1), &TForm1::HelpAboutClick);
}

namespace {

// A tool button's two glyphs: the picture, and for the disabled button the
// same picture in grey at a third of its strength, so a disabled button
// looks disabled whatever its picture's colours (a grey magnifier would
// hardly change under the style's own greying).
QIcon TwoGlyphs(const QIcon& picture) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        const int side = static_cast<int>(20 * ratio);
        QPixmap normal = picture.pixmap(QSize(side, side));
        normal.setDevicePixelRatio(ratio);
        icon.addPixmap(normal, QIcon::Normal);
        QImage grey = picture.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                const int g = qGray(line[x]);
                line[x] = qRgba(g, g, g, qAlpha(line[x]) / 3);
            }
        }
        QPixmap disabled = QPixmap::fromImage(grey);
        disabled.setDevicePixelRatio(ratio);
        icon.addPixmap(disabled, QIcon::Disabled);
    }
    return icon;
}

}  // namespace

QToolButton* TForm1::MakeButton(const QString& hint, int x, int width) {
    auto* b = new QToolButton(Panel1);
    b->setGeometry(x, 6, width, 28);
    b->setAutoRaise(true);
    // "Tooltip|long hint": the tooltip shows over the button, the long
    // hint goes to the status bar.
    b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    b->setStatusTip(hint.section(QLatin1Char('|'), 1));
    b->setIconSize(QSize(20, 20));
    return b;
}

void TForm1::BuildToolBar() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(40);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QStyle* st = style();
    Button_New = MakeButton(tr("New|Creat a new job file"), 10, 28);
    Button_New->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_FileIcon)));
    Button_Save = MakeButton(tr("Save|Save the active job file"), 42, 28);
    Button_Save->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_DialogSaveButton)));
    Button_Open = MakeButton(tr("Open|Open an existing job file"), 74, 28);
    Button_Open->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_DialogOpenButton)));
    Button_Print = MakeButton(tr("Print|Print the active job file"), 106, 28);
    Button_Print->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_FileDialogDetailedView)));
    auto sep = [this](int x) {
        auto* line = new QFrame(Panel1);
        line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
        line->setGeometry(x, 6, 2, 28);
    };
    sep(145);
    Button_Sort = MakeButton(tr("Update|Update the record table"), 158, 28);
    Button_Sort->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_BrowserReload)));
    Button_Del = MakeButton(tr("Erase|Erase a record"), 190, 27);
    Button_Del->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_TrashIcon)));
    Button_Clear = MakeButton(tr("Clear|Clear all records"), 222, 28);
    Button_Clear->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_DialogResetButton)));
    sep(263);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(278, 7, 120, 25);
    Edit1->setFont(UiFont(UiFontFamily::TimesNewRoman, 16));
    Button_Find = MakeButton(tr("Find|Find  record acording the name entered "), 408, 28);
    Button_Find->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_FileDialogContentsView)));
    sep(452);
    Button_Import = MakeButton(tr("Download|Download  data from total station"), 466, 28);
    Button_Import->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_ArrowDown)));
    Button_Export = MakeButton(tr("Upload|Upload data to total stations"), 508, 28);
    Button_Export->setIcon(TwoGlyphs(st->standardIcon(QStyle::SP_ArrowUp)));

    connect(Button_New, &QToolButton::clicked, this, &TForm1::MenuJobNewClick);
    connect(Button_Save, &QToolButton::clicked, this, &TForm1::MenuJobSaveClick);
    connect(Button_Open, &QToolButton::clicked, this, &TForm1::MenuJobOpenClick);
    connect(Button_Print, &QToolButton::clicked, this, &TForm1::MenuJobPrintClick);
    connect(Button_Sort, &QToolButton::clicked, this, &TForm1::Button_SortClick);
    connect(Button_Del, &QToolButton::clicked, this, &TForm1::Button_DelClick);
    connect(Button_Clear, &QToolButton::clicked, this, &TForm1::Button_ClearClick);
    connect(Button_Find, &QToolButton::clicked, this, &TForm1::Button_FindClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Button_FindClick);
    connect(Button_Import, &QToolButton::clicked, this, &TForm1::Button_ImportClick);
    connect(Button_Export, &QToolButton::clicked, this, &TForm1::Button_ExportClick);
}

void TForm1::BuildStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setSizeGripEnabled(false);
    const int widths[3] = {360, 100, 120};
    for (int i = 0; i < 3; ++i) {
        StatusLabel[i] = new QLabel(sb);
        StatusLabel[i]->setFixedWidth(widths[i]);
        StatusLabel[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sb->addWidget(StatusLabel[i]);
    }
}

// ---------------------------------------------------------------------------
void TForm1::StartUp(const QStringList& args, bool splash) {
    // The splash is up while the file named on the command line is read,
    // so a large job or a slow disk shows the splash rather than nothing.
    std::unique_ptr<TAboutBox> box;
    if (splash) {
        box = std::make_unique<TAboutBox>(this);
        box->setModal(true);
        box->Timer1->start();
        box->show();
        // On the screen before the reading starts.
        QElapsedTimer shown;
        shown.start();
        while (box->isVisible() && box->windowHandle() && !box->windowHandle()->isExposed() &&
               shown.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
    // More than one argument is ignored, as before.
    if (args.size() == 1) OpenJobFile(QFileInfo(args[0]).absoluteFilePath());
    if (box && box->isVisible()) {
        QEventLoop wait;
        connect(box.get(), &QDialog::finished, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

// ---------------------------------------------------------------------------
// Record table access.
int TForm1::RowCount() const { return m_doc.RecordRows() + 1; }

void TForm1::SetRowCount(int rows) { m_doc.SetRecordRows(std::max(2, rows) - 1); }

std::string TForm1::Cell(int col, int row) const {
    if (row == 0) return (col >= 0 && col < 5) ? GridModel->Header(col) : std::string();
    return m_doc.Cell(col, row);
}

void TForm1::SetCell(int col, int row, const std::string& bytes) {
    if (row == 0) {
        GridModel->SetHeader(col, bytes);
        return;
    }
    EditCell(col, row, bytes);
}

int TForm1::Row() const {
    const QModelIndex i = StringGrid1->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

int TForm1::Col() const {
    const QModelIndex i = StringGrid1->currentIndex();
    return i.isValid() ? i.column() : 0;
}

bool TForm1::SetCurrentCell(int col, int row) {
    const QModelIndex target = GridModel->index(row - 1, col);
    if (!target.isValid()) return false;
    StringGrid1->Selection()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    if (StringGrid1->currentIndex() != target) return false;
    StringGrid1->OpenEditor();  // the editor is always shown
    // The cell may have been current already (an import or a computed job
    // put in place at row 1): the row is shown all the same.
    StringGrid1Click();
    return true;
}

void TForm1::ScrollToRowUnchecked(int row) {
    const QModelIndex target = GridModel->index(row - 1, std::max(0, Col()));
    if (!target.isValid()) return;
    StringGrid1->Selection()->SetCurrentUnchecked(target);
}

int TForm1::CountCompleteRows() const { return m_doc.CountCompleteRows(); }

// ---------------------------------------------------------------------------
// Record table <-> line store. The document does the work; the window shows
// the progress texts and lets the table scroll along.
void TForm1::ClearTable() { m_doc.ClearTable(); }

void TForm1::LinesToTable() { m_doc.LinesToTable(); }

void TForm1::TableToLines() {
    StringGrid1->CommitEditor();
    m_doc.TableToLines();
}

void TForm1::RowCountChanged(int) { GridModel->SyncRowCount(); }

void TForm1::CellsChanged(int firstRow, int lastRow, int firstCol, int lastCol) {
    GridModel->Changed(firstRow - 1, lastRow - 1, firstCol, lastCol);
    // A change the user did not type (a load, a step, its undo) is what
    // the cell now holds: the leave-cell check starts from it.
    const int row = Row(), col = Col();
    if (!m_userEdit && row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol)
        m_enteredText = m_doc.Cell(col, row);
}

void TForm1::FillStarted() {
    SetStatusPanel(0, tr("Loading records..."));
    m_fillingTable = true;
    StringGrid1->SetEditorAlwaysShown(false);
    // The current row moves every 100 lines; the view scrolls to it at
    // most once a frame, since each scroll repaints the whole table.
    StringGrid1->setAutoScroll(false);
    m_fillShown = false;
    m_sinceScroll.start();
}

void TForm1::FillProgress(int row) {
    // Let the table scroll along and the window repaint. Keys and clicks
    // wait until the fill is done: an edit made in the middle of one (of
    // an Update, say) would land in a half-built table and on the undo
    // stack inside the step that builds it.
    // The window shows "Loading records..." at once, then scrolls and
    // repaints at most once a frame: each repaint draws the whole visible
    // table, and a 15999-line job passes 160 hundreds.
    ScrollToRowUnchecked(row);
    if (m_fillShown && m_sinceScroll.elapsed() < 40) return;
    m_fillShown = true;
    StringGrid1->scrollTo(StringGrid1->currentIndex());
    m_sinceScroll.restart();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::FillFinished() {
    StringGrid1->setAutoScroll(true);
    StringGrid1->scrollTo(StringGrid1->currentIndex());
    m_fillingTable = false;
    StringGrid1->SetEditorAlwaysShown(true);
    SetStatusPanel(0, QString());
}

void TForm1::RebuildProgress() {
    SetStatusPanel(0, tr("Processing records..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::RebuildFinished() { SetStatusPanel(0, QString()); }

void TForm1::ContentReplaced() { SyncViewWithDocument(); }

void TForm1::SyncViewWithDocument() {
    if (m_doc.CoordMode() == 1) {
        if (m_simplePanel) ShowTableView();  // the text view is shown
    } else {
        ShowTextView();
    }
    ShowCaption();
}

// ---------------------------------------------------------------------------
// Views.
void TForm1::SetTableCommandsEnabled(bool enabled) {
    MenuRecord->menuAction()->setEnabled(enabled);
    MenuSortRec->setEnabled(enabled);
    MenuDelRec->setEnabled(enabled);
    MenuClearRec->setEnabled(enabled);
    MenuJobImport->setEnabled(enabled);
    Edit1->setEnabled(enabled);
    Button_Sort->setEnabled(enabled);
    Button_Del->setEnabled(enabled);
    Button_Clear->setEnabled(enabled);
    Button_Find->setEnabled(enabled);
    Button_Export->setEnabled(enabled);
    Menu_Send->setEnabled(enabled);
}

void TForm1::ShowTableView() {
    RichEdit1->hide();
    SetTableCommandsEnabled(true);
    MenuJobExport->setEnabled(true);
    m_simplePanel = false;
    statusBar()->clearMessage();
    for (QLabel* l : StatusLabel) l->show();
    StringGrid1->show();
}

void TForm1::ShowTextView() {
    ClearTable();
    StringGrid1->hide();
    SetTableCommandsEnabled(false);
    MenuJobExport->setEnabled(m_doc.RawMode() == 1);
    m_simplePanel = true;
    for (QLabel* l : StatusLabel) l->hide();
    statusBar()->showMessage(m_simpleText);
    RefreshTextView();
    RichEdit1->show();
}

void TForm1::RefreshTextView() {
    QString text;
    const std::vector<std::string>& lines = m_doc.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += QLatin1Char('\n');
        text += DecodeCp936(lines[i]);
    }
    RichEdit1->setPlainText(text);
}

void TForm1::ShowCaption() {
    // The job's name and what it holds; the kind is said in the window's
    // language (Caption() gives the English caption).
    QString caption = PathText(m_doc.JobName());
    switch (m_doc.CaptionKind()) {
    case JobCaption::Coord: caption += tr("--TS Coord. data file"); break;
    case JobCaption::Meas: caption += tr("--TS Meas. Data File"); break;
    case JobCaption::Plain: break;
    }
    setWindowTitle(caption);
}

// ---------------------------------------------------------------------------
// Status bar, hints, idle recount.
void TForm1::SetStatusPanel(int panel, const QString& text) {
    if (panel < 0 || panel > 2) return;
    StatusLabel[panel]->setText(text);
    if (panel == 0) StatusLabel[panel]->repaint();
}

QString TForm1::StatusPanelText(int panel) const {
    return (panel >= 0 && panel <= 2) ? StatusLabel[panel]->text() : QString();
}

QString TForm1::SimpleStatusText() const { return m_simpleText; }

void TForm1::ShowTotal(int count) { SetStatusPanel(1, tr("Total:") + QString::number(count)); }

void TForm1::AppHint(const QString& hint) {
    if (m_doc.CoordMode() == 1) {
        SetStatusPanel(0, hint);
    } else {
        m_simpleText = hint;
        if (m_simplePanel) statusBar()->showMessage(hint);
    }
}

void TForm1::AppIdle() {
    if (TableEdited == 0) return;
    // A row typed into is counted without waiting for the cursor to leave
    // it: a new job's first record shows "Total:1" at once.
    if (Row() == LastCountedRow && !CellTextChanged) return;
    LastCountedRow = Row();
    ShowTotal(CountCompleteRows());
    TableEdited = 0;
    CellTextChanged = false;
}

bool TForm1::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        AppHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    // The menu's shortcuts win over a line edit's own bindings (Ctrl+X,
    // Ctrl+E, Ctrl+U in the cell editor and the find box).
    if (e->type() == QEvent::ShortcutOverride) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            auto* ke = static_cast<QKeyEvent*>(e);
            const QKeySequence seq(ke->keyCombination());
            if (m_menuKeys.contains(seq)) {
                e->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (m_closing || AskSaveChanges()) {
        m_closing = true;
        UserPrefs::SetWindowGeometry(saveGeometry());
        e->accept();
    } else {
        e->ignore();
    }
}

// ---------------------------------------------------------------------------
// Raw records.
void TForm1::ListRawRecord(const std::uint8_t* rec42) {
    m_doc.ListRawRecord(std::string(reinterpret_cast<const char*>(rec42), 42));
}


// ---------------------------------------------------------------------------
// Steps of the job's history.
JobHistory::Place TForm1::Cursor() const { return JobHistory::Place{std::max(0, Col()), std::max(1, Row())}; }

void TForm1::Do(std::unique_ptr<JobCommand> command, const std::function<void()>& followUp) {
    m_job.Do(std::move(command), followUp);
}

void TForm1::EditCell(int col, int row, const std::string& bytes) {
    if (m_doc.Cell(col, row) == bytes) return;
    m_userEdit = true;
    Do(m_doc.SetCellCommand(col, row, bytes, m_cellSession));
    m_userEdit = false;
    CellTextChanged = true;
}

void TForm1::EditorChanged(int col, int row, const QString& text) {
    const std::string& old = m_doc.Cell(col, row);
    std::string bytes, inserted;
    QString refusal;
    if (!EditedCp936(old, text, bytes, &inserted)) {
        refusal = tr("The pasted text holds characters that code page 936 cannot hold.\n"
                     "The cell keeps its text.");
    } else if (!IsAsciiText(inserted)) {
        // Only a paste brings other than ASCII: the key filter takes no
        // other character, and input methods are off in the editor.
        if (col != kColPT && col != kColCode)
            refusal = tr("N, E and Z take numbers only.\nThe cell keeps its text.");
        else if (TrimText(bytes).size() > 8)
            refusal = tr("%1 holds at most 8 bytes; with the pasted text it would take %2 bytes "
                         "in code page 936 (a Chinese character takes 2).\nThe cell keeps its text.")
                          .arg(col == kColPT ? QStringLiteral("PT") : QStringLiteral("CODE"))
                          .arg(TrimText(bytes).size());
    }
    if (refusal.isEmpty()) {
        EditCell(col, row, bytes);
        return;
    }
    StringGrid1->ReloadEditor();
    m_inSelectCheck = true;
    ShowMessage(this, tr("Warning"), refusal, PromptIcon::Warning, PromptOk);
    m_inSelectCheck = false;
    StringGrid1->OpenEditor();
    if (QLineEdit* ed = StringGrid1->Editor()) ed->setFocus();
}

void TForm1::RestoreCursor(JobHistory::Place c) {
    if (m_doc.CoordMode() == 1) {
        const QModelIndex target = GridModel->index(std::min(c.row, m_doc.RecordRows()) - 1, c.col);
        if (target.isValid()) StringGrid1->Selection()->SetCurrentUnchecked(target);
        ShowTotal(CountCompleteRows());
        StringGrid1Click();  // an undone whole job may leave the cursor where it was
        TableEdited = 1;
    }
    // Typing after an undo or redo is a step of its own.
    BeginCellSession();
}

void TForm1::MenuUndoClick() {
    StringGrid1->CommitEditor();
    History().Undo();
}

void TForm1::MenuRedoClick() {
    StringGrid1->CommitEditor();
    History().Redo();
}

void TForm1::UpdateUndoActions() {
    if (!MenuUndo) return;
    const JobHistory& history = m_job.History();
    MenuUndo->setEnabled(history.CanUndo());
    MenuRedo->setEnabled(history.CanRedo());
    const QString undo = history.CanUndo() ? StepText(history.UndoText()) : QString();
    const QString redo = history.CanRedo() ? StepText(history.RedoText()) : QString();
    // "Undo Erase row 12": the item says what it will take back.
    MenuUndo->setText(undo.isEmpty() ? tr("&Undo") : tr("&Undo ") + undo);
    MenuRedo->setText(redo.isEmpty() ? tr("&Redo") : tr("&Redo ") + redo);
}

// ---------------------------------------------------------------------------
// Job files.
bool TForm1::AskSaveChanges() {
    if (!Modified()) return true;
    const PromptAnswer a = ShowMessage(
        this, tr("Message"),
        tr("The document has been changed.\nDo you want to save the changes？"),
        PromptIcon::Question, PromptYes | PromptNo | PromptCancel);
    if (a == PromptAnswer::No) return true;
    if (a == PromptAnswer::Yes) return SaveAs();  // nothing written: the command stops
    return false;
}

void TForm1::MenuJobNewClick() { NewJob(); }

bool TForm1::NewJob() {
    if (m_doc.Untitled() == 1 && !Modified()) return true;
    if (!AskSaveChanges()) return false;
    StartNewJob();
    return true;
}

void TForm1::StartNewJob() {
    const bool textView = m_doc.CoordMode() == 0;
    // A new job starts a new history.
    m_job.New();
    SetStatusPanel(1, tr("Total:0"));
    SetCurrentCell(0, 1);
    ShowCaption();
    if (textView) ShowTableView();
}

void TForm1::MenuJobOpenClick() {
    if (!AskSaveChanges()) return;
    FileDialogRequest req;
    req.title = tr("Open");
    req.filter = OpenFilter();
    req.defaultExt = QStringLiteral("*.BDT");
    req.initialDir = StartFolder();
    const FileDialogResult res = CurrentPrompter().OpenFile(this, req);
    if (!res.accepted) return;
    OpenJobFile(res.path);
}

bool TForm1::OpenJobFile(const QString& path) {
    // Another instrument's field file is known by its content, whatever
    // its name, as tslink-cli list knows it.
    if (DetectFieldFormat(PathBytes(path))) return OpenFieldFile(path);
    // A file that cannot be read leaves the job as it was.
    const OpenOutcome opened = m_job.Open(PathBytes(path));
    if (!opened.ok) {
        ShowErrorMessage(this, ErrorText(QT_TRANSLATE_NOOP("TForm1", "Cannot open file "), path, opened.error));
        return false;
    }
    const OpenResult& result = opened.result;
    ShowCaption();
    NoteJobFile(path);
    if (result.kind == JobFileKind::Job) {
        ShowTableView();
        ShowTotal(static_cast<int>(m_doc.Lines().size()));
        SetCurrentCell(0, 1);
        if (result.cut)
            ShowMessage(this, tr("Message"), TooManyLinesText(result), PromptIcon::Information, PromptOk);
        return true;
    }
    ShowTextView();
    if (result.rejected)
        ShowMessage(this, tr("Message"), BadMeasFile(), PromptIcon::Information, PromptOk);
    return true;
}

QString TForm1::StartFolder() const {
    // A new, imported or downloaded job has no file of its own (New keeps
    // the old JobPath, but the job is untitled); an imported job, or one
    // cut from its file, starts where its data came from.
    const QString jobPath = m_doc.Untitled() == 0 ? PathText(m_doc.JobPath()) : PathText(m_doc.SourcePath());
    return DialogStartFolder(jobPath, UserPrefs::LastFolder());
}

void TForm1::NoteJobFile(const QString& path) {
    UserPrefs::RememberFolderOf(path);
    UserPrefs::AddRecentFile(path);
}

void TForm1::MenuJobSaveClick() { Save(); }

// Saving over a file another program (or another window) wrote since this
// job opened or saved it would drop that program's work without a word:
// the user decides first.
bool TForm1::SaveOverChangedFileOk(const QString& path) {
    if (!m_job.WouldOverwriteOtherWork(PathBytes(path))) return true;
    return ShowMessage(this, tr("Message"),
                       tr("%1\nwas changed by another program since you opened it.\n\nSave over it and lose those "
                          "changes?")
                           .arg(path),
                       PromptIcon::Warning, PromptYes | PromptNo) == PromptAnswer::Yes;
}

bool TForm1::Save() {
    if (m_job.NeedsName()) return SaveAs();
    StringGrid1->CommitEditor();
    if (!SaveOverChangedFileOk(PathText(m_doc.JobPath()))) return false;
    const JobOutcome saved = m_job.Save();
    if (!saved.ok) {
        ShowErrorMessage(this, ErrorText(QT_TRANSLATE_NOOP("TForm1", "Cannot create file "), PathText(m_doc.JobPath()), saved.error));
        return false;
    }
    return true;
}

void TForm1::MenuJobSaveAsClick() { SaveAs(); }

bool TForm1::SaveAs() {
    FileDialogRequest req;
    req.fileName = PathText(m_doc.JobName());
    // A field file's listing is offered as a text file beside it, never
    // under the field file's own name.
    if (ListsFieldFile()) req.fileName = QFileInfo(req.fileName).completeBaseName() + QStringLiteral(".TXT");
    req.title = tr("Save as");
    req.initialDir = StartFolder();
    if (m_doc.CoordMode() == 1)
        req.filter = SaveCoordFilter();
    else
        req.filter = m_doc.RawMode() == 1 ? SaveMeasFilter() : SaveTextFilter();
    const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
    if (!res.accepted) return false;
    StringGrid1->CommitEditor();
    if (!SaveOverChangedFileOk(res.path)) return false;
    // The listing written over the field file it lists would lose the file.
    if (ListsFieldFile()) {
        const std::string reason =
            OutputIsInputReason(m_doc.SourcePath(), m_doc.SourcePath(), PathBytes(res.path), PathBytes(res.path));
        if (!reason.empty()) {
            ShowErrorMessage(this, ErrorText(QT_TRANSLATE_NOOP("TForm1", "Cannot create file "), res.path, reason));
            return false;
        }
    }
    const JobOutcome saved = m_job.SaveAs(PathBytes(res.path), res.filterIndex == 1);
    if (!saved.ok) {
        ShowErrorMessage(this, ErrorText(QT_TRANSLATE_NOOP("TForm1", "Cannot create file "), res.path, saved.error));
        return false;
    }
    ShowCaption();
    NoteJobFile(res.path);
    return true;
}

void TForm1::MenuJobExitClick() { ExitJob(); }

bool TForm1::ExitJob() {
    if (!AskSaveChanges()) return false;
    m_closing = true;
    close();
    return true;
}

// ---------------------------------------------------------------------------
// Printing.
void TForm1::MenuJobPrintClick() {
    // A coordinate document prints what the table shows now.
    const bool coord = m_doc.CoordMode() == 1;
    if (coord) TableToLines();
    if (m_doc.Lines().empty()) return;
    QPrinter printer;
    printer.setDocName((coord ? QStringLiteral("Printing coord. file") : QStringLiteral("Printing meas. file")) +
                       windowTitle());
    // Printed to a file, the job goes to <job>.pdf in the job's folder.
    const QString pdfName = QFileInfo(PathText(m_doc.JobName())).completeBaseName() + QStringLiteral(".pdf");
    const QString pdfPath = QDir(StartFolder()).filePath(pdfName);
    if (!CurrentPrompter().ChoosePrinter(this, printer, pdfPath)) return;
    if (printer.outputFormat() == QPrinter::PdfFormat) UserPrefs::RememberFolderOf(printer.outputFileName());
    if (coord)
        PrintCoordList(printer);
    else
        PrintMeasList(printer);
}

namespace {

// Every character as wide as the next, so the columns of the coordinate
// lines and of the listing stand under each other on paper.
QFont PrintFont() {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                   QStringLiteral("Courier New"), QStringLiteral("Monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPointSize(10);
    return f;
}

bool DrawPages(QWidget* parent, QPrinter& printer, QPainter& painter,
               const std::vector<PrintPage>& pages) {
    const int ascent = QFontMetrics(painter.font(), &printer).ascent();
    // One column of the fixed-pitch font per byte: each piece of a line
    // with Chinese text starts in its own column (the font that draws
    // a Chinese character is not the fixed-pitch one, nor its width two
    // columns).
    const qreal pitch = QFontMetricsF(painter.font(), &printer).horizontalAdvance(QLatin1Char('0'));
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            ShowErrorMessage(parent, QCoreApplication::translate("TForm1", "Printing failed: cannot begin a new page."));
            return false;
        }
        for (const PrintText& t : pages[p]) {
            if (IsAsciiText(t.text)) {
                painter.drawText(t.x, t.y + ascent, DecodeCp936(t.text));
                continue;
            }
            for (const PrintRun& run : PrintRuns(t.text))
                painter.drawText(QPointF(t.x + run.column * pitch, t.y + ascent), DecodeCp936(run.text));
        }
    }
    painter.end();
    return true;
}

}  // namespace

void TForm1::PrintCoordList(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowErrorMessage(this, tr("Printing failed: the print job could not start."));
        return;
    }
    painter.setFont(PrintFont());
    const QFontMetrics fm(painter.font(), &printer);
    const int h = fm.height();
    const std::vector<std::string>& lines = m_doc.Lines();
    // The width the first line takes on paper: one column per byte.
    int firstWidth = 0;
    if (!lines.empty())
        firstWidth = IsAsciiText(lines[0])
                         ? fm.horizontalAdvance(DecodeCp936(lines[0]))
                         : static_cast<int>(std::lround(lines[0].size() * QFontMetricsF(painter.font(), &printer)
                                                                              .horizontalAdvance(QLatin1Char('0'))));
    const auto pages = LayoutCoordList(lines, printer.width(), printer.height(), h, firstWidth);
    DrawPages(this, printer, painter, pages);
}

void TForm1::PrintMeasList(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowErrorMessage(this, tr("Printing failed: the print job could not start."));
        return;
    }
    painter.setFont(PrintFont());
    const int h = QFontMetrics(painter.font(), &printer).height();
    const auto pages = LayoutMeasList(m_doc.Lines(), printer.height(), h);
    DrawPages(this, printer, painter, pages);
}

// ---------------------------------------------------------------------------
// Record commands.
void TForm1::MenuSortRecClick() { Button_SortClick(); }
void TForm1::MenuDelRecClick() { Button_DelClick(); }
void TForm1::MenuClearRecClick() { Button_ClearClick(); }
void TForm1::Button_ImportClick() { MenuReceiveClick(); }
void TForm1::Button_ExportClick() { Menu_SendClick(); }

void TForm1::Button_SortClick() {
    StringGrid1->CommitEditor();
    Do(m_doc.UpdateCommand(), [this]() { ShowTotal(static_cast<int>(m_doc.Lines().size())); });
}

void TForm1::Button_DelClick() {
    if (ShowMessage(this, tr("Message"),
                    tr("Do you really want to delete this record?"),
                    PromptIcon::Question, PromptYes | PromptNo) != PromptAnswer::Yes)
        return;
    ClearCurrentRow();
}

void TForm1::Button_ClearClick() {
    Do(m_doc.ClearCommand(), [this]() {
        SetStatusPanel(1, tr("Total:0"));
        SetCurrentCell(0, 1);
    });
}

void TForm1::ClearCurrentRow() {
    const int r = Row();
    if (r < 1) return;
    Do(m_doc.EraseRowCommand(r), [this]() {
        TableEdited = 1;
        ShowTotal(CountCompleteRows());
    });
}

void TForm1::Button_FindClick() {
    if (Edit1->text().isEmpty() || m_doc.Lines().empty()) return;
    // The names are code page 936 bytes: a text with no such form names none.
    std::string text;
    const int r = EncodeCp936(Edit1->text(), text) ? FindRecord(TrimText(text)) : 0;
    if (r > 0) {
        StringGrid1->setFocus();
        return;
    }
    ShowMessage(this, tr("Message"), tr("No matched record found."),
                PromptIcon::None, PromptOk);
}

int TForm1::FindRecord(const std::string& text) {
    const int r = FindRecordRow([this](int row) { return Cell(kColPT, row); }, Row(),
                                RowCount() - 1, RowCount(), text);
    if (r > 0) SetCurrentCell(kColPT, r);
    return r;
}

void TForm1::HelpAboutClick() {
    TAboutBox box(this);
    box.exec();
}

// ---------------------------------------------------------------------------
// Record-table events.
void TForm1::StringGrid1KeyDown(int key) {
    // Any key arms the recount; only a key that changes a cell's text marks
    // the job modified (through the edit it makes).
    TableEdited = 1;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        int col = 0, row = 0;
        EnterNextCell(Col(), Row(), RowCount() - 1, col, row);
        SetCurrentCell(col, row);
    }
}

bool TForm1::StringGrid1KeyPress(int col, const QString& text) {
    for (const QChar ch : text)
        if (!CellCharAccepted(col, ch.unicode())) return false;
    return true;
}

bool TForm1::StringGrid1SelectCell(int, int) {
    StringGrid1->CommitEditor();
    // Only what the user changed is checked: a value as loaded, imported
    // or downloaded stays as it is.
    if (!CellChangedSinceEntered()) return true;
    const int col = Col(), row = Row();
    const CellLeaveResult res = CheckLeftCell(col, Cell(col, row));
    if (!res.accept) {
        m_inSelectCheck = true;
        ShowMessage(this, tr("Warning"), tr("Over range！\nPlease input again."),
                    PromptIcon::Information, PromptOk);
        m_inSelectCheck = false;
        // The message box may have closed the editor (focus left it).
        StringGrid1->OpenEditor();
        if (QLineEdit* ed = StringGrid1->Editor()) ed->setFocus();
        return false;
    }
    // The rewrite belongs to the typing it checks: one step.
    if (res.changed) EditCell(col, row, res.text);
    if (res.cutBeforeDoubleByte)
        SetStatusPanel(0, tr("%1 cut to 7 bytes: the 8th byte began a double-byte character.")
                              .arg(col == kColPT ? QStringLiteral("PT") : QStringLiteral("CODE")));
    return true;
}

void TForm1::StringGrid1Click() {
    SetStatusPanel(2, tr("Row:") + QString::number(Row()));
}

void TForm1::StringGrid1Escape() {
    const int col = Col(), row = Row();
    if (row < 1) return;
    EditCell(col, row, m_enteredText);
}

void TForm1::BeginCellSession() {
    ++m_cellSession;
    m_enteredText = m_doc.Cell(Col(), Row());
}

bool TForm1::CellChangedSinceEntered() const { return m_doc.Cell(Col(), Row()) != m_enteredText; }

// ---------------------------------------------------------------------------
// Desktop: dropped files, recent files, column widths.
namespace {

// The one local file a drag carries; "" for anything else (several files,
// a web address, text).
QString DroppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return QString();
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile()) return QString();
    return urls[0].toLocalFile();
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
    if (!DroppedFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* e) {
    if (!DroppedFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
    const QString path = DroppedFile(e->mimeData());
    if (path.isEmpty()) return;
    e->acceptProposedAction();
    // The drop is finished before the save-changes prompt can open, so the
    // program the file came from is not kept waiting for the answer.
    QTimer::singleShot(0, this, [this, path]() {
        if (AskSaveChanges()) OpenJobFile(path);
    });
}

void TForm1::BuildRecentFilesMenu() {
    // Numbered entries between Export... and Exit, filled each time the
    // menu opens (another tslink of the same user may have added one).
    QAction* before = MenuJobExit;
    for (int i = 0; i < UserPrefs::kMaxRecentFiles; ++i) {
        auto* a = new QAction(this);
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, a]() { OpenRecentFile(a->data().toString()); });
        MenuFile->insertAction(before, a);
        RecentFileActions << a;
    }
    RecentFileActions << MenuFile->insertSeparator(before);
    RecentFileActions.last()->setVisible(false);
    connect(MenuFile, &QMenu::aboutToShow, this, &TForm1::RefreshRecentFiles);
    RefreshRecentFiles();
}

void TForm1::RefreshRecentFiles() {
    const QStringList files = UserPrefs::RecentFiles();
    const QString home = QDir::homePath() + QLatin1Char('/');
    for (int i = 0; i < UserPrefs::kMaxRecentFiles; ++i) {
        QAction* a = RecentFileActions[i];
        if (i >= files.size()) {
            a->setVisible(false);
            continue;
        }
        QString shown = files[i];
        if (shown.startsWith(home)) shown = QStringLiteral("~/") + shown.mid(home.size());
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        a->setData(files[i]);
        a->setStatusTip(files[i]);
        a->setVisible(true);
    }
    RecentFileActions.last()->setVisible(!files.isEmpty());  // the separator
}

void TForm1::OpenRecentFile(const QString& path) {
    if (path.isEmpty() || !AskSaveChanges()) return;
    // A file that is gone leaves the list; one that cannot be read now
    // (permissions, a disk not mounted) stays for later.
    if (!QFileInfo::exists(path)) UserPrefs::RemoveRecentFile(path);
    OpenJobFile(path);
}

void TForm1::FitColumnsToFont() {
    // The widest character each column takes, 8 of them in PT and CODE and
    // 11 in N, E and Z, must show whole both in the cell and in its editor:
    // the cell's text margins, the editor's own margins, its cursor and the
    // grid line come on top.
    const QFontMetricsF fm(StringGrid1->font());
    auto widest = [&fm](const char* chars) {
        qreal w = 0;
        for (const char* c = chars; *c; ++c) w = std::max(w, fm.horizontalAdvance(QLatin1Char(*c)));
        return w;
    };
    const qreal nameChar = widest("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-");
    const qreal numberChar = widest("0123456789.-");
    const int cellMargin = 2 * (StringGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, StringGrid1) + 1);
    const int extra = cellMargin + 2 * 2 + 1 + StringGrid1->lineWidth() + 2;
    const int nameWidth = static_cast<int>(std::ceil(8 * nameChar)) + extra;
    const int numberWidth = static_cast<int>(std::ceil(11 * numberChar)) + extra;
    const int widths[5] = {std::max(96, nameWidth), std::max(110, numberWidth), std::max(110, numberWidth),
                           std::max(110, numberWidth), std::max(96, nameWidth)};
    int total = 0;
    for (int c = 0; c < 5; ++c) {
        StringGrid1->setColumnWidth(c, widths[c]);
        total += widths[c];
    }
    // The window is wide enough for all five columns and the scroll bar.
    const int needed = total + 2 * StringGrid1->frameWidth() +
                       StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1) + 4;
    if (width() < needed) {
        const QPoint centre = geometry().center();
        resize(needed, height());
        move(centre.x() - needed / 2, y());
    }
}
