// De-encapsulation: each construct of encapsulated HTML and text, the mark that tells them,
// and the bodies of the mail corpus.
#include <gtest/gtest.h>

#include <plenq/mail.h>

#include "mail_files.h"

namespace plenq::test {
namespace {

// Runs hand-written RTF strings through the reader and compares the kind it reports and the UTF-8
// it returns with literals. Two of the tests are driven by tables, with a trace that names the
// failing row. This prefix holds the HTML mark, code page 1252 and three fonts: f0 without a
// charset, f1 with the Japanese one and f2 with the default one. It leaves the outer group open,
// so whoever uses it must append the closing brace. The other tests write headers of their own.
const std::string kHtml =
    "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
    "{\\f1\\fmodern\\fcharset128 MS Gothic;}{\\f2\\fnil\\fcharset1 Default;}}";

TEST(Deencapsulate, HtmlConstructs) {
    struct Case {
        const char* name;
        std::string body;  // after kHtml, without the closing brace
        std::string html;
    };
    // In "nested toggling" the closing brace restores the \htmlrtf state from before the group, so
    // "out" is dropped although \htmlrtf0 was seen inside. \bin counts raw bytes: \bin3 swallows
    // the brace pair and the backslash, leaving "z" as text. A negative count, or one too large
    // for 32 bits, skips nothing.
    const Case cases[] = {
        {"tags and text", "{\\*\\htmltag64 <p>}Hello {\\*\\htmltag72 </p>}", "<p>Hello </p>"},
        {"rtf only", "{\\*\\htmltag64 <p>}\\htmlrtf {\\b RTF only}\\htmlrtf0 Text", "<p>Text"},
        {"htmlrtf1", "\\htmlrtf1 no\\htmlrtf0 yes", "yes"},
        {"nested toggling", "\\htmlrtf {\\htmlrtf0 in\\htmlrtf more}out\\htmlrtf0 end", "inend"},
        {"paragraphs", "a\\par b\\tab c\\line d", "a\r\nb\tc\r\nd"},
        {"inside tags", "{\\*\\htmltag0 \\par }{\\*\\htmltag0 \\tab <br>}", "\r\n\t<br>"},
        {"raw line ends", "a\r\nb\nc", "abc"},
        {"hex in 1252", "caf\\'e9 \\'80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"font charset", "\\f1 \\'93\\'fa\\'96\\'7b\\f0 x",
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "x"},
        {"default charset", "\\f2 \\'e9", "\xC3\xA9"},
        {"lead without trail", "{\\f1 \\'93}x",
         "\xEF\xBF\xBD"
         "x"},
        {"unicode", "\\u8364?x",
         "\xE2\x82\xAC"
         "x"},
        {"unicode skip 2", "\\uc2\\u8364\\'80\\'80y",
         "\xE2\x82\xAC"
         "y"},
        {"unicode skip 0", "\\uc0\\u65 B", "AB"},
        {"unicode negative", "\\u-3913?", "\xEF\x82\xB7"},
        {"surrogates", "\\u-10179?\\u-8694?", "\xF0\x9F\x98\x8A"},
        {"lone surrogate", "\\u-10179?x",
         "\xEF\xBF\xBD"
         "x"},
        {"escapes", "\\{ \\} \\\\", "{ } \\"},
        {"symbols", "\\~\\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\endash\\bullet",
         "\xC2\xA0\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x94\xE2\x80\x93"
         "\xE2\x80\xA2"},
        {"skipped groups", "{\\*\\unknown no}{\\colortbl;\\red255;}{\\stylesheet{\\s0 no;}}x", "x"},
        {"field result", "{\\field{\\*\\fldinst{HYPERLINK \"u\"}}{\\fldrslt link}}", "link"},
        {"binary data", "a\\bin3 }{\\z", "az"},
        {"binary past the end", "a\\bin99 xyz", "a"},
        {"binary without space", "a\\bin2xyz", "az"},
        {"binary count negative", "a\\bin-2 xy", "axy"},
        {"binary count past 32 bits", "a\\bin99999999999 xy", "axy"},
        {"unknown words", "\\b\\i0\\fs20 x\\plain y", "xy"},
        {"unbalanced close", "x}}}y", "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The brace closes the group that kHtml opened. In "binary past the end" it is swallowed
        // as data, and in "unbalanced close" it is one more surplus brace.
        const Deencapsulated result = Deencapsulate(kHtml + c.body + "}");
        EXPECT_EQ(result.kind, Encapsulation::kHtml);
        EXPECT_EQ(result.content, c.html);
    }
}

// A font without \fcharset leaves the bytes to the document's \ansicpg, so the same reader must
// give Cyrillic for 1251 and Japanese for 932.
TEST(Deencapsulate, DocumentCodePages) {
    const Deencapsulated cyrillic = Deencapsulate(
        "{\\rtf1\\ansi\\ansicpg1251\\fromhtml1 {\\fonttbl{\\f0 Arial;}}\\f0 "
        "\\'cf\\'f0\\'e8}");
    EXPECT_EQ(cyrillic.content, "\xD0\x9F\xD1\x80\xD0\xB8");
    // Shift-JIS bytes of the document's code page, split over escapes and text.
    const Deencapsulated japanese =
        Deencapsulate("{\\rtf1\\ansi\\ansicpg932\\fromhtml1 \\'93\\'fa\\'96{}\\'7b}");
    // The empty group separates lead byte 96 from 7b, so the two no longer form a character: the
    // lead becomes U+FFFD and 7b stands alone as a brace. The pair 93 fa before it is unbroken and
    // decodes normally.
    EXPECT_EQ(japanese.content, "\xE6\x97\xA5\xEF\xBF\xBD{");
}

TEST(Deencapsulate, TextAndTheMark) {
    struct Case {
        const char* name;
        std::string rtf;
        Encapsulation kind;
        std::string content;
    };
    // The mark counts only within the first ten tokens, the opening brace and \rtf1 included: with
    // \a to \g between, \fromhtml1 is the tenth, and adding \h makes it the eleventh. Text ahead
    // of the mark ends the search too.
    const Case cases[] = {
        {"text",
         "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\fbidis \\deff0{\\fonttbl{\\f0 Arial;}}"
         "\\uc1\\pard\\f0 Line one\\par Line\\tab two\\par}",
         Encapsulation::kText, "Line one\r\nLine\ttwo\r\n"},
        {"text with rtf only", "{\\rtf1\\fromtext a{\\htmlrtf b}c}", Encapsulation::kText, "ac"},
        {"native", "{\\rtf1\\ansi hello}", Encapsulation::kNone, ""},
        {"fromhtml0", "{\\rtf1\\fromhtml0 x}", Encapsulation::kNone, ""},
        {"tenth token", "{\\rtf1\\a\\b\\c\\d\\e\\f\\g\\fromhtml1 x}", Encapsulation::kHtml, "x"},
        {"eleventh token", "{\\rtf1\\a\\b\\c\\d\\e\\f\\g\\h\\fromhtml1 x}", Encapsulation::kNone,
         ""},
        {"text first", "{\\rtf1 x\\fromhtml1 y}", Encapsulation::kNone, ""},
        {"not rtf", "<html>\\fromhtml1</html>", Encapsulation::kNone, ""},
        {"empty", "", Encapsulation::kNone, ""},
        {"cut short", "{\\rtf1\\fromhtml1 {\\*\\htmltag <p", Encapsulation::kHtml, "<p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quick check and the full conversion must agree on the kind; for kNone the content
        // stays empty.
        EXPECT_EQ(FindEncapsulation(c.rtf), c.kind);
        const Deencapsulated result = Deencapsulate(c.rtf);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.content, c.content);
    }
}

// Deeply nested groups and long runs: the work and the memory follow the input's size.
TEST(Deencapsulate, LargeInputs) {
    std::string deep = "{\\rtf1\\fromhtml1 ";
    // A reader that recursed once per group could exhaust the stack at this depth.
    deep += std::string(200000, '{') + "x" + std::string(200000, '}') + "}";
    EXPECT_EQ(Deencapsulate(deep).content, "x");
    std::string words = "{\\rtf1\\fromtext ";
    for (int i = 0; i < 100000; ++i) {
        words += "\\u1080?\\par ";
    }
    // Each round adds four bytes: U+0438 takes two in UTF-8, the question mark is skipped as its
    // fallback, and \par gives CR LF.
    EXPECT_EQ(Deencapsulate(words + "}").content.size(), 100000u * 4);
}

}  // namespace
}  // namespace plenq::test
