// libFuzzer target: the Leica GSI-8/GSI-16 reader (fuzz/field_fuzz.h).
#include "fuzz/field_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FieldFuzzOne("gsi", data, size);
}
