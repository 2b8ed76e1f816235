// libFuzzer entry: see CheckHtml5 in html5_checks.h.
#include "fuzz/html5_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plenq::fuzz::CheckHtml5(data, size);
    return 0;
}
