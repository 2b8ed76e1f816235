// libFuzzer entry: see CheckConvertRtfUtf16 in entry_point_checks.h.
#include "fuzz/entry_point_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plenq::fuzz::CheckConvertRtfUtf16(data, size);
    return 0;
}
