// Reconciliation of the formatting codes before each run of text, and the font tags.
#include <string>

#include "conversion.h"

namespace plenq::test {
namespace {

const std::string kRed = R"(<font color="#FF0000">)";
const std::string kGreen = R"(<font color="#00FF00">)";
constexpr char kTwoColours[] = R"({\colortbl;\red255\green0\blue0;\red0\green255\blue0;})";

TEST(Reconciliation, Nesting) {
    const std::string colours = kTwoColours;
    ExpectConversions({
        // Switching bold off inside italic closes both and reopens the italic.
        {R"(\b x\i y\b0 z)", "<b>x<i>y</i></b><i>z</i>"},
        {R"(\b\i x\i0\b0 y)", "<b><i>x</i></b>y"},
        // A killed code in the middle: what is inside it is closed and reopened.
        {R"(\b\i\ul x\i0 y)", "<b><i><u>x</u></i><u>y</u></b>"},
        // Switching off two codes around an inner one reopens it once per switch-off, unless the
        // second switch-off finds its own code already queued again.
        {R"(\i\b\ul x\b0\i0 y)", "<i><b><u>x</u></b></i><u><u>y</u></u>"},
        {R"(\b\i\ul x\b0\i0 y)", "<b><i><u>x</u></i></b><u>y</u>"},
        // A colour change closes the bold inside the font and reopens it inside the new one.
        {colours + R"(\cf1 a\b b\cf2 c)", kRed + "a<b>b</b></font>" + kGreen + "<b>c</b></font>"},
        // A font queued again by a switch-off takes the newer colour.
        {colours + R"(\b a\cf1 b\b0\cf2 c)", "<b>a" + kRed + "b</font></b>" + kGreen + "c</font>"},
        // Codes queued again before a new font open outside it.
        {colours + R"(\cf1\b a\i b\b0\cf2 c)",
         kRed + "<b>a<i>b</i></b></font><i>" + kGreen + "c</font></i>"},
        // The same font again: the open font is kept and the same tag opens once more.
        {colours + R"(\cf1 a\cf1 b)", kRed + "a" + kRed + "b</font></font>"},
        // A pending table holds back what lies outside it.
        {R"(\i\qc\b x)", "<b>x</b></td></tr></table></i>"},
        {R"(\i\qc\b x\i0 y)", "<b>x</b></td></tr></table></i><b>y</b></td></tr></table>"},
        // After a paragraph end the held-back table opens with what lies outside it.
        {R"(\i\qc\b x\par y)",
         R"(<b>x<br><i><table width=100%><tr><td align="center">y</b></td></tr></table></i>)"},
        // A brace ends the open codes and drops the pending ones.
        {R"(\b x{\i})", "<b>x</b>"},
        {R"(\b x{\i}y)", "<b>x</b>y"},
        // A brace drops pending codes except a pending list item and what follows it.
        {R"(a{\b}b)", "ab"},
        {R"(a{\b\bullet\i}b)", "a<li><i>b</i></li>"},
    });
}

TEST(Reconciliation, CodesInsideASwitchedOffCodeQueuedOncePerTag) {
    ExpectConversions({
        // Two italics inside the bold open again as one; a second switch-off adds one more.
        {R"(\b x\i\i y\b0 z)", "<b>x<i><i>y</i></i></b><i>z</i>"},
        {R"(\b x\i\i y\b0\b0 z)", "<b>x<i><i>y</i></i></b><i><i>z</i></i>"},
        // A switch-off of the inner code then takes its one queued copy away.
        {R"(\b\i\i x\b0\i0 y)", "<b><i><i>x</i></i></b>y"},
        {R"(\sub\super\'99x)", "<sub><sup><sup>TM</sup></sup></sub>x"},
        // List items without paragraph ends nest two deep, however many.
        {"{\\pntext x}A\n{\\pntext x}B\n{\\pntext x}C\n{\\pntext x}D",
         "<li>A</li><li><li>B</li></li><li><li>C</li></li><li><li>D</li></li>"},
    });
}

TEST(FontTags, AttributesAndDefaults) {
    const std::string tables = R"({\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;})";
    ExpectConversions({
        {tables + R"(\f0\cf1\fs28 x)", R"(<font face="Arial" color="#FF0000" size=4>x</font>)",
         "+F=3"},
        {tables + R"(\fs28\cf1\f0 x)", R"(<font face="Arial" color="#FF0000" size=4>x</font>)"},
        {tables + R"(\f0\cf1\fs21 x)", R"(<font face="Arial" color="#FF0000">x</font>)", "+F=3"},
        {tables + R"(\cf1\fs28 x)", R"(<font color="#FF0000" size=4>x</font>)"},
        {tables + R"(\cf1\fs28\f0 x)", R"(<font color="#FF0000" size=4>x</font>)", "-FF"},
        // Changing one attribute rebuilds the whole tag; clearing an unset one changes nothing.
        {tables + R"(\f0 a\fs28 b\cf0 c)",
         R"(<font face="Arial">a</font><font face="Arial" size=4>bc</font>)"},
    });
}

TEST(FontTags, FaceIsEscaped) {
    const std::string rtf = R"({\fonttbl{\f0 A&B<"C">;}}\f0 x)";
    EXPECT_EQ(Html(rtf), R"(<font face="A&amp;B&lt;&quot;C&quot;&gt;">x</font>)");
    EXPECT_EQ(Html(rtf, "-ESC"), R"(<font face="A&B<"C">">x</font>)");
    EXPECT_EQ(Html(R"({\fonttbl{\f0 &amp;;}}\f0 x)"), R"(<font face="&amp;amp">x</font>)");
}

}  // namespace
}  // namespace plenq::test
