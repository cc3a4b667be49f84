// The record table widget: a model holding the cells as bytes, a table view
// with an always-open cell editor, and the hooks that run the main window's
// key filter, Enter navigation and leave-cell check.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <string>
#include <vector>

#include <QLineEdit>
#include <functional>

class TForm1;
class JobDocument;

// The cells of the job document as a table model. Record rows only; the
// header row 0 of the table is the view's header. The model keeps no cells
// of its own: it reads the document, and the document's observer (the main
// window) tells it what changed. Edits made through the model (the cell
// editor) go to the edit handler, which makes them undoable steps.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    RecordTableModel(const JobDocument& doc, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows the view knows of; SyncRowCount() brings them to the
    // document's count.
    int RecordRows() const { return m_rows; }
    void SyncRowCount();
    // row0 counts record rows from 0. Out of range reads "".
    const std::string& At(int row0, int col) const;
    void Changed(int firstRow0, int lastRow0, int firstCol = 0, int lastCol = kColumns - 1);
    std::string Header(int col) const { return m_header[static_cast<size_t>(col)]; }
    void SetHeader(int col, const std::string& text);
    // Called for a cell the editor changed (col, record row from 1, the
    // text the editor now shows).
    using EditHandler = std::function<void(int col, int row, const QString& text)>;
    void SetEditHandler(EditHandler handler) { m_edit = std::move(handler); }
    // The window is going: from now on every cell reads "" and edits go
    // nowhere (widgets still commit while they are torn down).
    void Detach();

private:
    const JobDocument* m_doc;
    int m_rows = 0;
    std::array<std::string, kColumns> m_header;
    EditHandler m_edit;
};

// Every change of the current cell (keyboard, mouse, program) passes
// through here, so the leave-cell check can refuse it.
class GridSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    GridSelectionModel(QAbstractItemModel* model, TForm1* form);
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    // Moves without the check (the table's own scrolling while it fills).
    void SetCurrentUnchecked(const QModelIndex& index);

private:
    TForm1* m_form;
};

class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CellDelegate(TForm1* form, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TForm1* m_form;
};

class RecordGrid : public QTableView {
    Q_OBJECT
public:
    RecordGrid(TForm1* form, RecordTableModel* model, QWidget* parent);

    using QTableView::edit;
    GridSelectionModel* Selection() const { return m_selection; }
    // The open cell editor, if any.
    QLineEdit* Editor() const { return m_editor; }
    // Writes the editor's text into its cell (before the cell is checked).
    void CommitEditor();
    // Reloads the editor from its cell (after the check rewrote the cell).
    void ReloadEditor();
    void OpenEditor();
    void SetEditorAlwaysShown(bool on);
    bool EditorAlwaysShown() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class CellDelegate;
    TForm1* m_form;
    RecordTableModel* m_model;
    GridSelectionModel* m_selection;
    CellDelegate* m_delegate;
    mutable QPointer<QLineEdit> m_editor;
    mutable QPersistentModelIndex m_editorIndex;
};
