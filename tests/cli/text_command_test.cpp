// The text command: the plain text of a document as UTF-8, with the line ends asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/tool_run.h"

namespace plenq::test {
namespace {

TEST(TextCommand, PrintsTheTextAsUtf8) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "plenq-text-command-test.rtf";
    {
        std::ofstream out(file, std::ios::binary);
        out << "{\\rtf1\\ansi  caf\\'e9\\tab x\\par y\\par}";
    }
    const ToolRun run = RunTool("text --eol crlf '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "caf\xC3\xA9\tx\r\ny\r\n");
    EXPECT_EQ(run.err, "");
    std::filesystem::remove(file);

    EXPECT_EQ(RunTool("text /nonexistent/x.rtf").status, 2);
}

}  // namespace
}  // namespace plenq::test
