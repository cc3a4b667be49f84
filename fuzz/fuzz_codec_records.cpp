// Received record payloads: the first byte picks the record type (0..6), the
// rest is the payload as the block reader hands it over, of any length.
#include "link/InstrumentCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const int type = data[0] % 7;
    const int unit = (data[0] / 7) % 3;
    std::vector<std::string> lines;
    switch (type) {
    case 0:
    case 2: {
        std::string line = type == 0 ? BinaryCoordToLine(payload, unit) : TextCoordToLine(payload, unit);
        // Feet texts of huge values can be long, but the line keeps its columns.
        if (line.size() != 54) std::abort();
        return 0;
    }
    case 1:
        lines = RenderBinaryObservation(payload);
        if (lines.size() != 7) std::abort();
        break;
    case 3: lines = RenderTextPoint(payload); break;
    case 4: lines = RenderDistanceObservation(payload); break;
    case 5: lines = RenderAngleObservation(payload); break;
    case 6: lines = RenderTextStation(payload); break;
    }
    if (type >= 3 && lines.size() != 2) std::abort();
    if (lines.empty() || lines[0] != std::string(60, '-')) std::abort();
    return 0;
}
