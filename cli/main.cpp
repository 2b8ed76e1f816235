// plenq-zorvik: command-line front end of the portable core.
#include <cstdio>
#include <cstring>
#include <string>

#include <plenq/version.h>

#include "cli/commands.h"

#ifdef _WIN32
// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

#include "common/text_encoding.h"
#endif

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  plenq-zorvik html [--options STRING] [FILE]   RTF to HTML fragment (UTF-8)\n"
    "  plenq-zorvik text [FILE]                      plain text of RTF (UTF-8)\n"
    "  plenq-zorvik code128 [--codes] TEXT           Code 128 font text\n"
    "  plenq-zorvik ini read|write ...               INI settings (see 'ini --help')\n"
    "FILE absent or '-' reads standard input; input bytes are read as Windows-1252.\n";

// The arguments as UTF-8. On Windows the narrow argv is in the ANSI code page, so the
// command line is read as UTF-16 instead.
plenq::cli::Args Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    plenq::cli::Args args;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const std::u16string_view text(reinterpret_cast<const char16_t*>(wide[i]));
        args.push_back(plenq::EncodeUtf8(text));
    }
    LocalFree(wide);
    return args;
#else
    return plenq::cli::Args(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const plenq::cli::Args all = Utf8Arguments(argc, argv);
    if (all.size() < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string command = all[1];
    const plenq::cli::Args args(all.begin() + 2, all.end());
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
    if (command == "--version") {
        std::printf("plenq-zorvik %s\n", PLENQ_VERSION_STRING);
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fprintf(stderr, "plenq-zorvik: unknown command '%s'\n%s", command.c_str(), kUsage);
    return 1;
}
