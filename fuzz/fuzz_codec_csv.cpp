// Comma-separated coordinate records (the text coordinate record, and any
// text handed to the parser).
#include "records/CoordCsv.h"
#include "records/CoordLine.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string line = ParseCoordCsv(text);
    if (line.size() != 54) std::abort();
    // Reading the line and composing it again changes nothing.
    if (MakeCoordLine(CoordLinePT(line), CoordLineCode(line), CoordLineN(line), CoordLineE(line),
                      CoordLineZ(line)) != line)
        std::abort();
    if (CoordLinePT(line).size() > 8 || CoordLineCode(line).size() > 8) std::abort();
    return 0;
}
