// Input and output helpers shared by the subcommands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenq::cli {

// Reads the whole file as bytes ("-" or empty: standard input). On failure prints
// "plenq-zorvik: cannot read FILE: REASON" to standard error and returns nothing.
std::optional<std::string> ReadInputBytes(const std::string& path);

// Writes bytes to standard output unchanged (binary on Windows). False when the write fails.
bool WriteOutputBytes(const std::string& bytes);

// Writes text as UTF-8 to standard output, a piece at a time. False when the write fails.
bool WriteOutputUtf8(std::u16string_view text);

// Prints "error N: DESCRIPTION" to standard error.
void PrintRunTimeError(int number, const char* description);

}  // namespace plenq::cli
