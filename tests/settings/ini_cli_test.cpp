/*
 * Drives the tool's ini command from end to end: a table of steps runs in order against one file,
 * in a folder named after the process id, and the exit status and output of each step are
 * compared. The steps build on one another, since reads expect what earlier writes and deletions
 * left. At the end the file's bytes are checked, and malformed command lines must exit with 1.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "tool_run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using plenq::test::RunTool;
using plenq::test::ToolRun;

TEST(IniCommand, ReadWriteDeleteAndList) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      (std::string("plenq-ini-cli-") + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = std::string("'") + (dir / "a.ini").string() + "' ";
    struct Step {
        std::string args;
        std::string out;
    };
    // Of a list only the first name is printed: while Main and Other both exist, --sections gives
    // just "Main". A missing key without a default prints an empty line.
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
        EXPECT_EQ(run.status, 0) << step.args << "\n" << run.out;
        EXPECT_EQ(run.out, step.out) << step.args;
    }
    // The bytes on disk show what the printed values cannot: the CR LF line ends, and that Main's
    // header went with its keys.
    std::ifstream in(dir / "a.ini", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "[Other]\r\nx=1\r\n");
    for (const char* bad :
         {"", "read", "read ", "write --delete-key a.ini S", "read --bogus a S", "copy a b c"}) {
        EXPECT_EQ(RunTool(std::string("ini ") + bad).status, 1) << bad;
    }
    EXPECT_EQ(RunTool("ini --help").status, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
