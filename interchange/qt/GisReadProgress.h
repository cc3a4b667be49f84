// The window's side of the GIS reader process (interchange/gis/GisModule.h):
// while the reader runs the window stays responsive, and once it has run
// for a moment a dialog "Reading <file> ..." with Cancel shows; Cancel stops
// the reader.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "interchange/FormatRegistry.h"

class QProgressDialog;
class QWidget;

class GisReadProgress {
public:
    GisReadProgress(QWidget* parent, const QString& fileName);
    ~GisReadProgress();
    GisReadProgress(const GisReadProgress&) = delete;
    GisReadProgress& operator=(const GisReadProgress&) = delete;

    // The watch for one run of the reader: the time limit, this dialog's
    // Cancel, and Stop() set from it. The dialog closes when the reader
    // ends.
    ReaderWatch Watch(int timeLimitSeconds);
    // Why the last run gave no answer.
    ReaderStop Stop() const { return m_stop; }
    // The dialog once it shows (tests), else nullptr.
    QProgressDialog* Dialog() const { return m_dialog.get(); }

    // How long after the reader starts the dialog shows.
    static constexpr int kShowAfterMilliseconds = 400;

private:
    bool KeepWaiting();

    QWidget* m_parent;
    QString m_fileName;
    QElapsedTimer m_clock;
    std::unique_ptr<QProgressDialog> m_dialog;
    ReaderStop m_stop = ReaderStop::None;
};
