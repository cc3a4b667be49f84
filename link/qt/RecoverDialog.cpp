/*
 * Lists every journal found in the folder, one row each, and keeps each row's journal path in
 * m_paths at the same index. An unreadable journal gets a disabled row and an empty path, so it
 * can never be returned as the selection. Recover is enabled only while the selected row maps to a
 * non-empty path.
 */
#include "link/qt/RecoverDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "interchange/qt/AppSettings.h"
#include "link/DownloadJournal.h"

RecoverDialog::RecoverDialog(const std::string& folder, QWidget* parent, const std::string& chosen)
    : QDialog(parent) {
    setObjectName(QStringLiteral("RecoverDialog"));
    setWindowTitle(tr("Recover download"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    List1 = new QTreeWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setRootIsDecorated(false);
    List1->setUniformRowHeights(true);
    List1->setHeaderLabels({tr("Started"), tr("Records"), tr("Kind"),
                            tr("Ended"), tr("File")});
    layout->addWidget(List1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(tr("Recover"));
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(List1, &QTreeWidget::itemSelectionChanged, this, &RecoverDialog::SelectionChanged);
    // Activating a row (double-click or Enter) accepts only when that row maps to a readable
    // journal.
    connect(List1, &QTreeWidget::itemActivated, this, [this] {
        if (!SelectedJournal().empty()) accept();
    });

    // Both branches push exactly one entry per row, which keeps row indices and m_paths aligned.
    for (const std::string& path : ListJournals(folder)) {
        Journal j;
        std::string error;
        auto* item = new QTreeWidgetItem(List1);
        // Only the part after the last '/' labels an unreadable journal; the full path goes into
        // the tooltip.
        const std::size_t slash = path.find_last_of('/');
        const QString name = BytesToPath(slash == std::string::npos ? path : path.substr(slash + 1));
        if (ReadJournal(path, j, error)) {
            item->setText(0, QString::fromLocal8Bit(j.info.started.c_str()));
            item->setText(1, QString::number(j.RecordCount()));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setText(2, tr(JournalKindText(j)));
            item->setText(3, tr(JournalEndText(j.end)));
            item->setText(4, j.info.output.empty() ? tr("(the window's job)") : BytesToPath(j.info.output));
            m_paths.push_back(path);
        } else {
            item->setText(0, name);
            item->setText(4, tr("cannot be read: ") + QString::fromLocal8Bit(error.c_str()));
            item->setDisabled(true);
            // The empty path marks the row as unchoosable while keeping the alignment with rows.
            m_paths.push_back(std::string());
        }
        item->setToolTip(0, BytesToPath(path));
    }
    // Only the first four columns are fitted; the file column, being last, is left as it is.
    for (int c = 0; c < 4; ++c) List1->resizeColumnToContents(c);
    const QString where = BytesToPath(folder);
    // Empty only when the folder holds no journal at all, since unreadable ones also add an entry.
    if (m_paths.empty()) {
        Label1->setText(tr("There is no download journal in %1.").arg(where));
    } else {
        Label1->setText(tr("Every download keeps its records in a journal in %1 as they come. "
                           "Choose one to make its job again, as the download made it.")
                            .arg(where));
        // The newest first; the one the caller names is chosen, else the
        // newest (unless it cannot be read).
        int row = 0;
        // For example, with paths {a, b, c} and chosen b, row becomes 1. A chosen path that is
        // empty or unlisted leaves row 0. If row 0 is unreadable, its path is "", so Recover stays
        // disabled.
        for (std::size_t i = 0; i < m_paths.size(); ++i)
            if (!chosen.empty() && m_paths[i] == chosen) row = static_cast<int>(i);
        List1->setCurrentItem(List1->topLevelItem(row));
    }
    // Called directly because an empty list never emits a selection change, and Recover must still
    // start disabled.
    SelectionChanged();
    resize(720, 360);
}

void RecoverDialog::SelectionChanged() {
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!SelectedJournal().empty());
}

std::string RecoverDialog::SelectedJournal() const {
    const QTreeWidgetItem* item = List1->currentItem();
    // A current item need not be selected, so both conditions are checked before a path is
    // returned.
    if (!item || !item->isSelected()) return std::string();
    const int row = List1->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    return row >= 0 && static_cast<std::size_t>(row) < m_paths.size() ? m_paths[static_cast<std::size_t>(row)]
                                                                        : std::string();
}
