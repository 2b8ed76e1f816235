// plenq-zorvik ini read|write ...: one INI setting per call, as LeseINI and SchreibeINI.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/input.h"
#include "common/text_encoding.h"
#include "settings/ini_settings.h"

namespace plenq::cli {
namespace {

constexpr const char* kIniUsage =
    "usage:\n"
    "  plenq-zorvik ini read FILE SECTION KEY [DEFAULT]   print the value (DEFAULT when missing)\n"
    "  plenq-zorvik ini read --keys FILE SECTION [DEFAULT]  print the first key name of SECTION\n"
    "  plenq-zorvik ini read --sections FILE [DEFAULT]      print the first section name\n"
    "  plenq-zorvik ini write FILE SECTION KEY VALUE      set KEY in SECTION (created as needed)\n"
    "  plenq-zorvik ini write --delete-key FILE SECTION KEY   remove KEY from SECTION\n"
    "  plenq-zorvik ini write --delete-section FILE SECTION   remove SECTION and its keys\n"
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
    "Exit status: 0 done, 1 usage.\n";

int Usage() {
    std::fputs(kIniUsage, stderr);
    return 1;
}

}  // namespace

int RunIni(const Args& args) {
    if (args.empty()) {
        return Usage();
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kIniUsage, stdout);
        return 0;
    }
    const std::string& mode = args[0];
    std::string flag;
    std::vector<std::u16string> rest;
    for (size_t i = 1; i < args.size(); ++i) {
        if (flag.empty() && rest.empty() && args[i].rfind("--", 0) == 0) {
            flag = args[i];
        } else {
            rest.push_back(DecodeUtf8(args[i]));
        }
    }
    if (mode == "read") {
        // The null section or key of the flags asks for the list of names.
        size_t named;
        if (flag.empty()) {
            named = 3;
        } else if (flag == "--keys") {
            named = 2;
        } else if (flag == "--sections") {
            named = 1;
        } else {
            return Usage();
        }
        if (rest.size() != named && rest.size() != named + 1) {
            return Usage();
        }
        const NullableText section = named >= 2 ? NullableText(rest[1]) : std::nullopt;
        const NullableText key = named >= 3 ? NullableText(rest[2]) : std::nullopt;
        const std::u16string defaultText = rest.size() > named ? rest[named] : u"";
        std::string out = EncodeUtf8(ReadIniSetting(rest[0], section, key, defaultText));
        out.push_back('\n');
        return WriteOutputBytes(out) ? 0 : 2;
    }
    if (mode == "write") {
        if (flag.empty() && rest.size() == 4) {
            WriteIniSetting(rest[0], rest[1], rest[2], rest[3]);
        } else if (flag == "--delete-key" && rest.size() == 3) {
            WriteIniSetting(rest[0], rest[1], rest[2], std::nullopt);
        } else if (flag == "--delete-section" && rest.size() == 2) {
            WriteIniSetting(rest[0], rest[1], std::nullopt, std::nullopt);
        } else {
            return Usage();
        }
        return 0;
    }
    return Usage();
}

}  // namespace plenq::cli
