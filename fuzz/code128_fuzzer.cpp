// libFuzzer entry: see CheckCode128 in entry_point_checks.h.
#include "fuzz/entry_point_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plenq::fuzz::CheckCode128(data, size);
    return 0;
}
