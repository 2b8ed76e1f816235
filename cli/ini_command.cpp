// plenq-zorvik ini read|write ...: one INI setting per call.
#include <cstdio>
#include <string>
#include <vector>

#include <plenq/settings.h>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/files.h"

namespace plenq::cli {

namespace {

// One form per line, each ending in a line break: Usage() relies on that to align them, and RunIni
// joins both lists into one.
constexpr const char* kReadForms =
    "plenq-zorvik ini read FILE SECTION KEY [DEFAULT]\n"
    "plenq-zorvik ini read --keys FILE SECTION [DEFAULT]\n"
    "plenq-zorvik ini read --sections FILE [DEFAULT]\n";

constexpr const char* kWriteForms =
    "plenq-zorvik ini write FILE SECTION KEY VALUE\n"
    "plenq-zorvik ini write --delete-key FILE SECTION KEY\n"
    "plenq-zorvik ini write --delete-section FILE SECTION\n";

// "Usage: " before the first of the lines, its width of blanks before the others.
std::string Usage(const std::string& forms) {
    // "Usage: " is seven characters wide, as is the run of blanks, so "a\nb\n" becomes "Usage: a\n
    // b\n" with both forms in the same column.
    std::string usage = "Usage: ";
    for (char c : forms) {
        usage.push_back(c);
        if (c == '\n') {
            usage += "       ";
        }
    }
    // The last line break was followed by blanks as well; they go, the line break stays.
    while (!usage.empty() && usage.back() == ' ') {
        usage.pop_back();
    }
    return usage;
}

constexpr const char* kReadNotes =
    "Prints the value of KEY in SECTION of FILE, or DEFAULT when there is none (empty when\n"
    "left out); --keys prints the first key name of SECTION and --sections the first section\n"
    "name instead. A value read is at most 1023 bytes, printed as UTF-8 on one line. A missing\n"
    "file reads as an empty one.\n"
    "\n";

constexpr const char* kWriteNotes =
    "Sets KEY in SECTION of FILE to VALUE, creating the file and the section as needed;\n"
    "--delete-key removes a key and --delete-section a whole section with its keys (in a\n"
    "missing file both create it empty). Only the lines concerned change: names are written\n"
    "without the spaces around them, values as given, a new key after the last key of its\n"
    "section, a new section at the end. The file is replaced in one step, so a write that\n"
    "fails leaves it as it was, and the reason is printed.\n"
    "\n";

// Shared by the help of both modes and by that of "ini" itself, so its wording has to hold for
// reading and writing alike.
constexpr const char* kFileNotes =
    "Arguments are UTF-8; texts are stored as Windows-1252 bytes (the ANSI code page on\n"
    "Windows), so other characters do not survive. Section and key names match without regard\n"
    "to case. On Windows a FILE without a folder is taken from the Windows folder, as the\n"
    "system's profile functions do; elsewhere from the current folder.\n"
    "The file is read as Windows' own profile functions read it: lines starting with ';' are\n"
    "comments; '[]' is a section and lines before the first header belong to none; a header\n"
    "name ends at the first ']', which may be missing. A file that begins with the UTF-16LE\n"
    "byte order mark is read and written as UTF-16LE, its texts passing through\n"
    "Windows-1252; any other file, UTF-8 with a byte order mark included, is Windows-1252\n"
    "bytes.\n"
    "A word beginning with '-' that is not an option follows '--'.\n"
    "\n";

constexpr const char* kReadStatus =
    "Exit status: 0 done; 1 usage error; 2 standard output not written.\n";
constexpr const char* kWriteStatus =
    "Exit status: 0 done; 1 usage error; 2 the file not written.\n";

// Takes all words as one list, because their meaning depends on the flags, and checks the count by
// hand. The result goes to standard output; the return value is the exit status.
int Read(const Args& args) {
    auto app = MakeCommand("ini read", "Reads one value, or a name, of an INI file.",
                           Usage(kReadForms), std::string(kReadNotes) + kFileNotes + kReadStatus);
    std::vector<std::string> words;
    bool keys = false;
    bool sections = false;
    app->add_option("ARGS", words, "FILE SECTION KEY [DEFAULT], fewer with the flags");
    auto* keysFlag = app->add_flag("--keys", keys, "print the first key name of SECTION");
    app->add_flag("--sections", sections, "print the first section name of FILE")
        ->excludes(keysFlag);
    // A value of 0 or more is an exit status and ends the command here; a negative one means that
    // it should go on.
    const int parsed = ParseArguments(*app, args);
    if (parsed >= 0) {
        return parsed;
    }
    // The null section or key asks for the list of names.
    const size_t named = sections ? 1 : keys ? 2 : 3;
    // `named` counts the words before DEFAULT. With --keys it is 2, so FILE SECTION and FILE
    // SECTION DEFAULT pass, while one word or four are refused.
    if (words.size() != named && words.size() != named + 1) {
        return UsageError("ini read", "expected " + std::to_string(named) + " or " +
                                          std::to_string(named + 1) + " arguments");
    }
    // The count was checked above, so these indexes exist. A section or key the flags leave out is
    // passed as null, which differs from an empty word: "" is a name like any other.
    const NullableUtf8 section = named >= 2 ? NullableUtf8(words[1]) : std::nullopt;
    const NullableUtf8 key = named >= 3 ? NullableUtf8(words[2]) : std::nullopt;
    // DEFAULT, when given, is the word right after the named ones: words[3] in the plain form,
    // words[1] with --sections. The view points into `words`, which outlives the call.
    const std::string_view defaultText =
        words.size() > named ? std::string_view(words[named]) : std::string_view();
    std::string out = ReadIniSetting(words[0], section, key, defaultText);
    out.push_back('\n');
    return PrintToStandardOutput({out});
}

// The three forms end in one call to TryWriteIniSetting, where a null key stands for removing the
// section and a null value for removing the key.
int Write(const Args& args) {
    auto app =
        MakeCommand("ini write", "Writes or removes one value, or a section, of an INI file.",
                    Usage(kWriteForms), std::string(kWriteNotes) + kFileNotes + kWriteStatus);
    std::vector<std::string> words;
    bool deleteKey = false;
    bool deleteSection = false;
    app->add_option("ARGS", words, "FILE SECTION KEY VALUE, fewer with the flags");
    // The two flags exclude each other, so at most one of them is set when the count is worked out
    // below.
    auto* keyFlag = app->add_flag("--delete-key", deleteKey, "remove KEY from SECTION");
    app->add_flag("--delete-section", deleteSection, "remove SECTION with all its keys")
        ->excludes(keyFlag);
    const int parsed = ParseArguments(*app, args);
    if (parsed >= 0) {
        return parsed;
    }
    // An exact count, unlike in Read, as no word is optional here: a forgotten VALUE is a usage
    // error and not taken as a removal.
    const size_t expected = deleteSection ? 2 : deleteKey ? 3 : 4;
    if (words.size() != expected) {
        return UsageError("ini write", "expected " + std::to_string(expected) + " arguments");
    }
    // With --delete-section there are just two words, so words[2] must not be touched; the
    // conditional evaluates it only in the other forms. The next line guards words[3] in the same
    // way.
    const NullableUtf8 key = deleteSection ? std::nullopt : NullableUtf8(words[2]);
    const NullableUtf8 value = deleteSection || deleteKey ? std::nullopt : NullableUtf8(words[3]);
    std::string reason;
    // An empty VALUE is still a value and is written as such. On failure the message names the
    // file and the reason, and the status is 2, apart from the 1 of usage errors.
    if (!TryWriteIniSetting(words[0], words[1], key, value, reason)) {
        return Fail(2, QuotedName(words[0]) + ": cannot write: " + reason);
    }
    return 0;
}

}  // namespace

// Looks at the first word alone and hands the remaining ones to Read or Write, which parse their
// own options. What is left after that ends in help or a usage error.
int RunIni(const Args& args) {
    if (!args.empty() && args[0] == "read") {
        return Read(Args(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args[0] == "write") {
        return Write(Args(args.begin() + 1, args.end()));
    }
    // Built only when neither mode matched; it serves the general help and the parsing of options
    // given in place of a mode.
    auto app =
        MakeCommand("ini", "Reads or writes one setting of an INI file.",
                    Usage(std::string(kReadForms) + kWriteForms),
                    "'plenq-zorvik ini read --help' and 'plenq-zorvik ini write --help' "
                    "say more.\n\n" +
                        std::string(kFileNotes) +
                        "Exit status: 0 done; 1 usage error; 2 output or file not written.\n");
    if (args.empty()) {
        return UsageError("ini", "expected read or write");
    }
    if (args[0] == "help") {
        std::fputs(app->help().c_str(), stdout);
        return 0;
    }
    // An empty word counts as an unknown mode too. Only a word starting with '-' goes on to the
    // option parser.
    if (args[0].empty() || args[0][0] != '-') {
        return UsageError("ini", "unknown mode '" + args[0] + "'; expected read or write");
    }
    const int parsed = ParseArguments(*app, args);
    // Options that parse without ending the command still leave no mode to run, hence the usage
    // error.
    return parsed >= 0 ? parsed : UsageError("ini", "expected read or write");
}

}  // namespace plenq::cli
