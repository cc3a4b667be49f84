#include "interchange/qt/GisReadProgress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>

GisReadProgress::GisReadProgress(QWidget* parent, const QString& fileName)
    : m_parent(parent), m_fileName(QFileInfo(fileName).fileName()) {}

GisReadProgress::~GisReadProgress() = default;

ReaderWatch GisReadProgress::Watch(int timeLimitSeconds) {
    m_clock.start();
    m_dialog.reset();
    ReaderWatch watch;
    watch.timeLimitSeconds = timeLimitSeconds;
    watch.keepWaiting = [this]() { return KeepWaiting(); };
    watch.stop = &m_stop;
    watch.ended = [this]() { m_dialog.reset(); };
    return watch;
}

bool GisReadProgress::KeepWaiting() {
    if (!m_dialog && m_clock.elapsed() >= kShowAfterMilliseconds) {
        m_dialog = std::make_unique<QProgressDialog>(
            QCoreApplication::translate("GisReadProgress", "Reading %1 ...").arg(m_fileName),
            QCoreApplication::translate("GisReadProgress", "Cancel"), 0, 0, m_parent);
        m_dialog->setWindowTitle(QCoreApplication::translate("GisReadProgress", "Import"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(360);
        m_dialog->show();
    }
    // Until the dialog shows (its modality then keeps the window's input
    // away), what the user types or clicks waits for the import to end: a
    // key pressed meanwhile must not start another command.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 50);
    return !(m_dialog && m_dialog->wasCanceled());
}
