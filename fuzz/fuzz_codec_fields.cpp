// Name, packed-decimal number and angle fields of any length and content.
#include "link/InstrumentCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = DecodeName(data, size);
    if (name.size() > size) std::abort();
    if (!name.empty() && name.back() == ' ') std::abort();

    // At most three characters a byte, the point and a leading zero.
    std::string number = DecodeNumber(data, size);
    if (number.size() > 3 * size + 2) std::abort();
    std::string angle = DecodeAngle(data, size);
    if (angle.size() > 3 * size + 2) std::abort();

    // The widths the records use, at each of the first 64 offsets (a
    // window further on is one the fuzzer can put at the front).
    for (std::size_t i = 0; i + 5 <= size && i < 64; ++i) {
        DecodeNumber(data + i, 3);
        DecodeNumber(data + i, 4);
        DecodeNumber(data + i, 5);
        DecodeAngle(data + i, 4);
    }
    return 0;
}
