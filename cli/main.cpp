// plenq-zorvik: command-line front end of the portable core.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"

#ifdef _WIN32
// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

#include "common/text_encoding.h"
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr const char* kUsage =
    "Usage: plenq-zorvik COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  html      RTF documents to HTML fragments (or pages), as RTF_TO_HTML\n"
    "  text      plain text of RTF documents, as RTF_TO_TXT\n"
    "  code128   Code 128 font text of a string, as code128\n"
    "  ini       read or write one INI setting, as LeseINI and SchreibeINI\n"
    "  help      help of a command ('plenq-zorvik help html')\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "html and text convert many files at once: 'plenq-zorvik html -r --out-dir OUT DIR'.\n"
    "'plenq-zorvik COMMAND --help' lists the options of COMMAND; 'man plenq-zorvik' has it all.\n";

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

using Command = int (*)(const plenq::cli::Args&);

Command FindCommand(const std::string& name) {
    if (name == "html") {
        return plenq::cli::RunHtml;
    }
    if (name == "text") {
        return plenq::cli::RunText;
    }
    if (name == "code128") {
        return plenq::cli::RunCode128;
    }
    if (name == "ini") {
        return plenq::cli::RunIni;
    }
    return nullptr;
}

int UnknownCommand(const std::string& name) {
    std::fprintf(stderr,
                 "plenq-zorvik: unknown command '%s'\n"
                 "Try 'plenq-zorvik --help' for the list of commands.\n",
                 name.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Large buffers (the HTML of the chunks of a document, made on worker threads and written
    // out and let go by the main one) go back to the system when let go. Otherwise the C
    // library raises this bound after the first and keeps what the threads let go, and a
    // document converted on every core holds much more than the few chunks in flight.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
    const plenq::cli::Args all = Utf8Arguments(argc, argv);
    if (all.size() < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& name = all[1];
    if (name == "--help" || name == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("%s\n", plenq::cli::VersionText().c_str());
        return 0;
    }
    if (name == "help") {
        if (all.size() == 2) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const Command command = FindCommand(all[2]);
        return command != nullptr ? command({"--help"}) : UnknownCommand(all[2]);
    }
    const Command command = FindCommand(name);
    if (command == nullptr) {
        return UnknownCommand(name);
    }
    return command(plenq::cli::Args(all.begin() + 2, all.end()));
}
