#include "app/RecordTable.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

#include "app/TextCodec.h"
#include "app/rivare_main.h"
#include "records/JobDocument.h"

// ---------------------------------------------------------------------------
RecordTableModel::RecordTableModel(const JobDocument& doc, QObject* parent)
    : QAbstractTableModel(parent), m_doc(&doc), m_rows(doc.RecordRows()) {}

void RecordTableModel::Detach() {
    m_doc = nullptr;
    m_edit = nullptr;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RecordRows();
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole) return DecodeCp936(At(index.row(), index.column()));
    return QVariant();
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Cells hold bytes: the handler maps the edited text back onto them.
    const QString text = value.toString();
    if (DecodeCp936(At(index.row(), index.column())) == text) return true;
    if (m_edit) m_edit(index.column(), index.row() + 1, text);
    return true;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return QVariant();
    if (role == Qt::DisplayRole) {
        const std::string& s = m_header[static_cast<size_t>(section)];
        return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    }
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

void RecordTableModel::SyncRowCount() {
    if (!m_doc) return;
    const int rows = m_doc->RecordRows();
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

const std::string& RecordTableModel::At(int row0, int col) const {
    static const std::string empty;
    if (!m_doc) return empty;
    return m_doc->Cell(col, row0 < m_rows ? row0 + 1 : 0);
}

void RecordTableModel::Changed(int firstRow0, int lastRow0, int firstCol, int lastCol) {
    lastRow0 = std::min(lastRow0, m_rows - 1);
    if (m_rows == 0 || lastRow0 < firstRow0) return;
    emit dataChanged(index(firstRow0, firstCol), index(lastRow0, lastCol), {Qt::DisplayRole, Qt::EditRole});
}

void RecordTableModel::SetHeader(int col, const std::string& text) {
    if (col < 0 || col >= kColumns) return;
    m_header[static_cast<size_t>(col)] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

// ---------------------------------------------------------------------------
GridSelectionModel::GridSelectionModel(QAbstractItemModel* model, TForm1* form)
    : QItemSelectionModel(model), m_form(form) {}

void GridSelectionModel::setCurrentIndex(const QModelIndex& index,
                                         QItemSelectionModel::SelectionFlags command) {
    const QModelIndex cur = currentIndex();
    if (m_form && m_form->StringGrid1 && index.isValid() && cur.isValid() && index != cur) {
        // No move while a check (and its message box) is running.
        if (m_form->m_inSelectCheck) return;
        if (!m_form->m_fillingTable &&
            !m_form->StringGrid1SelectCell(index.column(), index.row() + 1))
            return;
    }
    QItemSelectionModel::setCurrentIndex(index, command);
}

void GridSelectionModel::SetCurrentUnchecked(const QModelIndex& index) {
    QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------
CellDelegate::CellDelegate(TForm1* form, QObject* parent)
    : QStyledItemDelegate(parent), m_form(form) {}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (edit) {
        // Committed input-method text would bypass the key filter.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setFrame(false);
        // Typing and the cell check make a cell's text: a drop (a file
        // dragged onto the window) goes to the window, which opens it.
        edit->setAcceptDrops(false);
        if (auto* grid = qobject_cast<RecordGrid*>(this->parent())) {
            grid->m_editor = edit;
            grid->m_editorIndex = index;
            // The cell follows the editor as it is typed in, so every
            // command sees what the user sees.
            connect(edit, &QLineEdit::textEdited, grid, [grid]() { grid->CommitEditor(); });
        }
    }
    return w;
}

void CellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (auto* grid = qobject_cast<RecordGrid*>(parent())) {
        if (grid->m_editor == editor) {
            grid->m_editor = nullptr;
            grid->m_editorIndex = QPersistentModelIndex();
        }
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // A menu or a dialog takes the focus for a moment: the editor stays
        // open, and gets the focus back with its caret where it was (the
        // cell already holds every change, see CommitEditor). Only a move
        // of the focus inside the window (the find box, a click elsewhere)
        // closes it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
            reason == Qt::MenuBarFocusReason)
            return false;
    }
    if (event->type() == QEvent::KeyPress && m_form) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        m_form->StringGrid1KeyDown(key);
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;  // moved by KeyDown
        if (key == Qt::Key_Escape) {
            // The editor stays open with the text the cell had when it was
            // entered (the item view would close it and keep the typing).
            m_form->StringGrid1Escape();
            return true;
        }
        const QString text = ke->text();
        // A chord with Alt or Ctrl is a command, never text: what no menu
        // took must not land in the cell ("f" from Alt+F). The editor's own
        // Ctrl bindings (copy, paste, select all) carry no printable text.
        if (ke->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) {
            if (!text.isEmpty() && text.at(0).isPrint()) return true;
        } else if (!text.isEmpty() && !m_form->StringGrid1KeyPress(m_form->Col(), text)) {
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------------------
RecordGrid::RecordGrid(TForm1* form, RecordTableModel* model, QWidget* parent)
    : QTableView(parent), m_form(form), m_model(model) {
    setModel(model);
    m_selection = new GridSelectionModel(model, form);
    QItemSelectionModel* old = selectionModel();
    setSelectionModel(m_selection);
    delete old;
    m_delegate = new CellDelegate(form, this);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    SetEditorAlwaysShown(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // A cell rewritten by the program (check, Erase, Clear, loading) shows
    // its new text in the open editor, which would otherwise write its
    // stale text back on the next move.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br) {
                if (!m_editor || !m_editorIndex.isValid()) return;
                const int r = m_editorIndex.row(), c = m_editorIndex.column();
                if (r >= tl.row() && r <= br.row() && c >= tl.column() && c <= br.column())
                    ReloadEditor();
            });
}

void RecordGrid::SetEditorAlwaysShown(bool on) {
    QAbstractItemView::EditTriggers t = QAbstractItemView::AllEditTriggers;
    if (!on) t &= ~QAbstractItemView::EditTriggers(QAbstractItemView::CurrentChanged);
    setEditTriggers(t);
}

void RecordGrid::CommitEditor() {
    if (m_editor && m_editorIndex.isValid())
        m_delegate->setModelData(m_editor, m_model, m_editorIndex);
}

void RecordGrid::ReloadEditor() {
    if (!m_editor || !m_editorIndex.isValid()) return;
    if (m_editor->text() == m_model->data(m_editorIndex, Qt::EditRole).toString()) return;
    m_delegate->setEditorData(m_editor, m_editorIndex);
}

void RecordGrid::OpenEditor() {
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && !m_editor && isVisible()) edit(cur);
}

void RecordGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // A job loaded before the window showed scrolls to its current row now.
    if (currentIndex().isValid()) scrollTo(currentIndex());
    if (EditorAlwaysShown()) OpenEditor();
}

bool RecordGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Only the current cell is edited: a click on another cell that the
    // leave-cell check kept from becoming current opens no editor there.
    if (index.isValid() && index != currentIndex()) return false;
    return QTableView::edit(index, trigger, event);
}

bool RecordGrid::EditorAlwaysShown() const {
    return editTriggers() & QAbstractItemView::CurrentChanged;
}

void RecordGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // The editor is always shown on the current cell while the table has
    // the focus (it closes when the focus leaves, e.g. for a message box).
    QTimer::singleShot(0, this, [this]() {
        if (EditorAlwaysShown() && (hasFocus() || viewport()->hasFocus())) OpenEditor();
    });
}

void RecordGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (EditorAlwaysShown()) OpenEditor();
}

void RecordGrid::keyPressEvent(QKeyEvent* event) {
    if (m_form) {
        m_form->StringGrid1KeyDown(event->key());
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void RecordGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_form && m_form->StringGrid1 == this) {
        m_form->BeginCellSession();
        m_form->StringGrid1Click();
    }
}
