/*
 * Finds character boundaries in code page 936 text from byte values alone. Cp936CutLength walks
 * the text one character at a time with Cp936CharLength and stops before the character that would
 * pass the limit.
 */
#include "records/Cp936Chars.h"

namespace {
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }
bool IsDigit(unsigned char c) { return c >= 0x30 && c <= 0x39; }
}  // namespace

std::size_t Cp936CharLength(std::string_view text, std::size_t at) {
    const std::size_t left = text.size() - at;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    // A lead byte at the very end of the text has no partner and counts as one byte.
    if (left < 2 || !IsLead(byte(0))) return 1;
    if (IsTrail(byte(1))) return 2;
    // Digits 0x30-0x39 lie below the trail range, so the four-byte form is only tried when the
    // two-byte one fails.
    if (left >= 4 && IsDigit(byte(1)) && IsLead(byte(2)) && IsDigit(byte(3))) return 4;
    return 1;
}

std::size_t Cp936CutLength(std::string_view text, std::size_t maxBytes) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = at + Cp936CharLength(text, at);
        // "ABCDEFG" followed by a two-byte character and a cut at 8: at reaches 7, next would be
        // 9, so 7 is returned.
        if (next > maxBytes) break;
        at = next;
    }
    return at;
}
