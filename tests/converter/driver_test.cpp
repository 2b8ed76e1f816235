// The conversion as a whole: options, document preparation, skipped groups, the final
// assembly, and the state between conversions.
#include <string>
#include <vector>

#include "conversion.h"

namespace plenq::test {
namespace {

constexpr char kRedTable[] = R"({\colortbl;\red255\green0\blue0;})";
constexpr char kArialTable[] = R"({\fonttbl{\f0 Arial;}})";

TEST(Driver, RoadOfOneRequest) {
    const std::string rtf = std::string(R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}})") + kRedTable +
                            R"(\pard\b Hello\b0  \cf1 world\par})";
    EXPECT_EQ(Html(rtf, "+CR"), R"(<b>Hello </b><font color="#FF0000">world</font>)");
}

TEST(Driver, EmptyAndBareDocuments) {
    ExpectConversions({
        {"", ""},
        {"", "", "+CR+F=3-FF"},
        {"{}", ""},
        {"Hello world", "Hello world"},
        {"line one\r\nline two", "line oneline two"},
        // Trailing CR LF and spaces are trimmed first, so the outer braces still go.
        {"{\\b x}\r\n  ", "<b>x</b>"},
        {"\r\n\r\n{\\b x}\r\n", "<b>x</b>"},
        // The trim is made once: spaces it leaves at the end keep the braces, and the spaces
        // inside them are text.
        {"{  abc}   \r\n", "  abc"},
        {"{ a}  \r\n", " a"},
        // A document that ends while formatting is open gets the closing tags.
        {R"(\b\i x)", "<b><i>x</i></b>"},
        // Breaks that no text follows leave no trace.
        {R"(x\par\par\par)", "x"},
        {R"(x\par\par\par)", "x", "+CR"},
        {R"(x\par y)", "x<br>\r\ny", "+CR"},
    });
}

TEST(Driver, OuterBracesNeedTheLastCharacter) {
    // A NUL after the final brace keeps both braces; the brace then ends the bold before it.
    EXPECT_EQ(Html(std::string("{\\b x}\0", 7)), std::string("<b>x</b>\0", 9));
    EXPECT_EQ(Html(std::string("{\\b x}\0y", 8)), std::string("<b>x</b>\0y", 10));
}

TEST(Driver, OptionMarkers) {
    const std::string faces = std::string(kArialTable) + R"(\f0 a\par b)";
    ExpectConversions({
        {faces, R"(<font face="Arial">a<br>b</font>)"},
        // Markers are found anywhere, without separators, case-sensitively.
        {faces, "a<br>\r\nb", "xx+CRyy-FFzz"},
        {faces, R"(<font face="Arial">a<br>b</font>)", "+cr-ff"},
        // A size equal to the default is left out of the font tag.
        {R"(\fs14 x)", "<font size=2>x</font>"},
        {R"(\fs14 x)", "x", "+F=2"},
        {R"(\fs14 x)", "<font size=2>x</font>", "+F="},
        {R"(\fs14 x)", "<font size=2>x</font>", "+F=x2"},
        {R"(\fs14 x)", "x", "+F=2+F=3"},
        {R"(\fs14 x)", "<font size=2>x</font>", "+F=3+F=2"},
        {R"(\fs14 x)", "x", "+F=02"},
        {R"(\fs14 x)", "<font size=2>x</font>", "+F=32767"},
    });
    ExpectErrors({
        {"x", 6, "+F=32768"},
        {"x", 6, "+F=99999999999"},
        {"x", 0, "+F=32767"},
    });
}

TEST(Driver, HeaderGroupsAreCutOut) {
    ExpectConversions({
        {R"({\rtf1\ansi{\stylesheet{\s0 Normal;}{\s1 Heading;}}{\info{\title T}{\author A}}\pard x})",
         "x"},
        {R"({\rtf1\ansi{\*\listtable{\list\listid1{\listlevel x}}}{\*\listoverridetable{\lo y}}\pard z})",
         "z"},
        // Only the first group of each kind is removed.
        {R"({\info{\title A}}{\info{\title B}}x)", "Bx"},
        // A table group on a line of its own leaves a single line break behind.
        {"{\\rtf1\r\n{\\colortbl;\\red255\\green0\\blue0;}\r\n\\cf1 a\r\nb}",
         R"(<font color="#FF0000">ab</font>)"},
        // An unclosed group runs to the end of the document.
        {R"(x{\info{\title T} y)", "x"},
        // Without an enclosing brace, everything before the keyword goes too.
        {R"(a\info b} c)", "c"},
        {R"(a \\colortbl; b)", ""},
        // Each search runs on the text the earlier cuts left: a font table inside the colour
        // table goes with it, and a style sheet inside the information group is cut first.
        {R"({\colortbl;\red255\green0\blue0;{\fonttbl{\f0 A;}}}\f0\cf1 x)",
         R"(<font color="#FF0000">x</font>)"},
        {R"({\fonttbl{\f0 A;}{\colortbl;\red255\green0\blue0;}}\f0\cf1 x)",
         R"(<font face="A" color="#FF0000">x</font>)"},
        {R"({\info{\stylesheet{\s0 a;}}}{\stylesheet{\s0 b;}}{\title q}x)", "b;qx"},
        {R"({\listtable{\listoverridetable x}}{\listoverridetable y}z)", "z"},
    });
}

TEST(Driver, SkippedGroups) {
    ExpectConversions({
        {R"(a{\*\bkmkstart x}b)", "ab"},
        {R"(a{\*\x{y}{{z}}}b)", "ab"},
        {R"(a{\pict\wmetafile8\picw10 0102ab}b)", "ab"},
        // Escaped braces inside a skipped group are not counted.
        {R"(a{\*\x \}y}b)", "ab"},
        {R"(a{\*\x \{y}b)", "ab"},
        // The closing brace of a skipped group never reaches the interpreter.
        {R"(\b a{\*\x}b)", "<b>ab</b>"},
        // Only the exact words start skipping.
        {"a{\\pict \r\n0102}b", "a0102b"},
        {"a{\\* \r\n\\x y}b", "ayb"},
        {R"(a{\pictx y}b)", "ayb"},
        // "\pntext " at a line end starts a list item but skips nothing.
        {"{\\pntext \r\n\\'b7\\tab}x", "<li>&middot;\tx</li>"},
        // A list-text group reaches the interpreter only as its brace and its first word.
        {R"({\pntext\f1\'b7\tab}a)", "<li>a</li>"},
        {R"(\b x{\pntext \bullet\tab}y)", "<b>x</b><li><b>y</b></li>"},
    });
}

TEST(Driver, ListTableMarker) {
    // "\list\" anywhere, even in text written with escaped backslashes, marks a list table:
    // "\pard" then keeps a queued list item.
    ExpectConversions({
        {R"(\bullet a\bullet\pard b\\lis\\)", R"(<li>a</li>b\lis\)"},
        {R"(\bullet a\bullet\pard b\\list\\)", R"(<li>a</li><li>b\list\</li>)"},
        {R"({\*\listtable{\list\listid1}}\bullet a\bullet\pard b)", "<li>a</li><li>b</li>"},
        // Even with a list table, "\pard" closes an open list item.
        {R"({\*\listtable{\list\listid1}}\bullet a\pard b)", "<li>a</li>b"},
    });
}

TEST(ConversionState, NothingCarriesOverToTheNextConversion) {
    const std::string colours = std::string(kRedTable) + R"(\cf1 x)";
    const std::string fonts = std::string(kArialTable) + R"(\f0 x)";
    EXPECT_EQ(Html(R"(\fs14 x)", "+F=2"), "x");
    EXPECT_EQ(Html(R"(\fs14 x)"), "<font size=2>x</font>");

    EXPECT_EQ(Html(colours), R"(<font color="#FF0000">x</font>)");
    EXPECT_EQ(Html(R"(\cf1 x)"), "x</font>");

    EXPECT_EQ(Html(fonts), R"(<font face="Arial">x</font>)");
    EXPECT_EQ(Html(R"(\f0 x)"), "x");

    EXPECT_EQ(Html(R"(a\pntxta)"), "a");
    EXPECT_EQ(Html("x"), "x");

    EXPECT_EQ(Html(R"(\uc0 a)"), "a");
    EXPECT_EQ(Html(R"(\u233?x)"), "&#233;x");

    EXPECT_EQ(Html(R"(\b\bullet a\par b)", "+CR"), "<li><b>a</b></li>\r\n<b>b</b>");
    EXPECT_EQ(Html("c"), "c");
}

TEST(ConversionState, FailedConversionLeavesNothingBehind) {
    // Fails in the middle of the body, with codes open and queued and breaks pending.
    EXPECT_EQ(
        ErrorOf(std::string(kRedTable) + R"(\pard\qc\b x\par\cf1\i y\par\ul\fs99999999999 z)"), 6);
    EXPECT_EQ(Html("w"), "w");
    EXPECT_EQ(ErrorOf(R"({\colortbl;\red1\greenx\blue0;}\b x)"), 13);
    EXPECT_EQ(Html(R"(\cf1 w)"), "w</font>");
    EXPECT_EQ(ErrorOf("x", "+F=40000"), 6);
    EXPECT_EQ(Html(R"(\fs14 w)"), "<font size=2>w</font>");
}

}  // namespace
}  // namespace plenq::test
