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
        // A table that was merged but never opened is closed all the same.
        {R"(\qc a\pard b)", "a" + kEndTable + "b"},
        // A new alignment inside an open table nests a second table at the next paragraph.
        {R"(\pard\qc a\qr b\par c)", kCenter + "ab<br>" + kRight + "c" + kEndTable + kEndTable},
        // The font inside a closed table is closed with it and reopened after the break.
        {R"({\colortbl;\red255\green0\blue0;}\pard\qc\cf1 a\par\pard b)",
         kCenter + R"(<font color="#FF0000">a</font>)" + kEndTable +
             R"(<br><font color="#FF0000">b</font>)"},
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
        // The last queued item moves to the front; the one before it stays in place.
        {R"(\bullet\b\bullet x)", "<li><li><b>x</b></li></li>"},
        {R"(\pnlvlblt{\pntext\'b7}x)", "<li>x</li>"},
        // "\par" ends the item without a break.
        {R"(\bullet a\par b)", "<li>a</li>b"},
        {R"(\bullet a\par b)", "<li>a</li>\r\nb", "+CR"},
        // "\par" also drops a list item queued inside the open one.
        {R"(\bullet a\bullet\par b)", "<li>a</li>b"},
        // "\pard" ends it too.
        {R"(\bullet a\pard b)", "<li>a</li>b"},
        // The item opens outside the codes queued before it.
        {R"(a\par\b\bullet x)", "a<br><li><b>x</b></li>"},
        // A font reselected while a list item waits is closed and opened inside the item.
        {R"({\colortbl;\red255\green0\blue0;}\cf1 a{\pntext\'b7}b)",
         R"(<font color="#FF0000">a</font><li><font color="#FF0000">b</font></li>)"},
        // The item survives a closing brace and "\plain".
        {R"(\bullet{\b a}b\plain c)", "<li><b>a</b>bc</li>"},
    });
}

}  // namespace
}  // namespace plenq::test
