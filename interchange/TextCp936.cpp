#include "interchange/TextCp936.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace {

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

#ifndef _WIN32
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One converter per direction and thread, opened on first use and kept for
// the run (iconv_open costs far more than converting a name).
struct Converter {
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != kNoConverter) iconv_close(cd);
    }
};

iconv_t ToUtf8() {
    thread_local Converter c("UTF-8", "GB18030");
    return c.cd;
}

iconv_t FromUtf8() {
    thread_local Converter c("CP936", "UTF-8");
    return c.cd;
}

// Runs `cd` over `in`, appending to `out`; stops at a sequence it cannot
// convert. Returns the count of bytes converted.
std::size_t Convert(iconv_t cd, std::string_view in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - srcLeft;
}
#else
// Windows: through UTF-16 with the system's converters. MB_ERR_INVALID_CHARS
// makes a bad sequence fail instead of becoming a default character.
bool ToWide(UINT codePage, std::string_view in, std::wstring& wide) {
    if (in.empty()) return true;
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()),
                                      nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), &wide[0], n);
    return true;
}

bool FromWide(UINT codePage, const std::wstring& wide, std::string& out) {
    if (wide.empty()) return true;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, codePage == CP_UTF8 ? nullptr : &lossy);
    if (n <= 0 || lossy) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n));
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &out[at], n, nullptr, nullptr);
    return true;
}
#endif

} // namespace

bool IsAsciiText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string Cp936ToUtf8(std::string_view bytes, bool* lossless) {
    if (IsAsciiText(bytes)) return std::string(bytes);
    std::string out;
#ifndef _WIN32
    const iconv_t cd = ToUtf8();
    while (!bytes.empty()) {
        const std::size_t done = cd == kNoConverter ? 0 : Convert(cd, bytes, out);
        if (done == bytes.size()) break;
        // A byte that starts no character (or a converter this C library
        // lacks): ASCII is kept, anything else marked, one byte at a time.
        const unsigned char c = static_cast<unsigned char>(bytes[done]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += kReplacement;
            if (lossless) *lossless = false;
        }
        bytes.remove_prefix(done + 1);
    }
#else
    // Whole runs convert at once; a run that fails is taken a character
    // (one or two bytes) at a time.
    std::wstring wide;
    if (ToWide(936, bytes, wide) && FromWide(CP_UTF8, wide, out)) return out;
    out.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = static_cast<unsigned char>(bytes[i]) >= 0x80 && i + 1 < bytes.size() ? 2 : 1;
        if (ToWide(936, bytes.substr(i, len), wide) && FromWide(CP_UTF8, wide, out)) {
            i += len;
            continue;
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) out += bytes[i];
        else {
            out += kReplacement;
            if (lossless) *lossless = false;
        }
        ++i;
    }
#endif
    return out;
}

bool Utf8ToCp936(std::string_view utf8, std::string& out) {
    out.clear();
    if (IsAsciiText(utf8)) {
        out.assign(utf8);
        return true;
    }
#ifndef _WIN32
    const iconv_t cd = FromUtf8();
    return cd != kNoConverter && Convert(cd, utf8, out) == utf8.size();
#else
    std::wstring wide;
    return ToWide(CP_UTF8, utf8, wide) && FromWide(936, wide, out);
#endif
}
