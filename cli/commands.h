// Subcommands of the plenq-zorvik tool. Each takes the words after its own name and returns
// the process exit status: 0 success, 1 usage, 2 unreadable input or unwritable output,
// 3 conversion error.
#pragma once

#include <string>
#include <vector>

#include "cli/messages.h"

namespace plenq::cli {

using Args = std::vector<std::string>;

int RunHtml(const Args& args);
int RunHtml5(const Args& args);
int RunText(const Args& args);
int RunDecompress(const Args& args);
int RunCompress(const Args& args);
int RunDeencapsulate(const Args& args);
int RunCode128(const Args& args);
int RunIni(const Args& args);

}  // namespace plenq::cli
