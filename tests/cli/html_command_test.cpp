// The contract of "plenq-zorvik html", which other tools call: input bytes, options, output,
// error report and exit status.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/tool_run.h"
#include "converter/conversion.h"

namespace plenq::test {
namespace {

namespace fs = std::filesystem;

class HtmlCommand : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plenq-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string Quote(const std::string& s) { return ShellQuote(s); }

    // Runs "html" with the arguments (already quoted) and optional standard input.
    static ToolRun Tool(const std::string& arguments, const std::string* input = nullptr) {
        return RunTool("html " + arguments, input);
    }

    fs::path dir_;
};

TEST_F(HtmlCommand, ReadsFileStandardInputOrDash) {
    const std::string rtf = "{\\rtf1 caf\\'e9 \\b x}";
    const fs::path file = Write("doc.rtf", rtf);
    for (const ToolRun& run : {Tool(Quote(file.string())), Tool("", &rtf), Tool("-", &rtf)}) {
        EXPECT_EQ(run.status, 0) << run.err;
        // The tool ends the fragment with a line end; the library gives it without.
        EXPECT_EQ(run.out, "caf&eacute; <b>x</b>\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(HtmlCommand, DecodesWindows1252AndWritesUtf8) {
    const std::string rtf = "{\\rtf1 \xE9\x80\x81\x8D\x8F\x90\x9D\x9F}";
    const ToolRun run = Tool(Quote(Write("doc.rtf", rtf).string()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\xC3\xA9\xE2\x82\xAC\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC5\xB8\n");
}

TEST_F(HtmlCommand, PassesTheOptions) {
    const std::string rtf = "{\\rtf1 a<\\par b}";
    const fs::path file = Write("doc.rtf", rtf);
    EXPECT_EQ(Tool(Quote(file.string())).out, "a&lt;<br>b\n");
    // With +CR the final line end is CR LF, as the breaks are.
    EXPECT_EQ(Tool("--options " + Quote("+CR") + " " + Quote(file.string())).out,
              "a&lt;<br>\r\nb\r\n");
    EXPECT_EQ(Tool("--options " + Quote("+CR-ESC") + " -", &rtf).out, "a<<br>\r\nb\r\n");
}

TEST_F(HtmlCommand, LargeOutputMatchesTheLibrary) {
    // Several megabytes of output with multi-byte characters: nothing is lost or cut between
    // the pieces the tool writes.
    const std::string rtf = Cat(
        "{\\rtf1 ", Repeat("\\b caf\xE9\\b0  na\xEFve \\'9a\\u8364?\x80\\par\r\n", 200000), "}");
    const ToolRun run = Tool("", &rtf);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string expected = EncodeUtf8(ConvertRTF(DecodeWindows1252(rtf), u"")) + "\n";
    EXPECT_GT(expected.size(), 4000000u);
    ExpectLongText(run.out, expected);
}

TEST_F(HtmlCommand, ConversionErrorGoesToStandardError) {
    const std::string rtf = "{\\rtf1 x}";
    const ToolRun overflow = Tool("--options " + Quote("+F=40000") + " -", &rtf);
    EXPECT_EQ(overflow.status, 3);
    EXPECT_EQ(overflow.out, "");
    EXPECT_EQ(overflow.err, "plenq-zorvik: (standard input): error 6: Overflow\n");

    const std::string badColour = "{\\rtf1{\\colortbl;\\redx\\green0\\blue0;}x}";
    const fs::path bad = Write("bad.rtf", badColour);
    const ToolRun mismatch = Tool(Quote(bad.string()));
    EXPECT_EQ(mismatch.status, 3);
    EXPECT_EQ(mismatch.out, "");
    EXPECT_EQ(mismatch.err, "plenq-zorvik: " + bad.string() + ": error 13: Type mismatch\n");
}

TEST_F(HtmlCommand, UnreadableFile) {
    const ToolRun missing = Tool(Quote((dir_ / "missing.rtf").string()));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("missing.rtf"), std::string::npos) << missing.err;

    const ToolRun directory = Tool(Quote(dir_.string()));
    EXPECT_EQ(directory.status, 2);
    EXPECT_EQ(directory.out, "");
    EXPECT_FALSE(directory.err.empty());
}

}  // namespace
}  // namespace plenq::test
