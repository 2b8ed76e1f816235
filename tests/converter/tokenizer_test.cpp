// How documents are taken apart into lines and words, seen through the HTML they give.
#include "conversion.h"

namespace plenq::test {
namespace {

TEST(Tokenizer, WordBoundaries) {
    ExpectConversions({
        // The one space that ends a control word is consumed; a second one is text.
        {R"(\b x)", "<b>x</b>"},
        {R"(\b  x)", "<b> x</b>"},
        {R"(\b\i x)", "<b><i>x</i></b>"},
        // The number stays in the control word.
        {R"(\fs28 x)", "<font size=4>x</font>"},
        // No space is consumed after an escape.
        {R"(caf\'e9 noir)", "caf&eacute; noir"},
        {R"(\'e9abc)", "&eacute;abc"},
        {R"(a b\par c)", "a b<br>c"},
        {R"({\b x}})", "<b>x</b>"},
        // A control symbol is the backslash and one character; the letters behind it are
        // text. A control word ends with its letters and number, and text glued to it is text.
        {R"(x\|abc y)", "xabc y"},
        {R"(a\| b\:c\| d)", "abcd"},
        {R"(\b bold\b0, \i italic\i0. end)", "<b>bold</b>, <i>italic</i>. end"},
        {R"({\rtf1foobar})", "foobar"},
        {R"(\cf0\highlight0Normal Line)", "Normal Line"},
        {R"(\fs24.5x y)", "<font size=3>x y</font>"},
        {R"(\li-360x)", "x"},
        // A text word that has a brace just behind it.
        {R"(a{b}c)", "abc"},
    });
}

// Control words are measured in blocks where the line has room: letters, sign, digits and a
// fraction end where they do whatever the length of each and of the line behind them.
TEST(Tokenizer, ControlWordsOfEveryLength) {
    for (size_t letters = 1; letters <= 20; ++letters) {
        for (size_t digits = 0; digits <= 20; ++digits) {
            for (size_t after = 0; after <= 20; after += 4) {
                const std::string word =
                    "\\" + std::string(letters, 'q') + std::string(digits, '5');
                const std::string text = ", y" + std::string(after, 'z');
                ExpectConversions({
                    {Cat("a", word, text), Cat("a", text)},
                    {Cat("a", word, "-1.5", text), Cat("a", digits == 0 ? "" : "-1.5", text)},
                    {Cat("a", word, ".5", text), Cat("a", digits == 0 ? ".5" : "", text)},
                    {Cat("a", word, " ", text), Cat("a", text)},
                });
            }
        }
        const std::string size = "\\fs" + std::string(letters, '0') + "28";
        ExpectConversions({{Cat("a", size, "x y"), "a<font size=4>x y</font>"}});
    }
}

TEST(Tokenizer, LineEnds) {
    ExpectConversions({
        // CR LF, a lone CR and a lone LF each end a line; lines add nothing to the output.
        {"a\r\nb", "ab"},
        {"a\nb", "ab"},
        {"a\rb", "ab"},
        // The spaces at the start of a line stand between the words around the line end,
        // unless no text follows them.
        {"a\r\n  b", "a  b"},
        {"a\n  b", "a  b"},
        {"  a", "a"},
        {"a\r\n  \\b b", "a<b>b</b>"},
        {"a\n  {b}", "ab"},
        {"a  \r\nb", "a  b"},
        {"a  \rb", "a  b"},
        {"a\r\n   \r\nb", "ab"},
        {"a\n   \rb", "ab"},
        {"a\r\n\r\n\r\n", "a"},
        {"a\n\n\n", "a"},
        {"a\r\n\r\r\n\nb", "ab"},
        {"a\n\r\rb", "ab"},
        // A CR LF pair that a header group cuts in two is one line end.
        {"{\\rtf1 a\\b\r{\\info x}\nb}", "a<b>b</b>"},
        {"{\\rtf1 a\r{\\stylesheet x}\n  b}", "a  b"},
        // A line end ends the control word before it, in documents of any line ends.
        {"{\\rtf1 \\par\nLAD x}", "<br>LAD x"},
        {"a\r\\par\rb", "a<br>b"},
        {"\\b a\n\\b0 b\r\\i c\r\n\\i0 d", "<b>a</b>b<i>c</i>d"},
        {"\\b\n\\i x", "<b><i>x</i></b>"},
        // Inside a text run, a number or an escape, the line end splits it in two.
        {"ab\ncd", "abcd"},
        {"ab\rcd", "abcd"},
        {"\\fs2\n8 x", "<font size=1>8 x</font>"},
        {"\\fs2\r\\fs28 x", "<font size=4>x</font>"},
        {"caf\\'e\n9 x", "caf9 x"},
        {"caf\\'e9\rx", "caf&eacute;x"},
        // A control word with exactly one space before the line end keeps it and still acts.
        {"\\b \r\nx", "<b>x</b>"},
        {"\\b \nx", "<b>x</b>"},
        // With two spaces, the second one is a blank word at the start of the document.
        {"\\b  \r\nx", "&nbsp;<b>x</b>"},
        {"\\b  \rx", "&nbsp;<b>x</b>"},
        // A backslash before a line end is a paragraph mark, with any line end; at the end of
        // the document, and after an escaped backslash or a cut escape, it is none.
        {"ab\\\r\nc", "ab<br>c"},
        {"ab\\\nc", "ab<br>c"},
        {"ab\\\rc", "ab<br>c"},
        {"\\b\\\r\nx", "<br><b>x</b>"},
        {"a\r\n\\\r\nb", "a<br>b"},
        {"a\\\n\\\nb", "a<br><br>b"},
        {"ab\\", "ab\\"},
        {"ab\\\\\r\nc", "ab\\c"},
        {"ab\\\\\\\nc", "ab\\<br>c"},
        {"a\\'e\\\nb", "ab"},
        {"{\\rtf1 a\\bin2 \\\r\nb}", "ab"},
        // An escape cut short by the line end.
        {"a\\'e\r\nb", "ab"},
        {"a\\'e\rb", "ab"},
        {"a\\'", "a"},
        // Braces at the very end of a line are split off the word before them.
        {"\\b a{\\i}\r\nb", "<b>a</b>b"},
        {"\\b a{x}}\nb", "<b>ax</b>b"},
        // Text put back in front of the line ends with the line like any other.
        {"a\\'99\r\nb", "a<sup>TM</sup>b"},
        {"a\\tab\nb", "a\tb"},
        // The last line loses its trailing spaces.
        {"a\\b  ", "a"},
        {"a\\b  \n", "a"},
    });
}

TEST(Tokenizer, SpaceAfterTheTextOfAReplyWord) {
    ExpectConversions({
        // A control word ends at its name and number; only a space right there is its
        // delimiter. After the fallback of "\uN" or the text behind "\~", "\_" and "\-" the
        // space is text.
        {R"(caf\u233? bar)", "caf&#233; bar"},
        {R"(caf\u233 ?bar)", "caf&#233;bar"},
        {R"(caf\u233?bar baz)", "caf&#233;bar baz"},
        {R"(\u-10179?\u-8704? x)", "&#128512; x"},
        {R"(a\~b c)", "a&nbsp;b c"},
        {R"(a\_b c)", "a&#8209;b c"},
        {R"(a\-b c)", "ab c"},
        {R"(a\~ b)", "a&nbsp;b"},
        // With \ucN 0, 1 and 2.
        {R"(\uc0\u233? bar)", "&#233;? bar"},
        {R"(\uc0\u233 bar)", "&#233;bar"},
        {R"(\uc1\u233? bar)", "&#233; bar"},
        {R"(\uc2\u233?? bar)", "&#233; bar"},
        {R"(\uc2\u233? bar)", "&#233;bar"},
        // The space the line end leaves on the word is the text's too.
        {"caf\\u233? \r\nbar", "caf&#233; bar"},
        {"caf\\u233?\r\nbar", "caf&#233;bar"},
        {"a\\~b \nc", "a&nbsp;b c"},
        {"caf\\u233 \r\nbar", "caf&#233;ar"},
        // An escape takes no space: the text after it keeps its own.
        {R"(caf\'e9s bar)", "caf&eacute;s bar"},
        {R"(caf\'e9 bar)", "caf&eacute; bar"},
        // Other control words keep their delimiter as before.
        {R"(\b x)", "<b>x</b>"},
        {R"(\uc1 x)", "x"},
    });
}

TEST(Tokenizer, IgnorableGroups) {
    ExpectConversions({
        // "\*" right after a group's "{" makes the group ignorable, also over a line end.
        {R"({\rtf1 a{\*\cs7 b} c})", "a c"},
        {"{\\rtf1 a{\r\n\\*\\x b}c}", "ac"},
        {R"({\rtf1 a{\*\x{\y b}}c})", "ac"},
        // Anywhere else it marks nothing, and the text of the group shows.
        {R"({\rtf1 a{\b0\*\cs7 b} c})", "ab c"},
        {R"({\rtf1 a{\b\*\cs7 b}c})", "a<b>b</b>c"},
        {R"({\rtf1 a\*\x b})", "ab"},
    });
}

constexpr char kNulData[] = "{\\rtf1 a\\bin4 \0\0\0\0b}";

TEST(Tokenizer, BinaryData) {
    ExpectConversions({
        // The data after "\binN" and its space is never read as RTF: braces, backslashes,
        // line ends and NUL in it are data.
        {"{\\rtf1 before {\\pict\\bin4 }}}\\} after}", "before  after"},
        {"{\\rtf1 a\\bin3 {\\}b}", "ab"},
        {"{\\rtf1 a\\bin4 \r\n\\{b}", "ab"},
        {"{\\rtf1 a\\bin5 x\r\n\\}b c}", "ab c"},
        {std::string_view(kNulData, sizeof kNulData - 1), "ab"},
        {"{\\rtf1 a\\bin3 \\\\\\b}", "ab"},
        // Without the space the data starts right after the number.
        {"{\\rtf1 a\\bin2xyz}", "az"},
        // The space after the line end is the data's first unit.
        {"{\\rtf1 a\\bin1 \r\nb}", "ab"},
        {"{\\rtf1 a\\bin2 \r\nb}", "ab"},
        {"{\\rtf1 a\\bin3 \r\n b}", "ab"},
        {"{\\rtf1 a\\bin3 \r\n  b}", "a b"},
        // Over several lines, ending inside one: the rest of that line is read on.
        {"{\\rtf1 a\\bin7 1\r\n2\n3\rxy\\b z}", "axy<b>z</b>"},
        {"{\\rtf1 a\\bin9 1\r\n2\n3\rxy\\b z}", "a<b>z</b>"},
        {"{\\rtf1 a\\bin5 1\r\n2\n\\b x\\b0 y}", "a<b>x</b>y"},
        // In skipped groups the data goes with the group, its braces not counted.
        {"{\\rtf1 a{\\*\\x\\bin2 }}b}c}", "ac"},
        {"{\\rtf1 a{\\pict\\jpegblip\\bin6 {{\r\n}}}b}c", "abc"},
        {"{\\rtf1 a{\\*\\shppict{\\pict\\bin3 \\b}}b}c}", "ac"},
        // N of 0, larger than the rest, negative or beyond 32 bits.
        {"{\\rtf1 a\\bin0 b}", "ab"},
        {"{\\rtf1 a\\bin99 b}", "a"},
        {"{\\rtf1 a\\bin99 b\r\nc\\par d}", "a"},
        {"{\\rtf1 a\\bin-3 b}", "ab"},
        {"{\\rtf1 a\\bin-3b}", "ab"},
        {"{\\rtf1 a\\bin2147483648 b}", "ab"},
        {"{\\rtf1 a\\bin99999999999 b}", "ab"},
        {"{\\rtf1 a\\bin2147483647 b}", "a"},
        // At the very end of the document.
        {"{\\rtf1 a\\bin3", "a"},
        {"{\\rtf1 a\\bin3 ", "a"},
        {"{\\rtf1 a\\bin1 }", "a"},
        // Not "\binN": other words, and a "\bin" in text.
        {"{\\rtf1 a\\bin b}", "ab"},
        {"{\\rtf1 a\\binx3 b}", "ab"},
        {"{\\rtf1 a\\\\bin3 bcd}", "a\\bin3 bcd"},
        // The data counts as one fallback character of "\uN".
        {"{\\rtf1 caf\\u233\\bin2 xyz}", "caf&#233;z"},
        {"{\\rtf1 \\uc2\\u233\\bin1 xyz}", "&#233;z"},
    });
}

}  // namespace
}  // namespace plenq::test
