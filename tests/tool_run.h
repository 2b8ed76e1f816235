// Runs the built plenq-zorvik tool from a test.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace plenq::test {

struct ToolRun {
    int status;  // exit status, -1 when the tool did not exit normally
    std::string out;
};

// Runs the tool through the shell with `args`; standard error goes to standard output.
inline ToolRun RunTool(const std::string& args) {
    const std::string command = std::string("'") + PLENQ_CLI_PATH + "' " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, {}};
    }
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace plenq::test
