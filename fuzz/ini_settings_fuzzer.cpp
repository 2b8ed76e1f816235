// libFuzzer entry: see CheckIniSettings in entry_point_checks.h.
#include "fuzz/entry_point_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plenq::fuzz::CheckIniSettings(data, size);
    return 0;
}
