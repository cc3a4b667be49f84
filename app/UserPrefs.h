// What tslink remembers for each user between runs: the last folder a file
// dialog was used in, the most recent job files and the main window's size
// and position. Kept with QSettings in $XDG_CONFIG_HOME/tslink/tslink.conf
// (~/.config/tslink/tslink.conf), never beside the program; the settings
// file Commpara is a file of its own. Every read goes to the file again, so
// two windows of the same user see each other's recent files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace UserPrefs {

// How many recent files the File menu offers.
constexpr int kMaxRecentFiles = 8;

// The folder of the last file chosen in a file dialog or opened or saved as
// a job; "" when there is none yet.
QString LastFolder();
// Remembers the folder that holds `filePath`.
void RememberFolderOf(const QString& filePath);

// The recent job files, most recent first, at most kMaxRecentFiles.
QStringList RecentFiles();
// Puts `filePath` (made absolute) first; an older entry of it goes.
void AddRecentFile(const QString& filePath);
void RemoveRecentFile(const QString& filePath);

// Lines from field codes on export: whether the Export dialog's check box
// was checked last time, and the code table last chosen ("" for none).
bool ExportLines();
void SetExportLines(bool on);
QString CodeTable();
void SetCodeTable(const QString& path);

// The last capture's settings (Communication > Capture from another
// instrument...) by name: "port", "baud", "parity", "dataBits", "idle",
// "output"; "" when there is none yet.
QString CaptureSetting(const char* name);
void SetCaptureSetting(const char* name, const QString& value);

// The main window's saved geometry (QWidget::saveGeometry), empty if none.
QByteArray WindowGeometry();
void SetWindowGeometry(const QByteArray& geometry);

}  // namespace UserPrefs

// The folder a file dialog starts in: the folder of the job's file when the
// job has one and it exists; else `lastFolder` when it exists; else the
// home folder. Never the program's own folder (installed, /usr/bin).
QString DialogStartFolder(const QString& jobPath, const QString& lastFolder);
