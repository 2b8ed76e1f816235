// Placeholder until the subsystem lands.
#include <cstdio>

#include "cli/commands.h"

namespace plenq::cli {

int RunText(const Args&) {
    std::fputs("plenq-zorvik: 'text' is not available yet\n", stderr);
    return 1;
}

}  // namespace plenq::cli
