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
    "  html      convert RTF documents to HTML fragments (or whole pages)\n"
    "  html5     convert RTF documents to well-formed HTML5 fragments or pages\n"
    "  text      extract the plain text of RTF documents\n"
    "  decompress     decompress compressed RTF (LZFu, MELA; .msg bodies) to RTF\n"
    "  compress       compress RTF documents to compressed RTF (LZFu)\n"
    "  deencapsulate  the HTML or text that RTF (or a .msg body) encapsulates\n"
    "  code128   print the Code 128 barcode-font text of a string\n"
    "  ini       read or write one setting of an INI file\n"
    "  help      help of a command ('plenq-zorvik help html')\n"
    "\n"
    "Options:\n"
    "  -h, --help      print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "html, text and the mail commands convert many files at once:\n"
    "'plenq-zorvik html -r --out-dir OUT DIR'.\n"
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
    if (name == "html5") {
        return plenq::cli::RunHtml5;
    }
    if (name == "text") {
        return plenq::cli::RunText;
    }
    if (name == "decompress") {
        return plenq::cli::RunDecompress;
    }
    if (name == "compress") {
        return plenq::cli::RunCompress;
    }
    if (name == "deencapsulate") {
        return plenq::cli::RunDeencapsulate;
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
    return plenq::cli::UsageError("", "unknown command '" + name + "'");
}

int Run(const plenq::cli::Args& all) {
    if (all.size() < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& name = all[1];
    if (name == "--help" || name == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (name == "--version" || name == "-V") {
        std::fputs(plenq::cli::VersionText().c_str(), stdout);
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
    if (name.size() > 1 && name[0] == '-') {
        return plenq::cli::UsageError("", plenq::cli::UnknownOption(name));
    }
    const Command command = FindCommand(name);
    if (command == nullptr) {
        return UnknownCommand(name);
    }
    return command(plenq::cli::Args(all.begin() + 2, all.end()));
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
    // Whatever a command printed reaches standard output, or the run fails.
    return plenq::cli::FinishStandardOutput(Run(Utf8Arguments(argc, argv)));
}
