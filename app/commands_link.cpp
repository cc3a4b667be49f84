// Download and Upload commands of the main window.
#include <QString>

#include "app/Prompter.h"
#include "app/rivare_main.h"
#include "link/LinkSession.h"
#include "link/qt/trans.h"
#include "records/String_func.h"

void TForm1::MenuReceiveClick() {
    // New; a cancelled save-changes prompt stops the download here.
    if (!NewJob()) return;

    UploadMode = 0;
    {
        TForm2 dialog(*this, this);
        dialog.exec();
    }
    if (CoordMode == 1) {
        LinesToTable();
        ShowTableView();
        ShowTotal(static_cast<int>(Lines.size()));
        SetCurrentCell(0, 1);
        // Points that came from the instrument are unsaved work.
        if (!Lines.empty()) SetModified(true);
    } else {
        ShowTextView();
        SetModified(true);
        SetMeasCaption();
    }
}

void TForm1::Menu_SendClick() {
    if (CoordMode == 0) return;
    TableToLines();
    if (Lines.empty()) return;
    // Values the instrument's number field cannot hold, or texts that are
    // not numbers, would go out as wrong bytes: refuse before anything opens.
    const std::vector<UnsendableValue> refused = FindUnsendableLines(Lines, CoordUnit);
    if (!refused.empty()) {
        ShowMessage(this, QStringLiteral("Warning"),
                    QString::fromLocal8Bit(UploadRefusalMessage(refused).c_str()),
                    PromptIcon::Warning, PromptOk);
        return;
    }
    UploadMode = 1;
    TForm2 dialog(*this, this);
    dialog.exec();
}
