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
        // A control symbol takes the letters behind it into the same word (a symbol without a
        // reply takes them along).
        {R"(x\|abc y)", "xy"},
        {R"(a\| b\:c\| d)", "abd"},
        // A text word that has a brace just behind it.
        {R"(a{b}c)", "abc"},
    });
}

TEST(Tokenizer, LineEnds) {
    ExpectConversions({
        // Only CR LF separates lines; lines add nothing to the output.
        {"a\r\nb", "ab"},
        {"a\r\n  b", "ab"},
        {"a  \r\nb", "a  b"},
        {"a\r\n   \r\nb", "ab"},
        {"a\r\n\r\n\r\n", "a"},
        {"a\r\n\r\r\n\nb", "ab"},
        // Lone LF and lone CR stay inside words.
        {"a\nb", "a\nb"},
        {"\\b a\n\\b0 b\n", "<b>a\n</b>b"},
        {"a\rb", "a\rb"},
        // A control word with exactly one space before the line end keeps it and still acts.
        {"\\b \r\nx", "<b>x</b>"},
        // With two spaces, the second one is a blank word at the start of the document.
        {"\\b  \r\nx", "&nbsp;<b>x</b>"},
        // A backslash at the end of a line stays on the word before it.
        {"ab\\\r\nc", "ab\\c"},
        {"\\b\\\r\nx", "x"},
        {"a\r\n\\\r\nb", "ab"},
        // An escape cut short by the line end.
        {"a\\'e\r\nb", "ab"},
        {"a\\'", "a"},
        // Line breaks at the end of a line go with it, whatever their order.
        {"a\r\r\nb", "ab"},
        {"a\n\r\nb", "ab"},
        // Braces at the very end of a line are split off the word before them.
        {"\\b a{\\i}\r\nb", "<b>a</b>b"},
        {"\\b a{x}}\r\nb", "<b>ax</b>b"},
        // Text put back in front of the line ends with the line like any other.
        {"a\\'99\r\nb", "a<sup>TM</sup>b"},
        {"a\\tab\r\nb", "a\tb"},
        // The last line loses its trailing spaces.
        {"a\\b  ", "a"},
    });
}

}  // namespace
}  // namespace plenq::test
