// libFuzzer entry: see CheckDeencapsulate in mail_checks.h.
#include "fuzz/mail_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plenq::fuzz::CheckDeencapsulate(data, size);
    return 0;
}
