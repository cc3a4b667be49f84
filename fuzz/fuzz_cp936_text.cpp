// Code page 936 text as the window and the printout cut it: the character
// boundaries, the cut to 8 bytes, the print runs and the name comparison
// never crash and keep their promises on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "records/Cp936Chars.h"
#include "records/EditRules.h"
#include "records/PrintLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Characters tile the text: 1, 2 or 4 bytes each, never past its end.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t len = Cp936CharLength(text, at);
        if (len != 1 && len != 2 && len != 4) std::abort();
        if (at + len > text.size()) std::abort();
        at += len;
    }
    // The cut ends on a character boundary, within the limit, at most one
    // character short of it.
    for (std::size_t limit : {std::size_t(0), std::size_t(7), std::size_t(8)}) {
        const std::size_t cut = Cp936CutLength(text, limit);
        if (cut > limit || cut > text.size()) std::abort();
        if (Cp936CutLength(text.substr(0, cut), limit) != cut) std::abort();
        if (cut < text.size() && cut + Cp936CharLength(text, cut) <= limit) std::abort();
    }
    // The print runs give the line back, each at its byte column.
    std::string joined;
    for (const PrintRun& run : PrintRuns(text)) {
        if (run.column != static_cast<int>(joined.size()) || run.text.empty()) std::abort();
        joined += run.text;
    }
    if (joined != text) std::abort();
    if (!SameTextNoCase(text, text)) std::abort();
    return 0;
}
