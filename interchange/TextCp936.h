// The job's names (code page 936 bytes, of which ASCII is the common part)
// as UTF-8 for the formats whose readers expect UTF-8, and back. Plain C++:
// the C library's iconv on POSIX systems, the system's code page
// conversion on Windows.
#pragma once

#include <string>
#include <string_view>

// Code page 936 (read as GB18030, its superset) -> UTF-8. A byte that
// starts no valid character becomes U+FFFD and `lossless`, when given, is
// set to false (it is never set to true). ASCII passes unchanged, without
// a conversion.
std::string Cp936ToUtf8(std::string_view bytes, bool* lossless = nullptr);

// UTF-8 -> code page 936. False when the text is not UTF-8 or holds a
// character code page 936 has no bytes for (`out` is then unspecified).
bool Utf8ToCp936(std::string_view utf8, std::string& out);

// True when every byte is below 0x80.
bool IsAsciiText(std::string_view text);
