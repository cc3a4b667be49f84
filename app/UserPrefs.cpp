/*
 * Each function gets its own QSettings from Store() and reads or writes one key of the per-user
 * native store. Recent files are kept as absolute paths, newest first, capped at kMaxRecentFiles.
 * DialogStartFolder falls back from the job's folder to the last folder, then to home.
 */
#include "app/UserPrefs.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const char* const kLastFolder = "files/lastFolder";
const char* const kRecentFiles = "files/recent";
const char* const kGeometry = "window/geometry";
const char* const kExportLines = "export/lines";
const char* const kCodeTable = "export/codeTable";

// The per-user file: organisation and application both "tslink", so it is
// $XDG_CONFIG_HOME/tslink/tslink.conf.
QSettings Store() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tslink"),
                                     QStringLiteral("tslink")); }

// A relative path is resolved against the current directory, so the same file is always stored in
// one form and can be found again by RemoveRecentFile.
QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

namespace UserPrefs {

bool ExportLines() { return Store().value(QLatin1String(kExportLines), false).toBool(); }
void SetExportLines(bool on) { Store().setValue(QLatin1String(kExportLines), on); }
QString CodeTable() { return Store().value(QLatin1String(kCodeTable)).toString(); }
void SetCodeTable(const QString& path) { Store().setValue(QLatin1String(kCodeTable), Absolute(path)); }

QString LastFolder() { return Store().value(QLatin1String(kLastFolder)).toString(); }

void RememberFolderOf(const QString& filePath) {
    // An empty path leaves the remembered folder as it was; otherwise the file's absolute folder
    // is stored, not the file itself.
    if (filePath.isEmpty()) return;
    Store().setValue(QLatin1String(kLastFolder), QFileInfo(filePath).absolutePath());
}

QStringList RecentFiles() {
    QStringList list = Store().value(QLatin1String(kRecentFiles)).toStringList();
    // Empty entries are dropped, and a list holding more than the cap, say 10 hand-edited entries,
    // comes back as its first 8.
    list.removeAll(QString());
    while (list.size() > kMaxRecentFiles) list.removeLast();
    return list;
}

void AddRecentFile(const QString& filePath) {
    if (filePath.isEmpty()) return;
    const QString path = Absolute(filePath);
    // One QSettings object serves both the read and the write. For example, adding a to [b, a, c]
    // gives [b, c] after removeAll, then [a, b, c] after prepend.
    QSettings s = Store();
    QStringList list = s.value(QLatin1String(kRecentFiles)).toStringList();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMaxRecentFiles) list.removeLast();
    s.setValue(QLatin1String(kRecentFiles), list);
}

void RemoveRecentFile(const QString& filePath) {
    QSettings s = Store();
    QStringList list = s.value(QLatin1String(kRecentFiles)).toStringList();
    // The path is made absolute to match the stored form, and the list is written back only when
    // something was removed.
    if (list.removeAll(Absolute(filePath)) > 0) s.setValue(QLatin1String(kRecentFiles), list);
}

QString CaptureSetting(const char* name) {
    // Capture keys live under the "capture/" group; name must be a non-null C string.
    return Store().value(QStringLiteral("capture/") + QLatin1String(name)).toString();
}
void SetCaptureSetting(const char* name, const QString& value) {
    Store().setValue(QStringLiteral("capture/") + QLatin1String(name), value);
}

QByteArray WindowGeometry() { return Store().value(QLatin1String(kGeometry)).toByteArray(); }

void SetWindowGeometry(const QByteArray& geometry) { Store().setValue(QLatin1String(kGeometry), geometry); }

}  // namespace UserPrefs

QString DialogStartFolder(const QString& jobPath, const QString& lastFolder) {
    if (!jobPath.isEmpty()) {
        const QFileInfo job(jobPath);
        // The job's folder must still be a directory. If "/data/x.job" has lost its folder, the
        // lastFolder check and then home are tried.
        if (QFileInfo(job.absolutePath()).isDir()) return job.absolutePath();
    }
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) return lastFolder;
    return QDir::homePath();
}
