// The scans of common/scan.h checked against plain loops at every level, as compiled by MinGW
// (vector code and stack alignment differ from the native build).
#include <cstdio>

#include "common/scan_cases.h"

int main() {
    using plenq::scan::Level;
    using plenq::scan::LevelAvailable;
    std::printf("levels: SSE2 %s, AVX2 %s\n", LevelAvailable(Level::kSse2) ? "yes" : "no",
                LevelAvailable(Level::kAvx2) ? "yes" : "no");
    size_t failed = 0;
    const size_t checks = plenq::scan::cases::CheckAllLevels([&](const std::string& what) {
        if (++failed <= 20) {
            std::printf("FAIL %s\n", what.c_str());
        }
    });
    std::printf("scan: %zu checks, %zu failed\n", checks, failed);
    return failed == 0 && checks > 0 ? 0 : 1;
}
