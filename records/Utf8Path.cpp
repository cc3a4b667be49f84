/*
 * Converts between UTF-8 byte strings and the platform's file names. On Windows, WideFromUtf8 and
 * Utf8FromWide each ask the Win32 converter for the output length first, then fill a buffer of
 * exactly that size; path, open, environment and program-folder helpers go through them. Elsewhere
 * the bytes pass through unchanged and only the program folder needs work.
 */
#include "records/Utf8Path.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef _WIN32

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    // With a null output buffer the call only returns the needed length; a failed conversion gives
    // 0 and so an empty string.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

std::string EnvironmentUtf8(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? Utf8FromWide(value) : std::string();
}

std::filesystem::path PathFromUtf8(const std::string& name) { return std::filesystem::path(WideFromUtf8(name)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.wstring()); }

std::FILE* OpenFileUtf8(const std::string& name, const char* mode) {
    const std::string m(mode);
    // The mode is widened byte by byte, which keeps ASCII modes such as "rb" as they are.
    return ::_wfopen(WideFromUtf8(name).c_str(), std::wstring(m.begin(), m.end()).c_str());
}

std::string OpenFailureReason(int err) {
    // Read first, so the Win32 error is still the one the failed open left.
    const DWORD code = ::GetLastError();
    if (err == EACCES && (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION))
        return "the file is in use by another program";
    const char* text = std::strerror(err);
    return text ? text : "unknown error";
}

std::string ExecutableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // When the name does not fit, the call returns the full buffer size, so only n below the
        // size means the whole name. The buffer doubles from MAX_PATH until it fits; 0 means
        // failure.
        const DWORD n = ::GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) return ".";
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // Both separators are looked for, since a path may contain either.
    const std::wstring::size_type slash = buffer.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string(".") : Utf8FromWide(buffer.substr(0, slash));
}

#else

std::string OpenFailureReason(int err) {
    const char* text = std::strerror(err);
    return text ? text : "unknown error";
}

std::filesystem::path PathFromUtf8(const std::string& name) { return std::filesystem::path(name); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenFileUtf8(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

std::string ExecutableFolder() {
    std::error_code ec;
    // /proc/self/exe is a link to the running program on Linux.
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || path.empty()) return ".";
    std::string::size_type slash = path.rfind('/');
    // For a program in the root folder the slash is at 0, and "/" is kept rather than an empty
    // string. "/usr/bin/tslink" gives "/usr/bin".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

#endif
