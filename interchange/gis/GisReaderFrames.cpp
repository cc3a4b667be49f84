/*
 * Packs and unpacks the reader's frames: Frame writes them, and FrameReader::Next takes them from
 * a growing buffer whose first used_ bytes were already handed out.
 */
#include "interchange/gis/GisReaderFrames.h"

#include <cstring>

namespace gisreader {

std::string Frame(char tag, const std::string& payload) {
    std::string out(1, tag);
    const auto n = static_cast<unsigned long>(payload.size());
    // A 300-byte payload gives the length bytes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    return out + payload;
}

bool FrameReader::Next(char& tag, std::string& payload) {
    // Five bytes is the header, tag plus length. Broken stays set for good.
    if (broken_ || buffer_.size() - used_ < 5) return false;
    const char t = buffer_[used_];
    // strchr also matches the string's terminating NUL, so '\0' is refused separately.
    if (std::strchr("PNLED", t) == nullptr || t == '\0') {
        broken_ = true;
        return false;
    }
    unsigned long n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(buffer_[used_ + 1 + i]);
    if (n > kMaxPayload) {
        broken_ = true;
        return false;
    }
    // The length is known but the payload has not all arrived, so this waits without marking
    // broken.
    if (buffer_.size() - used_ - 5 < n) return false;
    tag = t;
    payload.assign(buffer_, used_ + 5, n);
    used_ += 5 + n;
    // The bytes handed out go once they make up half the buffer.
    if (used_ > buffer_.size() / 2) {
        buffer_.erase(0, used_);
        used_ = 0;
    }
    return true;
}

} // namespace gisreader
