// The word interpreter: braces, text output, and the character formatting words.
#include "conversion.h"

namespace plenq::test {
namespace {

constexpr char kTwoColours[] = R"({\colortbl;\red255\green0\blue0;\red0\green255\blue0;})";

TEST(Words, BracesAndText) {
    ExpectConversions({
        {R"({\b bold} plain)", "<b>bold</b> plain"},
        // Braces keep no stack: the inner "}" ends the bold as well.
        {R"({\b a{\i b}c})", "<b>a<i>b</i></b>c"},
        // Blank words are written at once, as "&nbsp;" while a line is starting.
        {R"(\b  \i x)", "&nbsp;<b><i>x</i></b>"},
        {R"(a\b  \i x)", "a <b><i>x</i></b>"},
        {R"(a\par  \b x)", "a&nbsp;<br><b>x</b>"},
        {R"(a\par   \b x)", "a&nbsp;&nbsp;<br><b>x</b>"},
        {R"(a\par b  \b x)", "a<br>b  <b>x</b>"},
        // "\pard" does not start a line.
        {R"(a\pard  \b x)", "a <b>x</b>"},
        // Characters beyond ASCII pass through unchanged.
        {"caf\u00e9 \u20ac \U0001F600 \u4e2d", "caf\u00e9 \u20ac \U0001F600 \u4e2d"},
        // Escaped characters.
        {R"(a\{b\}c\\d)", R"(a{b}c\d)"},
        // Closing tags, then breaks, then opening tags, then the text.
        {R"(\b a\par\b0\i b)", "<b>a</b><br><i>b</i>"},
        // Words without a handler leave no trace.
        {R"(\ql\cb1\fi-360\rtf1\bin\caps\fs\cf\sa120\qj\tx720\up3\nosupersubx x)", "x"},
        {R"(\b1 x\i2 y\parx z)", "xyz"},
    });
}

// Every word that stands for a character, alone, with "+CR" and with pending formatting.
TEST(Words, EveryCharacterWord) {
    struct Word {
        const char* rtf;
        const char* reply;
        const char* replyWithCR;
    };
    const Word words[] = {
        {R"(\lquote)", "&lsquo;", "&lsquo;"},
        {R"(\rquote)", "&rsquo;", "&rsquo;"},
        {R"(\ldblquote)", "&ldquo;", "&ldquo;"},
        {R"(\rdblquote)", "&rdquo;", "&rdquo;"},
        {R"(\endash)", "&ndash;", "&ndash;"},
        {R"(\emdash)", "&mdash;", "&mdash;"},
        {R"(\~)", "&nbsp;", "&nbsp;"},
        {R"(\_)", "&#8209;", "&#8209;"},
        {R"(\-)", "", ""},
        {R"(\enspace)", "&ensp;", "&ensp;"},
        {R"(\emspace)", "&emsp;", "&emsp;"},
        {R"(\qmspace)", "&#8197;", "&#8197;"},
        {R"(\zwj)", "&zwj;", "&zwj;"},
        {R"(\zwnj)", "&zwnj;", "&zwnj;"},
        {R"(\line)", "<br>", "<br>\r\n"},
        {R"(\row)", "<br>", "<br>\r\n"},
        {R"(\cell)", "\t", "\t"},
    };
    for (const Word& w : words) {
        ExpectConversions({
            {Cat("a", w.rtf, " b"), Cat("a", w.reply, "b")},
            {Cat("a", w.rtf, " b"), Cat("a", w.replyWithCR, "b"), "+CR"},
            {Cat("a\\b", w.rtf, " b"), Cat("a<b>", w.reply, "b</b>")},
            {Cat("\\i a\\i0", w.rtf, " b"), Cat("<i>a</i>", w.reply, "b")},
        });
    }
}

// Words that stand for characters put their reply in front of the rest of the line, like an
// escape, so it is written as text with the pending tags before it.
TEST(Words, CharacterWords) {
    ExpectConversions({
        {R"(don\rquote t)", "don&rsquo;t"},
        {R"(\lquote a\rquote  \ldblquote b\rdblquote)", "&lsquo;a&rsquo; &ldquo;b&rdquo;"},
        {R"(a\endash b\emdash c)", "a&ndash;b&mdash;c"},
        {R"(a\enspace b\emspace c\qmspace d)", "a&ensp;b&emsp;c&#8197;d"},
        {R"(a\zwj b\zwnj c)", "a&zwj;b&zwnj;c"},
        {R"(A\cell B\cell\row C)", "A\tB\t<br>C"},
        {R"(A\cell B\cell\row C)", "A\tB\t<br>\r\nC", "+CR"},
        {R"(a\line b)", "a<br>b"},
        {R"(a\line b)", "a<br>\r\nb", "+CR"},
        {R"(a\endash b\rquote)", "a&ndash;b&rsquo;", "+CR"},
        // Symbols keep the text the tokenizer delivers with them.
        {R"(10\~km)", "10&nbsp;km"},
        {R"(hyphen\-ation)", "hyphenation"},
        {R"(non\_breaking)", "non&#8209;breaking"},
        {R"(a\~\~b)", "a&nbsp;&nbsp;b"},
        {R"(a\~<)", "a&nbsp;&lt;"},
        {R"(a\~<)", "a&nbsp;<", "-ESC"},
        // Pending formatting opens in front of the reply, closed formatting closes before it.
        {R"(\b\rquote x)", "<b>&rsquo;x</b>"},
        {R"(a\b\line b)", "a<b><br>b</b>"},
        {R"(a\b\line b)", "a<b><br>\r\nb</b>", "+CR"},
        {R"(\i\cell x)", "<i>\tx</i>"},
        {R"(\b x\b0\emdash y)", "<b>x</b>&mdash;y"},
        {R"(\ul\~x)", "<u>&nbsp;x</u>"},
        {R"(a\par\b\row x)", "a<br><b><br>x</b>"},
        // A reply at the end of a line joins the next line's text.
        {"a\\line\r\nb", "a<br>b"},
        {"a\\~\r\nb", "a&nbsp;b"},
        // As fallback of a "\u" character a word is skipped whole, reply and all.
        {R"(it\uc1\u8217\rquote s)", "it&#8217;s"},
        {R"(it\rquote\uc1\u8217?s)", "it&rsquo;&#8217;s"},
        // A control symbol is one fallback character, the letter after it another.
        {R"(\uc2\u8217\~x yz)", "&#8217; yz"},
        // Words are matched in full: table and paragraph words with longer names add nothing;
        // "\bullet" keeps its list meaning.
        {R"(a\cellx1440 b\rowd c\linex d\rquotes e\endashes f)", "abcdef"},
        {R"(\bullet x)", "<li>x</li>"},
    });
}

TEST(Words, ListNumberTextSwallowsOneWord) {
    ExpectConversions({
        {R"(\pntxta . x)", ""},
        {R"(\pntxtb\b x)", "x"},
        {R"(\b a{\pntxta}b)", "<b>ab</b>"},
        {R"(a\pntxta\pntxtb b c)", "ab c"},
        // A swallowed "\pntext" still starts its skipped group; a skipped group's words never
        // reach the interpreter, so the word after the group is the one swallowed.
        {R"(\pntxta\pntext x}y)", "y"},
        {R"(\pntxta\pict x}y)", ""},
        {R"(\pntxta{\*\x}y)", "y"},
    });
}

TEST(FormattingWords, Switches) {
    ExpectConversions({
        {R"(\b x\b0 y)", "<b>x</b>y"},
        {R"(\i x\i0 y)", "<i>x</i>y"},
        {R"(\ul x\ulnone y)", "<u>x</u>y"},
        {R"(\strike x\strike0 y)", "<s>x</s>y"},
        {R"(\b\b0 x)", "x"},
        {R"(\b x\b y)", "<b>xy</b>"},
        {R"(\b\b x)", "<b><b>x</b></b>"},
        {R"(\b a\i b\b0 c)", "<b>a<i>b</i></b><i>c</i>"},
        // The strike, super and sub test looks only at the outermost open code.
        {R"(\b x\strike y\strike z)", "<b>x<s>y<s>z</s></s></b>"},
        {R"(\strike x\b y\strike z)", "<s>x<b>yz</b></s>"},
        {R"(\sub 1\super 2\nosupersub 3)", "<sub>1<sup>2</sup></sub>3"},
        {R"(\super\nosupersub x)", "x"},
        {R"(\super x\super y)", "<sup>xy</sup>"},
        {R"(\b0 x\i0\ulnone\strike0\nosupersub y)", "xy"},
        // "\plain" kills the merged codes only.
        {R"(\b\plain x)", "<b>x</b>"},
        {R"(\b x\plain y)", "<b>x</b>y"},
        {R"(\b x\i\plain y)", "<b>x</b><i>y</i>"},
    });
}

TEST(FormattingWords, ColourSizeFace) {
    const std::string colours = kTwoColours;
    const std::string faces = R"({\fonttbl{\f0 Arial;}{\f1 Courier New;}})";
    ExpectConversions({
        {colours + R"(\cf1 red\cf2 green\cf0 plain)",
         R"(<font color="#FF0000">red</font><font color="#00FF00">green</font>plain)"},
        {colours + R"(\cf1\cf2 x)", R"(<font color="#00FF00">x</font>)"},
        // Only the exact word "\cf0" clears the colour; "\cf00" names colour 0, outside the table.
        {colours + R"(\cf1 a\cf00 b)",
         R"(<font color="#FF0000">a<font color="#FF0000">b</font></font>)"},
        // The queued font code keeps the opening tag it was queued with.
        {colours + R"(\cf1\cf0 x)", R"(<font color="#FF0000">x</font>)"},
        {R"(\fs24 x)", "<font size=3>x</font>"},
        {R"(\fs48 x)", "<font size=6>x</font>"},
        {R"(\fs0 x)", "<font size=1>x</font>"},
        {R"(\fs-10 x)", "<font size=1>x</font>"},
        {R"(\fs200 x)", "<font size=8>x</font>"},
        {R"(\fs24 x)", "x", "+F=3"},
        {R"(\fs13 a\fs14 b\fs20 c\fs21 d\fs27 e\fs28 f\fs55 g\fs56 h)",
         "<font size=1>a</font><font size=2>bc</font><font size=3>de</font><font size=4>f</font>"
         "<font size=7>g</font><font size=8>h</font>"},
        // A size change with nothing else set reopens the font; the same size does not.
        {R"(\fs24 a\fs24 b)", "<font size=3>ab</font>"},
        {faces + R"(\f1 a\f0 b)",
         R"(<font face="Courier New">a</font><font face="Arial">b</font>)"},
        {faces + R"(\f1 a)", "a", "-FF"},
        // Faces off: "\f" is ignored before its number is read.
        {R"(\f99999999999 a)", "a", "-FF"},
        // "\plain" forgets colour, size and face.
        {colours + R"(\cf1\fs24 a\plain b)", R"(<font color="#FF0000" size=3>a</font>b)"},
    });
}

TEST(FormattingWords, NumericParameters) {
    ExpectConversions({
        // Exact value, halves to the even neighbour.
        {R"(\fs20.5 x)", "<font size=2>x</font>"},
        {R"(\fs21.5 x)", "<font size=3>x</font>"},
        {R"(\fs27.5 x)", "<font size=4>x</font>"},
        {R"(\fs27.49 x)", "<font size=3>x</font>"},
        {R"(\fs+28 x)", "<font size=4>x</font>"},
        {R"(\fs2147483647 x)", "<font size=8>x</font>"},
        {R"(\fs-2147483648 x)", "<font size=1>x</font>"},
        // The word ends where its number does; what follows is text.
        {R"(\fs28. x)", "<font size=4>. x</font>"},
        {R"(\fs.5 x)", ".5 x"},
        {R"(\fs1e2 x)", "<font size=1>e2 x</font>"},
        {R"(\fs0x1 x)", "<font size=1>x1 x</font>"},
        {R"(\fs- x)", "- x"},
        {R"(\fs+-2 x)", "+-2 x"},
        {R"(\fs2 8 x)", "<font size=1>8 x</font>"},
        // Nine digits and more, leading zeros among them.
        {R"(\fs000000028 x)", "<font size=4>x</font>"},
        {R"(\fs0000000028 x)", "<font size=4>x</font>"},
        {R"(\fs999999999 x)", "<font size=8>x</font>"},
        {R"({\colortbl;\red255\green0\blue0;\red0\green255\blue0;}\cf1.5 x)",
         R"(<font color="#00FF00">x</font>)"},
    });
    ExpectErrors({
        {R"(\fs2147483648 x)", 6},
        {R"(\fs2147483647.5 x)", 6},
        {R"(\fs-2147483649 x)", 6},
        {R"(\cf99999999999 x)", 6},
        {R"(\f99999999999 x)", 6},
        {R"(\fs99999999999999999999999999 x)", 6},
    });
}

// Words that differ from a keyword by a letter, or by the case of one, are ignored.
TEST(Words, NearMissesOfKeywordsAreIgnored) {
    for (const char* word :
         {"\\B",         "\\bb",          "\\Par",   "\\pa",    "\\parr",  "\\pardx",
          "\\nosupersu", "\\nosupersubs", "\\tabs",  "\\Tab",   "\\ulnon", "\\ulnonee",
          "\\cfx1",      "\\plai",        "\\linex", "\\zwnjx", "\\strik", "\\super0",
          "\\emdashes",  "\\u",           "\\uc",    "\\cf",    "\\f"}) {
        ExpectConversions({{Cat("a", word, " b"), "ab"}, {Cat("{\\b a", word, "}b"), "<b>a</b>b"}});
    }
}

}  // namespace
}  // namespace plenq::test
