// Document text reaches the HTML as text, not markup, unless "-ESC" asks for raw passthrough.
#include "conversion.h"

namespace plenq::test {
namespace {

TEST(TextEscaping, MarkupCharactersInText) {
    ExpectConversions({
        {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"&amp;", "&amp;amp;"},
        {R"(\b <i>)", "<b>&lt;i&gt;</b>"},
        {R"(a\par  <)", "a<br> &lt;"},
        {R"(\'e9&\'e8)", "&eacute;&amp;&egrave;"},
        {"\"quoted\" 'text'", "\"quoted\" 'text'"},
        {"a<b & c>d", "a<b & c>d", "-ESC"},
        {"a<b", "a<b", "+CR-ESC+F=2"},
        {"a<b", "a&lt;b", "-esc"},
        {"a<b", "a&lt;b", "-ES"},
    });
}

// An escaped character counts as the one character it stands for, so escaping never changes
// which characters an escape takes or a fallback skips: the output is that of "-ESC", escaped.
TEST(TextEscaping, EscapedCharactersCountAsOne) {
    ExpectConversions({
        {R"(\'&x y)", " y"},
        {R"(\'&x y)", " y", "-ESC"},
        {R"(\'<>y)", "y"},
        {R"(\u233&x)", "&#233;x"},
        {R"(\u233&x)", "&#233;x", "-ESC"},
        {R"(\uc2\u233&<x)", "&#233;x"},
        {R"(\uc2\u233 &<x)", "&#233;x"},
        {R"(\u233 <x)", "&#233;x"},
        {R"(\u233 x<)", "&#233;&lt;"},
    });
}

// Text is looked at in blocks: a character that ends a run or is written in another form is
// found at every place of runs of every length around a block.
TEST(TextEscaping, EveryPlaceInARun) {
    const std::vector<std::pair<std::string, std::string>> specials = {
        {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"},  {"\"", "\""},         {"\u00e9", "\u00e9"},
        {"{", ""},      {"}", ""},     {"\\\\", "\\"}, {"\\'e9", "&eacute;"}};
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const auto& [rtf, html] : specials) {
                const std::string before(at, 'a');
                const std::string after(length - at - 1, 'b');
                const std::string doc = before + rtf + after;
                EXPECT_EQ(Html(doc), before + html + after) << doc;
            }
        }
    }
}

}  // namespace
}  // namespace plenq::test
