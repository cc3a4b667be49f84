// The settings file path the GUI uses: ProgramSettingsPath()
// (interchange/Settings.h), the one tslink-cli uses, unless a test points
// it elsewhere. Every window that reads or writes Commpara (link
// settings, export, define export format) asks here, so they all use one
// file.
#pragma once

#include <QString>
#include <string>

std::string AppSettingsPath();

// Points every GUI reader and writer at another file (tests use a scratch
// folder); an empty path goes back to the program's own settings file.
void SetAppSettingsPath(const std::string& path);

// Bytes <-> text of edit boxes and captions, one character per byte
// (Latin-1), so lengths count bytes and nothing is lost on the way.
QString BytesToText(const std::string& bytes);
std::string TextToBytes(const QString& text);
// File names on disk are local 8-bit.
std::string PathToBytes(const QString& path);
QString BytesToPath(const std::string& path);
