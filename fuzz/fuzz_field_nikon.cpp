// libFuzzer target: the Nikon RAW V2.00 reader (fuzz/field_fuzz.h).
#include "fuzz/field_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FieldFuzzOne("nikon", data, size);
}
