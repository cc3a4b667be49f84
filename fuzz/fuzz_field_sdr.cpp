// libFuzzer target: the Sokkia SDR33/SDR2x reader (fuzz/field_fuzz.h).
#include "fuzz/field_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FieldFuzzOne("sdr", data, size);
}
