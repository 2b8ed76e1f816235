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
    ExpectLongText(html, Repeat("<b>x</b>y", kMany));
}

TEST(Pathological, LineFeedOnlyDocumentIsOneLine) {
    // The line feeds belong to the text runs; the last one is trimmed with the document.
    std::string expected = Repeat("<br>x\n", kMany);
    expected.pop_back();
    ExpectLongText(Html(Repeat("\\par x\n", kMany)), expected);
    // A line feed right after a control word becomes part of it, so the word is ignored.
    EXPECT_EQ(Html("a\\par\nb\\par\nc"), "a");
}

TEST(Pathological, ManyHexadecimalEscapes) {
    ExpectLongText(Html(Repeat(R"(\'e9)", kMany)), Repeat("&eacute;", kMany));
    // A second "\super" finds the first, killed but not yet closed, and is not queued, so
    // every other sign is written plain.
    ExpectLongText(Html(Repeat(R"(\'99)", kMany / 10)), Repeat("<sup>TM</sup>TM", kMany / 20));
}

TEST(Pathological, ManyBreaksAfterTheLastText) {
    const std::string rtf = Cat("{\\rtf1 x", Repeat("\\par", kMany), "}");
    EXPECT_EQ(Html(rtf), "x");
    EXPECT_EQ(Html(rtf, "+CR"), "x");
    ExpectLongText(Html(Repeat("\\par\r\n", kMany) + "x", "+CR"), Repeat("<br>\r\n", kMany) + "x");
}

TEST(Pathological, DeeplyNestedBraces) {
    EXPECT_EQ(Html(Repeat("{", kMany) + "x" + Repeat("}", kMany)), "x");
    EXPECT_EQ(Html(Cat("a{\\*", Repeat("{", kMany), "x", Repeat("}", kMany), "}b")), "ab");
    EXPECT_EQ(Html(Cat("a", Repeat("{", kMany), "b")), "ab");
    constexpr size_t kBold = 5000;
    ExpectLongText(Html(Repeat("{\\b ", kBold) + "x" + Repeat("}", kBold) + "y"),
                   Repeat("<b>", kBold) + "x" + Repeat("</b>", kBold) + "y");
}

TEST(Pathological, LargeColourTable) {
    const std::string table = Cat("{\\colortbl;", Repeat("\\red1\\green2\\blue3;", kMany - 1),
                                  "\\red255\\green255\\blue254;}");
    EXPECT_EQ(Html(table + "\\cf100000 x\\cf1 y"),
              R"(<font color="#FFFFFE">x</font><font color="#010203">y</font>)");
}

TEST(Pathological, LongRunsOfSpacesAndPendingCodes) {
    ExpectLongText(Html(Cat("a\\par", Repeat(" ", kMany + 1), "\\b x")),
                   Cat("a", Repeat("&nbsp;", kMany), "<br><b>x</b>"));
    ExpectLongText(Html(Repeat("\\b", kMany) + " x"),
                   Repeat("<b>", kMany) + "x" + Repeat("</b>", kMany));
    EXPECT_EQ(Html(Cat("a{\\*", Repeat("\\x ", kMany), "}b")), "ab");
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
    ExpectLongText(Html(rtf), expected);
}

}  // namespace
}  // namespace plenq::test
