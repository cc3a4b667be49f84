// libFuzzer target: the Carlson RW5 reader (fuzz/field_fuzz.h).
#include "fuzz/field_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FieldFuzzOne("rw5", data, size);
}
