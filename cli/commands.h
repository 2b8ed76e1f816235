// Subcommands of the plenq-zorvik tool. Each takes the words after its own name and returns
// the process exit status: 0 success, 1 usage, 2 unreadable input or unwritable output,
// 3 conversion error.
#pragma once

#include <string>
#include <vector>

namespace plenq::cli {

using Args = std::vector<std::string>;

int RunHtml(const Args& args);
int RunText(const Args& args);
int RunCode128(const Args& args);
int RunIni(const Args& args);

// Reports a usage error of `command` ("html", "ini read", ...) on standard error with a pointer
// to its help; returns the usage exit status.
int UsageError(const std::string& command, const std::string& message);

}  // namespace plenq::cli
