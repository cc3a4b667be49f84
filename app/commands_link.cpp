// Download and Upload commands of the main window.
#include <QString>

#include "app/rivare_main.h"
#include "link/LinkSession.h"
#include "link/qt/trans.h"
#include "records/String_func.h"
#include "records/qt/Prompter.h"

void TForm1::MenuReceiveClick() {
    // New; a cancelled save-changes prompt stops the download here.
    if (!NewJob()) return;

    UploadMode = 0;
    DownloadedJob received;
    {
        TForm2 dialog(m_doc, false, this);
        dialog.exec();
        received = dialog.Received();
    }
    // Nothing came: the new empty job stays as it is.
    if (received.coordMode == 1 && received.lines.empty()) {
        ShowTotal(0);
        return;
    }
    // What came from the instrument is unsaved work: one step, which marks
    // the job modified and can be undone.
    Do(m_doc.DownloadCommand(std::move(received)), [this]() {
        if (m_doc.CoordMode() == 1) {
            ShowTotal(static_cast<int>(m_doc.Lines().size()));
            SetCurrentCell(0, 1);
        }
    });
}

void TForm1::Menu_SendClick() {
    if (m_doc.CoordMode() == 0) return;
    TableToLines();
    if (m_doc.Lines().empty()) return;
    // Values the instrument's number field cannot hold, or texts that are
    // not numbers, would go out as wrong bytes: refuse before anything opens.
    const std::vector<UnsendableValue> refused = FindUnsendableLines(m_doc.Lines(), m_doc.CoordUnit());
    if (!refused.empty()) {
        ShowMessage(this, QStringLiteral("Warning"),
                    QString::fromLocal8Bit(UploadRefusalMessage(refused).c_str()),
                    PromptIcon::Warning, PromptOk);
        return;
    }
    UploadMode = 1;
    TForm2 dialog(m_doc, true, this);
    dialog.exec();
}
