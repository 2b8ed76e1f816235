// Placeholder until the subsystem lands.
#include <cstdio>

#include "cli/commands.h"

namespace plenq::cli {

int RunIni(const Args&) {
    std::fputs("plenq-zorvik: 'ini' is not available yet\n", stderr);
    return 1;
}

}  // namespace plenq::cli
