// plenq-zorvik ini read|write ...: one INI setting per call, as LeseINI and SchreibeINI.
#include <cstdio>
#include <string>
#include <vector>

#include <plenq/settings.h>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/files.h"

namespace plenq::cli {

namespace {

// Reads or writes one INI setting per run. RunIni looks at the first word and hands the rest to
// Read or Write, which parse their flags, check the number of words and make a single call to
// ReadIniSetting or WriteIniSetting. The flags decide how many words are expected and which names
// are passed as null, and a null name is what turns a plain read into a listing or a plain write
// into a deletion. The help of the three commands is built from the same usage forms and notes.
constexpr const char* kReadForms =
    "plenq-zorvik ini read FILE SECTION KEY [DEFAULT]\n"
    "plenq-zorvik ini read --keys FILE SECTION [DEFAULT]\n"
    "plenq-zorvik ini read --sections FILE [DEFAULT]\n";

// Like the read forms, these lines end in a newline: Usage indents after it, and RunIni can join
// the two lists by plain concatenation.
constexpr const char* kWriteForms =
    "plenq-zorvik ini write FILE SECTION KEY VALUE\n"
    "plenq-zorvik ini write --delete-key FILE SECTION KEY\n"
    "plenq-zorvik ini write --delete-section FILE SECTION\n";

// "Usage: " before the first of the lines, its width of blanks before the others.
std::string Usage(const std::string& forms) {
    std::string usage = "Usage: ";
    for (char c : forms) {
        usage.push_back(c);
        if (c == '\n') {
            usage += "       ";
        }
    }
    // The last form also ends in a newline, so the loop leaves seven blanks after it. They are cut
    // here, or the text following the usage would start indented.
    while (!usage.empty() && usage.back() == ' ') {
        usage.pop_back();
    }
    return usage;
}

constexpr const char* kIniNotes =
    "read prints the value of KEY in SECTION, or DEFAULT when there is none; --keys prints\n"
    "the first key name of SECTION and --sections the first section name instead. write sets\n"
    "KEY in SECTION to VALUE, creating the file and the section as needed; --delete-key and\n"
    "--delete-section remove a key or a whole section.\n"
    "\n"
    "Arguments are UTF-8; values are stored as Windows-1252 bytes (the ANSI code page on\n"
    "Windows), so other characters do not survive. Section and key names match without regard\n"
    "to case. A value read is at most 1023 bytes, printed as UTF-8 on one line; DEFAULT is\n"
    "empty when left out. Write failures (for instance a missing folder) are not reported.\n"
    "On Windows a FILE without a folder is taken from the Windows folder, as the system's\n"
    "profile functions do; elsewhere from the current folder.\n"
    "Off Windows the file is handled as Windows' own profile functions handle it: only the lines\n"
    "concerned change; spaces around names are dropped, values are stored as given; lines\n"
    "starting with ';' are comments; '[]' is a section and lines before the first header\n"
    "belong to none; a header name ends at the first ']', which may be missing; a new key goes\n"
    "after the last key of its section; deleting in a missing file creates it empty.\n"
    "Encoding: a file that begins with the UTF-16LE byte order mark is read and written as\n"
    "UTF-16LE, its texts passing through Windows-1252; any other file, UTF-8 with a byte order\n"
    "mark included, is Windows-1252 bytes. A write replaces the file in one step and leaves\n"
    "it unchanged when it fails.\n"
    "A word beginning with '-' that is not an option follows '--'.\n"
    "\n"
    "Exit status: 0 done; 1 usage error.\n";

// Collects the words without naming them one by one, because their meaning shifts with the flags,
// and checks their number by hand after parsing. The value is printed with a newline added, so an
// empty value still gives an empty line.
int Read(const Args& args) {
    auto app = MakeCommand("ini read", "Reads one value of an INI file, as LeseINI does.",
                           Usage(kReadForms), kIniNotes);
    std::vector<std::string> words;
    bool keys = false;
    bool sections = false;
    app->add_option("ARGS", words, "FILE SECTION KEY [DEFAULT], fewer with the flags");
    // The two flags exclude each other, so the choice of the word count below does not have to
    // rank them.
    auto* keysFlag = app->add_flag("--keys", keys, "print the first key name of SECTION");
    app->add_flag("--sections", sections, "print the first section name of FILE")
        ->excludes(keysFlag);
    // A result of zero or more is an exit status to return at once; a negative one means that
    // parsing succeeded and the command should go on.
    const int parsed = ParseArguments(*app, args);
    if (parsed >= 0) {
        return parsed;
    }
    // The null section or key asks for the list of names.
    const size_t named = sections ? 1 : keys ? 2 : 3;
    // One word more than the named ones is the default. With --keys two are named, so "FILE
    // SECTION" and "FILE SECTION DEFAULT" pass, while one or four words are a usage error.
    if (words.size() != named && words.size() != named + 1) {
        return UsageError("ini read", "expected " + std::to_string(named) + " or " +
                                          std::to_string(named + 1) + " arguments");
    }
    // Null differs from empty here: a section given as "" is still passed on as a name, while a
    // section left out by --sections is passed as null.
    const NullableUtf8 section = named >= 2 ? NullableUtf8(words[1]) : std::nullopt;
    const NullableUtf8 key = named >= 3 ? NullableUtf8(words[2]) : std::nullopt;
    // The default sits right after the named words: words[3] in the plain form, words[1] with
    // --sections. The view points into words, which outlives the call below.
    const std::string_view defaultText =
        words.size() > named ? std::string_view(words[named]) : std::string_view();
    std::string out = ReadIniSetting(words[0], section, key, defaultText);
    out.push_back('\n');
    if (!WriteStandardOutput({out})) {
        std::fputs("plenq-zorvik: cannot write standard output\n", stderr);
        return 2;
    }
    return 0;
}

// Works like Read, but with a fixed number of words for each form, since there is no optional
// default.
int Write(const Args& args) {
    auto app = MakeCommand("ini write",
                           "Writes or removes one value of an INI file, as SchreibeINI "
                           "does.",
                           Usage(kWriteForms), kIniNotes);
    std::vector<std::string> words;
    bool deleteKey = false;
    bool deleteSection = false;
    app->add_option("ARGS", words, "FILE SECTION KEY VALUE, fewer with the flags");
    auto* keyFlag = app->add_flag("--delete-key", deleteKey, "remove KEY from SECTION");
    app->add_flag("--delete-section", deleteSection, "remove SECTION with all its keys")
        ->excludes(keyFlag);
    const int parsed = ParseArguments(*app, args);
    if (parsed >= 0) {
        return parsed;
    }
    // The file and section are needed in each form; the key joins them for --delete-key, and key
    // and value for a plain write.
    const size_t expected = deleteSection ? 2 : deleteKey ? 3 : 4;
    if (words.size() != expected) {
        return UsageError("ini write", "expected " + std::to_string(expected) + " arguments");
    }
    // The form is chosen by trailing nulls: a null key removes the section, a null value removes
    // the key. An empty VALUE is a real string and so takes the last branch, storing an empty
    // value rather than deleting.
    if (deleteSection) {
        WriteIniSetting(words[0], words[1], std::nullopt, std::nullopt);
    } else if (deleteKey) {
        WriteIniSetting(words[0], words[1], words[2], std::nullopt);
    } else {
        WriteIniSetting(words[0], words[1], words[2], words[3]);
    }
    return 0;
}

}  // namespace

// Checks for the two modes before any parser runs, so that the options after the mode reach the
// parser of that mode. The mode word itself is dropped from the arguments handed on.
int RunIni(const Args& args) {
    if (!args.empty() && args[0] == "read") {
        return Read(Args(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args[0] == "write") {
        return Write(Args(args.begin() + 1, args.end()));
    }
    auto app = MakeCommand("ini",
                           "Reads or writes one value of an INI file, as LeseINI and "
                           "SchreibeINI do.",
                           Usage(std::string(kReadForms) + kWriteForms), kIniNotes);
    if (args.empty()) {
        return UsageError("ini", "expected read or write");
    }
    if (args[0] == "help") {
        std::fputs(app->help().c_str(), stdout);
        return 0;
    }
    // The test for an empty word comes first, so that a mode given as "" is reported as unknown
    // like other words without a leading '-'.
    if (args[0].empty() || args[0][0] != '-') {
        return UsageError("ini", "unknown mode '" + args[0] + "'; expected read or write");
    }
    // Words with a leading '-', such as --help, are left to the parser. If it finds nothing to
    // stop for, there is still no mode, and that is a usage error.
    const int parsed = ParseArguments(*app, args);
    return parsed >= 0 ? parsed : UsageError("ini", "expected read or write");
}

}  // namespace plenq::cli
