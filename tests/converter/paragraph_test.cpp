// Paragraph ends, alignment tables, list items and tabs.
#include <string>

#include "conversion.h"

namespace plenq::test {
namespace {

const std::string kCenter = R"(<table width=100%><tr><td align="center">)";
const std::string kRight = R"(<table width=100%><tr><td align="right">)";
const std::string kEndTable = "</td></tr></table>";

TEST(ParagraphWords, Breaks) {
    ExpectConversions({
        {R"(a\par\par b)", "a<br><br>b"},
        {R"(a\par\par b)", "a<br>\r\n<br>\r\nb", "+CR"},
        {R"(\par\par a)", "<br><br>a"},
        {R"(\b a\par b)", "<b>a<br>b</b>"},
        {R"(a\tab\tab b)", "a\t\tb"},
        {R"(\tab a)", "\ta"},
    });
}

TEST(ParagraphWords, Alignment) {
    ExpectConversions({
        {R"(\pard\qc a\par b\par\pard c)", kCenter + "a<br>b" + kEndTable + "<br>c"},
        {R"(\pard\qr a\par\pard\qc b)",
         kRight + "a" + kEndTable + "<br>" + kCenter + "b" + kEndTable},
        {R"(\pard\qc\qr x)", kRight + "x" + kEndTable},
        {R"(\pard\qc\plain\qr x)", kRight + "x" + kEndTable},
        // Left alignment and justification are ignored.
        {R"(\pard\qc a\ql b)", kCenter + "ab" + kEndTable},
        {R"(\pard\qj a)", "a"},
        // A table queued inside a paragraph waits for the next paragraph's text.
        {R"(\qc a)", "a" + kEndTable},
        {R"(\qc a\par b)", "a<br>" + kCenter + "b" + kEndTable},
        // Formatting around a centred paragraph.
        {R"(\pard\qc\b a\b0 b\par\pard c)", kCenter + "<b>a</b>b" + kEndTable + "<br>c"},
        // The table opens inside the bold already open, and closes inside it at the end.
        {R"(\b a\par\qc b)", "<b>a<br>" + kCenter + "b" + kEndTable + "</b>"},
    });
}

TEST(ParagraphWords, ListItems) {
    ExpectConversions({
        {R"(\b x{\pntext \bullet\tab}y)", "<b>x</b><li><b>y</b></li>"},
        {R"(\pard{\pntext \bullet\tab}a\par{\pntext \bullet\tab}b\par\pard c)",
         "<li>a</li>\r\n<li>b</li>\r\nc", "+CR"},
        {R"(\pard{\pntext \bullet\tab}a\par{\pntext \bullet\tab}b\par\pard c)",
         "<li>a</li><li>b</li>c"},
        {R"(\bullet\bullet x)", "<li><li>x</li></li>"},
        {R"(\pnlvlblt\pnlvlblt x)", "<li>x</li>"},
        {R"(\pnlvlblt{\pntext\'b7}x)", "<li>x</li>"},
        // "\par" ends the item without a break.
        {R"(\bullet a\par b)", "<li>a</li>b"},
        {R"(\bullet a\par b)", "<li>a</li>\r\nb", "+CR"},
        // "\pard" ends it too.
        {R"(\bullet a\pard b)", "<li>a</li>b"},
        // The item opens outside the codes queued before it.
        {R"(a\par\b\bullet x)", "a<br><li><b>x</b></li>"},
        // The item survives a closing brace and "\plain".
        {R"(\bullet{\b a}b\plain c)", "<li><b>a</b>bc</li>"},
    });
}

}  // namespace
}  // namespace plenq::test
