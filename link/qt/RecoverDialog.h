// RecoverDialog: the download journals kept in the journal folder, newest
// first, one row each (when the download started, how many records it took,
// what kind of job they make, how it ended, the file it was writing), for
// File > Recover download... to turn one into the job. A journal that cannot
// be read is listed greyed with the reason and cannot be chosen.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

class RecoverDialog : public QDialog {
    Q_OBJECT

public:
    // `chosen`: the journal chosen when the dialog opens (the one tslink-cli
    // recover takes when none is named); "" or one not listed: the newest.
    explicit RecoverDialog(const std::string& folder, QWidget* parent = nullptr,
                           const std::string& chosen = std::string());

    QLabel* Label1 = nullptr;        // what the list is
    QTreeWidget* List1 = nullptr;    // the journals
    QDialogButtonBox* Buttons = nullptr;

    // The journal chosen ("" when none).
    std::string SelectedJournal() const;

private:
    void SelectionChanged();
    std::vector<std::string> m_paths; // by row
};
