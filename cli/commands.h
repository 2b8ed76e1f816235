// Subcommands of the plenq-zorvik tool. Each takes the arguments after its own name and
// returns the process exit status: 0 success, 1 usage, 2 unreadable input, 3 conversion error.
#pragma once

#include <string>
#include <vector>

namespace plenq::cli {

using Args = std::vector<std::string>;

int RunHtml(const Args& args);
int RunText(const Args& args);
int RunCode128(const Args& args);
int RunIni(const Args& args);

}  // namespace plenq::cli
