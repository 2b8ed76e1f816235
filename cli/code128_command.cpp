// Placeholder until the subsystem lands.
#include <cstdio>

#include "cli/commands.h"

namespace plenq::cli {

int RunCode128(const Args&) {
    std::fputs("plenq-zorvik: 'code128' is not available yet\n", stderr);
    return 1;
}

}  // namespace plenq::cli
