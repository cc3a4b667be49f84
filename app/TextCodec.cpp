#include "app/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// One converter for the run; only the GUI thread decodes.
iconv_t Converter() {
    static iconv_t cd = iconv_open("UTF-8", "GB18030");
    return cd;
}

}  // namespace

QString DecodeCp936(const std::string& bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    iconv_t cd = Converter();
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    std::vector<char> buf(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    static const char kReplacement[] = "\xEF\xBF\xBD";
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf.data(), static_cast<size_t>(o - buf.data()));
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or an incomplete sequence: show one replacement, skip a byte.
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}
