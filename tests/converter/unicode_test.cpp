// "\u" characters and their fallback text.
#include "conversion.h"

namespace plenq::test {
namespace {

TEST(UnicodeWords, ReplyAndFallback) {
    ExpectConversions({
        {R"(\u233?)", "&#233;"},
        {R"(\u233\'e9 x)", "&#233; x"},
        {R"(caf\u233?s)", "caf&#233;s"},
        // What follows the fallback in the same word stays as text.
        {R"(\u233?abc)", "&#233;abc"},
        {R"(\u233 abc)", "&#233;bc"},
        {R"(\u-3913?)", "&#61623;"},
        {R"(\u+233?)", "&#233;"},
        // Numbers that are no character give the replacement character: 0, beyond U+10FFFF.
        {R"(\u0?)", "&#65533;"},
        {R"(\u-65536?)", "&#65533;"},
        {R"(\u1?)", "&#1;"},
        {R"(\u-70000 a)", "&#65533;"},
        {R"(\u1114112?)", "&#65533;"},
        {R"(\u99999999999?)", "&#65533;"},
        {R"(\u1114111?)", "&#1114111;"},
        // The fallback count.
        {R"(\uc0\u233 x)", "&#233;x"},
        {R"(\uc2\u233\'e9\'e9x)", "&#233;x"},
        {R"(\uc2\u233 abc)", "&#233;c"},
        {R"(\uc2\u233\'e9abc)", "&#233;bc"},
        {R"(\uc3\u233 ab\'e9c)", "&#233;c"},
        {R"(\uc1\u233  x)", "&#233;x"},
        {R"(\uc1\u233\tab x)", "&#233;x"},
        {R"(\uc0\u233\tab x)", "&#233;\tx"},
        {R"(\uc3\u233 a b)", "&#233;"},
        {R"(\uc2\u233 a\u234 bc)", "&#233;bc"},
        {R"(\uc-1\u233?)", "&#233;?"},
        {R"(\uc1.5\u233??x)", "&#233;x"},
        {R"(\uc x\u233?)", "x&#233;"},
        // The count is not scoped by groups.
        {R"({\uc0}\u233 x)", "&#233;x"},
        // Skipping goes on across line ends.
        {"\\u233\r\n?x", "&#233;x"},
        // A skipped control word has no effect, not even "\*".
        {R"(\uc2\u233\'e9\b x)", "&#233;x"},
        {R"(\u233\*\b y)", "&#233;<b>y</b>"},
        {R"(\u233\pict y)", "&#233;y"},
        {R"(\u233\pntext x}y)", "&#233;xy"},
        // A brace ends the skipping and does its usual work.
        {R"(\b a\uc3\u233?}b)", "<b>a&#233;</b>b"},
        {R"(\uc2\u233{\b x})", "&#233;<b>x</b>"},
        // A word swallowed after "\pntxta" gives no reply; a skipped "\pntxta" swallows nothing.
        {R"(a\pntxta\u233?b)", "a?b"},
        {R"(\u233\pntxta x)", "&#233;x"},
        // The reply is text like any other.
        {R"(\b\u233?)", "<b>&#233;</b>"},
        {R"(\ul x\ulnone y)", "<u>x</u>y"},
        {R"(\uldb x\ulw y\ul0 z)", "xyz"},
        // The space after the text that follows the number is that text's.
        {R"(\u x\up2 y\u2a0 z)", "xy&#2;0 z"},
    });
}

TEST(UnicodeWords, SurrogatePairs) {
    ExpectConversions({
        {R"(\u-10179?\u-8704?)", "&#128512;"},
        // As Word writes it: each half with an escaped question mark as its fallback.
        {R"(\u-10179\'3f\u-8704\'3f!)", "&#128512;!"},
        {R"(\u55357?\u56832?)", "&#128512;"},
        {R"(\uc0\u55357\u56832 x)", "&#128512;x"},
        {R"(a\u55357?\u56832?b)", "a&#128512;b"},
        // A half on its own is no character: anything between the two halves keeps them apart.
        {R"(\u55357?a\u56832?)", "&#65533;a&#65533;"},
        {R"(\u55357?x)", "&#65533;x"},
        {R"(\u-10179?)", "&#65533;"},
        {R"(\u56832?)", "&#65533;"},
        {R"(\u56832?\u55357?)", "&#65533;&#65533;"},
        {R"(\u55357?{\u56832?})", "&#65533;&#65533;"},
        // A line end between the halves is no text.
        {"\\u55357?\r\n\\u56832?", "&#128512;"},
        {"\\u-10179\\'3f\r\n  \\u-8704\\'3f x", "&#128512; x"},
        {"\\u55357?\r\nx", "&#65533;x"},
        {"a\\u55357?", "a&#65533;"},
        {"\\b a\\u55357?\r\n", "<b>a&#65533;</b>"},
        {"\\uc2\\u55357?\r\n?\\u56832??", "&#65533;&#65533;"},
        // Two high halves in a row.
        {R"(\u55357?\u55357?\u56832?)", "&#65533;&#128512;"},
        // While the fallback is not done, the next "\u" word is fallback (the text after it
        // is not).
        {R"(\u55357\u56832?)", "&#65533;?"},
        {R"(\uc0\u55295 \u57344 )", "&#55295;&#57344;"},
    });
}

}  // namespace
}  // namespace plenq::test
