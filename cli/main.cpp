// plenq-zorvik: command-line front end of the portable core.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  plenq-zorvik html [--options STRING] [FILE]   RTF to HTML fragment (UTF-8)\n"
    "  plenq-zorvik text [FILE]                      plain text of RTF (UTF-8)\n"
    "  plenq-zorvik code128 [--codes] TEXT           Code 128 font text\n"
    "  plenq-zorvik ini read|write ...               INI settings (see 'ini --help')\n"
    "FILE absent or '-' reads standard input; input bytes are read as Windows-1252.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string command = argv[1];
    const plenq::cli::Args args(argv + 2, argv + argc);
    if (command == "html") {
        return plenq::cli::RunHtml(args);
    }
    if (command == "text") {
        return plenq::cli::RunText(args);
    }
    if (command == "code128") {
        return plenq::cli::RunCode128(args);
    }
    if (command == "ini") {
        return plenq::cli::RunIni(args);
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fprintf(stderr, "plenq-zorvik: unknown command '%s'\n%s", command.c_str(), kUsage);
    return 1;
}
