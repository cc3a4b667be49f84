/*
 * Chooses the settings file the GUI reads and writes, and converts between the core's byte strings
 * and Qt text: Latin-1 for edit boxes and captions, so one character is one byte, and Qt's local
 * file-name encoding for paths.
 */
#include "interchange/qt/AppSettings.h"

#include <QFile>

#include "interchange/Settings.h"

namespace {
// Stays empty until a test sets a path; while it is empty, AppSettingsPath() falls back to
// ProgramSettingsPath().
std::string g_override;
}

std::string AppSettingsPath() {
    if (!g_override.empty()) return g_override;
    return ProgramSettingsPath();
}

void SetAppSettingsPath(const std::string& path) { g_override = path; }

QString BytesToText(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TextToBytes(const QString& text) {
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::string PathToBytes(const QString& path) {
    const QByteArray b = QFile::encodeName(path);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString BytesToPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
