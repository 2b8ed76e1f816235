// libFuzzer entry: see CheckReadMessage in mail_checks.h.
#include "fuzz/mail_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plenq::fuzz::CheckReadMessage(data, size);
    return 0;
}
