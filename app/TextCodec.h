// Display decoding of the job's 8-bit text (code page 936). Used only to
// show text; the bytes themselves are never replaced by what is shown.
#pragma once

#include <QString>
#include <string>

// Decodes GBK/GB18030 bytes for display. Bytes that do not decode show as
// U+FFFD; plain ASCII passes through unchanged.
QString DecodeCp936(const std::string& bytes);
