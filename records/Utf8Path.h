// File names are UTF-8 byte strings everywhere in tslink, as Linux gives
// them. Windows gives and takes UTF-16: these convert at that boundary, so a
// job in "D:\测量" opens there as it does on Linux. On Linux they pass the
// bytes through.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// The path for the standard library's file calls.
std::filesystem::path PathFromUtf8(const std::string& name);
// A path as UTF-8 bytes.
std::string Utf8FromPath(const std::filesystem::path& path);

// std::fopen of a UTF-8 name.
std::FILE* OpenFileUtf8(const std::string& name, const char* mode);

// Why opening a file failed, from the C library's errno `err`. On Windows
// a file another program holds open for itself (a spreadsheet, an editor)
// is told as "the file is in use by another program", not as the C
// library's "Permission denied". Called right after the failed open.
std::string OpenFailureReason(int err);

// The folder of the running program ("." when it cannot be told).
std::string ExecutableFolder();

#ifdef _WIN32
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// An environment variable as UTF-8 ("" when unset).
std::string EnvironmentUtf8(const wchar_t* name);
#endif
