// Command-line parsing of the subcommands, on CLI11, with the tool's help layout and messages.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/commands.h"

namespace plenq::cli {

// What --version prints: "plenq-zorvik 1.2.3", the copyright, the licence and the absence of
// warranty, each line ending with a line end.
std::string VersionText();

// An application for `command` ("html", "ini read", ...) with -h/--help and -V/--version. Its help
// shows `description`, then `usage` as the usage lines, the options and `footer`.
std::unique_ptr<CLI::App> MakeCommand(const std::string& command, const std::string& description,
                                      const std::string& usage, const std::string& footer);

// Parses `args` (the words after the command). Returns -1 when the command should run; else
// the exit status: 0 after printing help or the version, 1 after reporting a usage error in
// the tool's words (cli/messages.h).
int ParseArguments(CLI::App& app, const Args& args);

}  // namespace plenq::cli
