// Character boundaries in code page 936 text (read as GB18030, its
// superset): one byte for ASCII, two for a lead byte 0x81-0xFE followed by
// 0x40-0xFE (not 0x7F), four for the GB18030 form lead, digit, lead,
// digit. A byte that starts none of these stands alone. Structure only: no
// conversion, no tables.
#pragma once

#include <cstddef>
#include <string_view>

// The length (1, 2 or 4) of the character that starts at `at` (< size).
std::size_t Cp936CharLength(std::string_view text, std::size_t at);

// The longest start of `text` of at most `maxBytes` bytes that splits no
// character: a name cut to 8 bytes keeps 7 when the 8th byte would be the
// first half of a double-byte character.
std::size_t Cp936CutLength(std::string_view text, std::size_t maxBytes);
