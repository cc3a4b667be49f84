// The job's text (code page 936 bytes) and UTF-8, the text of every GIS
// format, through the C library's iconv.
#pragma once

#include <string>
#include <string_view>

class Cp936Codec {
public:
    Cp936Codec();
    ~Cp936Codec();
    Cp936Codec(const Cp936Codec&) = delete;
    Cp936Codec& operator=(const Cp936Codec&) = delete;

    // Code page 936 bytes -> UTF-8. A byte that starts no valid character
    // becomes U+FFFD and `lossless` is set to false (it is never set to
    // true). ASCII passes unchanged.
    std::string ToUtf8(std::string_view bytes, bool& lossless);

    // UTF-8 -> code page 936 bytes. False when the text is not UTF-8 or
    // holds a character code page 936 has no bytes for.
    bool FromUtf8(std::string_view utf8, std::string& out);

private:
    void* toUtf8_;
    void* fromUtf8_;
};
