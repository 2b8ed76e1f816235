// Input and output helpers shared by the subcommands.
#pragma once

#include <optional>
#include <string>

namespace plenq::cli {

// Reads the whole file as bytes ("-" or empty: standard input). On failure prints
// "plenq-zorvik: cannot read FILE: REASON" to standard error and returns nothing.
std::optional<std::string> ReadInputBytes(const std::string& path);

// Writes bytes to standard output unchanged (binary on Windows). False when the write fails.
bool WriteOutputBytes(const std::string& bytes);

// Prints "error N: DESCRIPTION" to standard error.
void PrintRunTimeError(int number, const char* description);

}  // namespace plenq::cli
