#include "app/TextCodec.h"

#include <vector>

#include "interchange/TextCp936.h"
#include "records/Cp936Chars.h"

namespace {

// One shown character (one or two UTF-16 units) and the bytes it came from.
struct Unit {
    int textStart = 0;  // in the decoded text
    std::size_t byteStart = 0;
};

// Decodes character by character, so the decoded text can be mapped back
// onto the bytes. `units` gets one entry per character plus one at the end.
QString Decode(const std::string& bytes, std::vector<Unit>* units) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (units) units->push_back({static_cast<int>(out.size()), at});
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80) {
            out += QChar(static_cast<char16_t>(c));
            ++at;
            continue;
        }
        const std::size_t len = Cp936CharLength(bytes, at);
        bool lossless = true;
        const std::string utf8 = len > 1 ? Cp936ToUtf8(std::string_view(bytes).substr(at, len), &lossless)
                                         : std::string();
        if (len > 1 && lossless && !utf8.empty()) {
            out += QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            at += len;
        } else {
            // A byte that starts no character: shown, never converted.
            out += QChar(0xFFFD);
            ++at;
        }
    }
    if (units) units->push_back({static_cast<int>(out.size()), at});
    return out;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

QString DecodeCp936(const std::string& bytes) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return Decode(bytes, nullptr);
}

bool EncodeCp936(const QString& text, std::string& bytes) {
    const QByteArray utf8 = text.toUtf8();
    // U+FFFD is no code page 936 character, whatever a converter makes of it.
    if (text.contains(QChar(0xFFFD))) return false;
    return Utf8ToCp936(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), bytes);
}

bool EditedCp936(const std::string& oldBytes, const QString& edited, std::string& bytes,
                 std::string* inserted) {
    std::vector<Unit> units;
    const QString old = Decode(oldBytes, &units);
    const int oldLen = static_cast<int>(old.size()), newLen = static_cast<int>(edited.size());
    // The common start and end of the old and new text, in whole characters.
    int prefix = 0;
    while (prefix < oldLen && prefix < newLen && old[prefix] == edited[prefix]) ++prefix;
    int suffix = 0;
    while (suffix < oldLen - prefix && suffix < newLen - prefix &&
           old[oldLen - 1 - suffix] == edited[newLen - 1 - suffix])
        ++suffix;
    // Snap both to character boundaries of the old text (a surrogate pair
    // is one character).
    size_t first = 0;  // units kept at the start
    while (first + 1 < units.size() && units[first + 1].textStart <= prefix) ++first;
    size_t last = units.size() - 1;  // units from `last` on are kept at the end
    while (last > first && units[last - 1].textStart >= oldLen - suffix) --last;
    const int keptStart = units[first].textStart;
    const int keptEnd = units[last].textStart;
    const QString middle = edited.mid(keptStart, newLen - keptStart - (oldLen - keptEnd));
    std::string middleBytes;
    if (!EncodeCp936(middle, middleBytes)) return false;
    bytes = oldBytes.substr(0, units[first].byteStart) + middleBytes + oldBytes.substr(units[last].byteStart);
    if (inserted) *inserted = middleBytes;
    return true;
}
