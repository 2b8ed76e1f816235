// Runs the built plenq-zorvik tool from a C++ test, as a user runs it from a shell: the one
// helper of the tool's tests written in C++ (the pytest files of this folder use conftest.py).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace plenq::test {

struct ToolRun {
    int status = -1;  // exit status, -1 when the tool did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// `text` as one word of the shell.
inline std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the tool through the shell with `args` (shell words, quoted as needed) and `input` on
// standard input (none: /dev/null).
inline ToolRun RunTool(const std::string& args, const std::string* input = nullptr) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "plenq-tool-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const fs::path dir = pattern;
    const auto slurp = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string in = "/dev/null";
    if (input != nullptr) {
        in = (dir / "in").string();
        std::ofstream(in, std::ios::binary) << *input;
    }
    const std::string command = ShellQuote(PLENQ_CLI_PATH) + " " + args + " <" + ShellQuote(in) +
                                " >" + ShellQuote((dir / "out").string()) + " 2>" +
                                ShellQuote((dir / "err").string());
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(dir / "out");
    run.err = slurp(dir / "err");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return run;
}

}  // namespace plenq::test
