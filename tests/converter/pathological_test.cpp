// Inputs that punish quadratic string handling or 16-bit positions. They are checked for
// their output only; the benchmark script measures how their time grows with their size.
#include <string>

#include "conversion.h"

namespace plenq::test {
namespace {

constexpr size_t kMany = 100000;

TEST(Pathological, LongSingleLine) {
    const std::string html = Html(Repeat(R"(\b x\b0 y)", kMany));
    EXPECT_EQ(html.size(), kMany * 9);
    EXPECT_EQ(html, Repeat("<b>x</b>y", kMany));
}

TEST(Pathological, LineFeedOnlyDocumentIsOneLine) {
    const std::string html = Html(Repeat("x \\par\n", kMany));
    EXPECT_EQ(html, Repeat("x <br>\n", kMany - 1) + "x ");
}

TEST(Pathological, ManyHexadecimalEscapes) {
    EXPECT_EQ(Html(Repeat(R"(\'e9)", kMany)), Repeat("&eacute;", kMany));
    // A second "\super" finds the first, killed but not yet closed, and is not queued, so
    // every other sign is written plain.
    EXPECT_EQ(Html(Repeat(R"(\'99)", kMany / 10)), Repeat("<sup>TM</sup>TM", kMany / 20));
}

TEST(Pathological, ManyBreaksAfterTheLastText) {
    const std::string rtf = "{\\rtf1 x" + Repeat("\\par", kMany) + "}";
    EXPECT_EQ(Html(rtf), "x");
    EXPECT_EQ(Html(rtf, "+CR"), "x");
    EXPECT_EQ(Html(Repeat("\\par\r\n", kMany) + "x", "+CR"), Repeat("<br>\r\n", kMany) + "x");
}

TEST(Pathological, DeeplyNestedBraces) {
    EXPECT_EQ(Html(Repeat("{", kMany) + "x" + Repeat("}", kMany)), "x");
    EXPECT_EQ(Html("a{\\*" + Repeat("{", kMany) + "x" + Repeat("}", kMany) + "}b"), "ab");
    EXPECT_EQ(Html("a" + Repeat("{", kMany) + "b"), "ab");
    constexpr size_t kBold = 5000;
    EXPECT_EQ(Html(Repeat("{\\b ", kBold) + "x" + Repeat("}", kBold) + "y"),
              Repeat("<b>", kBold) + "x" + Repeat("</b>", kBold) + "y");
}

TEST(Pathological, LargeColourTable) {
    const std::string table = "{\\colortbl;" + Repeat("\\red1\\green2\\blue3;", kMany - 1) +
                              "\\red255\\green255\\blue254;}";
    EXPECT_EQ(Html(table + "\\cf100000 x\\cf1 y"),
              R"(<font color="#FFFFFE">x</font><font color="#010203">y</font>)");
}

TEST(Pathological, LongRunsOfSpacesAndPendingCodes) {
    EXPECT_EQ(Html("a\\par" + Repeat(" ", kMany + 1) + "\\b x"),
              "a" + Repeat("&nbsp;", kMany) + "<br><b>x</b>");
    EXPECT_EQ(Html(Repeat("\\b", kMany) + " x"),
              Repeat("<b>", kMany) + "x" + Repeat("</b>", kMany));
    EXPECT_EQ(Html("a{\\*" + Repeat("\\x ", kMany) + "}b"), "ab");
}

TEST(Pathological, LongDocumentWithHeaderGroupsAndBlankLines) {
    // Well over 32 KB, with blank lines after that mark and header groups cut out of it.
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\r\n" +
        Repeat("line\\par\r\n\r\n", 5000) +
        "{\\stylesheet{\\s0 Normal;}}\r\n\r\n{\\info{\\title T}}\r\n"
        "\\cf1 end}";
    ASSERT_GT(rtf.size(), 50000u);
    const std::string expected = Repeat("line<br>", 5000) + R"(<font color="#FF0000">end</font>)";
    EXPECT_EQ(Html(rtf), expected);
}

}  // namespace
}  // namespace plenq::test
