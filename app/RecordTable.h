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

class TForm1;
#include <QLineEdit>

// Record rows only; the header row 0 of the table is the view's header.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;
    using Row = std::array<std::string, kColumns>;

    explicit RecordTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int RecordRows() const { return static_cast<int>(m_rows.size()); }
    void SetRecordRows(int rows);
    // row0 counts record rows from 0. Out of range reads "" / writes nothing.
    const std::string& At(int row0, int col) const;
    void Set(int row0, int col, const std::string& bytes);
    // Writes without telling the view; call Changed() afterwards.
    Row& RawRow(int row0) { return m_rows[static_cast<size_t>(row0)]; }
    void Changed(int firstRow0, int lastRow0);
    void ClearAll();
    std::string Header(int col) const { return m_header[static_cast<size_t>(col)]; }
    void SetHeader(int col, const std::string& text);

private:
    std::vector<Row> m_rows;
    std::array<std::string, kColumns> m_header;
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
