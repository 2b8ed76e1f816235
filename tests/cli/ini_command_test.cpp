// The ini command: reads, writes, deletions and lists, its usage errors, and every case of
// Windows' profile functions as the command gives them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/tool_run.h"
#include "common/text_encoding.h"
#include "settings/windows_behaviour.h"

namespace plenq::windows_ini {
namespace {

using test::RunTool;
using test::ToolRun;

TEST(IniCommand, ReadWriteDeleteAndList) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      (std::string("plenq-ini-cli-") + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Already quoted for the shell and followed by a space, so the steps can append their words
    // directly.
    const std::string file = std::string("'") + (dir / "a.ini").string() + "' ";
    struct Step {
        std::string args;
        std::string out;
    };
    // The steps depend on their order, as each works on the file the earlier ones left. "MAIN
    // color" finds "Main Color" because names match without regard to case. A list prints its
    // first name only: --sections gives "Main" although "Other" exists, and gives "Other" once
    // "Main" is deleted. The word "none" there is the default text, unused because a section
    // remains.
    const Step steps[] = {
        {std::string("write ") + file + "Main Color red", ""},
        {std::string("write ") + file + "Main Note 'caf\xC3\xA9 \xE2\x82\xAC'", ""},
        {std::string("write ") + file + "Other x 1", ""},
        {std::string("read ") + file + "MAIN color blue", "red\n"},
        {std::string("read ") + file + "Main Note", "caf\xC3\xA9 \xE2\x82\xAC\n"},
        {std::string("read ") + file + "Main Missing blue", "blue\n"},
        {std::string("read ") + file + "Main Missing", "\n"},
        {std::string("read --keys ") + file + "Other", "x\n"},
        {std::string("read --sections ") + file, "Main\n"},
        {std::string("write --delete-key ") + file + "Main Color", ""},
        {std::string("read ") + file + "Main Color gone", "gone\n"},
        {std::string("write --delete-section ") + file + "Main", ""},
        {std::string("read --sections ") + file + "none", "Other\n"},
    };
    for (const Step& step : steps) {
        const ToolRun run = RunTool(std::string("ini ") + step.args);
        EXPECT_EQ(run.status, 0) << step.args << "\n" << run.err;
        EXPECT_EQ(run.out, step.out) << step.args;
        EXPECT_EQ(run.err, "") << step.args;
    }
    // Read in binary mode so that the CR LF line ends are compared too; only the section no step
    // deleted may remain.
    std::ifstream in(dir / "a.ini", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "[Other]\r\nx=1\r\n");
    // Missing arguments, an unknown option and an unknown subcommand all count as wrong usage,
    // with status 1.
    for (const char* bad :
         {"", "read", "read ", "write --delete-key a.ini S", "read --bogus a S", "copy a b c"}) {
        EXPECT_EQ(RunTool(std::string("ini ") + bad).status, 1) << bad;
    }
    EXPECT_EQ(RunTool("ini --help").status, 0);
    std::filesystem::remove_all(dir);
}

// A text of the cases (ANSI bytes) as one word of the tool's command line, which is UTF-8.
std::string ShellQuoted(std::string_view ansi) {
    // The trailing space lets the callers join words by plain concatenation.
    return test::ShellQuote(EncodeUtf8(DecodeWindows1252(ansi))) + " ";
}

TEST_F(WindowsBehaviour, ThroughTheIniCommand) {
    // The path goes through the same conversion as the case texts, so it reaches the tool
    // unchanged only when it is ASCII.
    const std::string file = ShellQuoted(path_);
    for (const Case& c : kCases) {
        if (c.size != 1024) {
            continue;  // the tool reads with the buffer of LeseINI
        }
        // Comes before the tool runs, and CheckFile after it, so that each case is judged on its
        // own file.
        Start(c);
        // An absent text leaves its word out of the command line, while an empty one still passes
        // through ShellQuoted. The same holds for the section and the key.
        const std::string text = c.text.has_value() ? ShellQuoted(*c.text) : "";
        const std::string section = c.section.has_value() ? ShellQuoted(*c.section) : "";
        const std::string key = c.key.has_value() ? ShellQuoted(*c.key) : "";
        std::string args;
        // A command line has no null argument, so the calls with a null key, section or value
        // become options. `text` is the default for a read and the new value for a write.
        switch (c.op) {
            case Op::kRead:
                args = "read " + file + section + key + text;
                break;
            case Op::kReadKeys:
                args = "read --keys " + file + section + text;
                break;
            case Op::kReadSections:
                args = "read --sections " + file + text;
                break;
            case Op::kWrite:
                args = "write " + file + section + key + text;
                break;
            case Op::kDeleteKey:
                args = "write --delete-key " + file + section + key;
                break;
            case Op::kDeleteSection:
                args = "write --delete-section " + file + section;
                break;
        }
        const ToolRun run = RunTool("ini " + args);
        EXPECT_EQ(run.status, 0) << Shown(c) << "\n" << run.err;
        EXPECT_EQ(run.err, "") << Shown(c);
        // Only reads have output to compare; for writes and deletions the file checked below is
        // the result. Reads go through that check as well.
        if (IsRead(c.op)) {
            // The first name of a list, as UTF-8 on one line.
            const std::string first = c.expected.substr(0, c.expected.find('\0'));
            EXPECT_EQ(run.out, EncodeUtf8(DecodeWindows1252(first)) + "\n") << Shown(c);
        }
        CheckFile(c, "ini command, ");
    }
}

}  // namespace
}  // namespace plenq::windows_ini
