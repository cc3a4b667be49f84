#include "interchange/gis/Cp936.h"

#include <cerrno>
#include <iconv.h>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

iconv_t Handle(void* p) { return static_cast<iconv_t>(p); }

// Runs `cd` over `in`, appending to `out`. On a sequence it cannot convert
// it stops and returns the position of that sequence; on success in.size().
std::size_t Convert(iconv_t cd, std::string_view in, std::string& out, int& err) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[256];
    err = 0;
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            err = errno;
            break;
        }
    }
    return in.size() - srcLeft;
}

} // namespace

Cp936Codec::Cp936Codec()
    : toUtf8_(iconv_open("UTF-8", "CP936")), fromUtf8_(iconv_open("CP936", "UTF-8")) {}

Cp936Codec::~Cp936Codec() {
    if (Handle(toUtf8_) != kNoConverter) iconv_close(Handle(toUtf8_));
    if (Handle(fromUtf8_) != kNoConverter) iconv_close(Handle(fromUtf8_));
}

std::string Cp936Codec::ToUtf8(std::string_view bytes, bool& lossless) {
    if (IsAscii(bytes)) return std::string(bytes);
    std::string out;
    if (Handle(toUtf8_) == kNoConverter) {
        // No converter in this C library: keep ASCII, mark the rest.
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80) out += c;
            else {
                out += "\xEF\xBF\xBD";
                lossless = false;
            }
        }
        return out;
    }
    while (!bytes.empty()) {
        int err = 0;
        std::size_t done = Convert(Handle(toUtf8_), bytes, out, err);
        if (done == bytes.size()) break;
        // An invalid or cut-off sequence: one replacement for its first
        // byte, then go on after it.
        out += "\xEF\xBF\xBD";
        lossless = false;
        bytes.remove_prefix(done + 1);
    }
    return out;
}

bool Cp936Codec::FromUtf8(std::string_view utf8, std::string& out) {
    out.clear();
    if (IsAscii(utf8)) {
        out.assign(utf8);
        return true;
    }
    if (Handle(fromUtf8_) == kNoConverter) return false;
    int err = 0;
    return Convert(Handle(fromUtf8_), utf8, out, err) == utf8.size() && err == 0;
}
