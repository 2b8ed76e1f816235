// Escapes in documents whose code page is not Windows-1252: the character set of the current
// font, else the document's code page, decides what a byte stands for.
#include <iterator>
#include <string>
#include <vector>

#include "conversion.h"
#include "mac_pages.h"

namespace plenq::test {
namespace {

// Font 0 Western, font 1 Cyrillic, font 2 Japanese, font 3 Simplified Chinese.
constexpr char kFonts[] =
    R"({\fonttbl{\f0\fnil\fcharset0 A;}{\f1\fnil\fcharset204 B;}{\f2\fnil\fcharset128 C;})"
    R"({\f3\fnil\fcharset134 D;}})";

std::string Document(const std::string& header, const std::string& body) {
    return Cat("{\\rtf1\\ansi", header, kFonts, body, "}");
}

TEST(CodePages, DocumentPageAndFontCharacterSets) {
    ExpectConversions({
        // The document's code page where no font says otherwise.
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})",
         "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;"},
        {R"({\rtf1\ansi\ansicpg1250 \'e8\'ed\'b9})", "&#269;&#237;&#261;"},
        {R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2\'b1})", "&#12354;&#12356;&#65393;"},
        {R"({\rtf1\ansi\ansicpg936 \'c4\'e3\'ba\'c3\'80})", "&#20320;&#22909;&#8364;"},
        // The font's character set, whatever the document's code page.
        {Document("\\ansicpg1252", R"(\f1 \'cf\f2 \'82\'a0\f3 \'c4\'e3\f0 \'cf)"),
         "&#1055;&#12354;&#20320;&Iuml;", "-FF"},
        {Document("\\ansicpg1251", R"(\f0 \'cf)"), "&Iuml;", "-FF"},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset238 X;}}\f0 \'b9})",
         R"(<font face="X">&#261;</font>)"},
        // Hexadecimal digits in either case; an escape of no byte has no reply.
        {R"({\rtf1\ansi\ansicpg1251 \'CF\'zz\'c})", "&#1055;"},
        // Every byte is its character: ASCII too, and the trade mark sign is no superscript.
        {R"({\rtf1\ansi\ansicpg1251 \'3f\'3c\'99})", "&#63;&#60;&#8482;"},
        // Pending formatting and fallbacks treat the reply as they treat any escape's.
        {R"({\rtf1\ansi\ansicpg1251 \b\'cf\b0 x})", "<b>&#1055;</b>x"},
        {R"({\rtf1\ansi\ansicpg936 \uc2\u20320\'c4\'e3x})", "&#20320;x"},
    });
}

TEST(CodePages, CurrentFont) {
    const std::string fonts =
        R"({\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}{\f2\fcharset1 C;}{\f3\fcharset2 D;})"
        R"({\f4\fcharset77 E;}{\f5 F;}})";
    auto doc = [&](const std::string& header, const std::string& body) {
        return Cat("{\\rtf1\\ansi", header, fonts, body, "}");
    };
    ExpectConversions({
        // A closing brace and "\plain" forget the font: the default font's page applies.
        {doc("\\deff0", R"({\f1 \'cf}\'cf\f1\'cf\plain\'cf)"), "&#1055;&Iuml;&#1055;&Iuml;", "-FF"},
        {doc("\\deff1", R"(\'cf\f0\'cf}\'cf)"), "&#1055;&Iuml;&#1055;", "-FF"},
        // The default set and no set take the document's page; the symbol set keeps
        // Windows-1252; a Mac set has its Mac page.
        {doc("\\ansicpg1251", R"(\f2\'cf\f5\'cf\f3\'cf\f4\'cf)"), "&#1055;&#1055;&Iuml;&#339;",
         "-FF"},
        // A font outside the table: the document's page, also for a number beyond 32 bits
        // while faces are off.
        {doc("\\ansicpg1251\\deff0", R"(\f0\'cf\f9\'cf\f0\'cf\f99999999999\'cf)"),
         "&Iuml;&#1055;&Iuml;&#1055;", "-FF"},
        // With faces on, the same.
        {doc("\\ansicpg1252", R"(\f1 \'cf\f0 \'cf)"),
         R"(<font face="B">&#1055;</font><font face="A">&Iuml;</font>)"},
        // Without a code page anywhere, or one without tables here, Windows-1252 replies.
        {R"({\rtf1\ansi \'cf\'99})", "&Iuml;<sup>TM</sup>"},
        {R"({\rtf1\ansi\ansicpg65001 \'e9})", "&eacute;"},
        {R"({\rtf1\ansi\ansicpg1252 \'e9})", "&eacute;"},
        // Mac Roman documents: the page applies to the document, to the Mac Roman set, and
        // where the table reader finds no entries (a table without ";}}").
        {R"({\rtf1\mac\ansicpg10000{\fonttbl{\f0\fswiss\fcharset77 Helvetica;}}\'d5\f0\'d5})",
         "&#8217;&#8217;", "-FF"},
        {R"({\rtf1\mac\ansicpg10000{\fonttbl\f0\fswiss\fcharset77 Helvetica;}\f0\'d5})", "&#8217;",
         "-FF"},
    });
}

TEST(CodePages, MacAndDosPages) {
    std::vector<Case> cases;
    std::vector<std::string> texts;
    texts.reserve(8 * std::size(kMacAndDosPages));
    auto add = [&](std::string rtf, std::string html) {
        texts.push_back(std::move(rtf));
        texts.push_back(std::move(html));
        cases.push_back({texts[texts.size() - 2], texts.back(), "-FF"});
    };
    for (const PageSample& p : kMacAndDosPages) {
        const std::string reference = "&#" + std::to_string(p.character) + ";";
        const std::string page = std::to_string(p.page);
        const std::string charset = std::to_string(p.charset);
        // The page of the document, of a font's set in a Windows-1252 document, of a font
        // without a set in a document of the page; a Windows-1252 font in it.
        add(Cat("{\\rtf1\\ansi\\ansicpg", page, " ", p.rtf, "x}"), reference + "x");
        add(Cat("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset", charset, " A;}}\\f0 ", p.rtf, "}"),
            reference);
        add(Cat("{\\rtf1\\ansi\\ansicpg", page, "{\\fonttbl{\\f0 A;}{\\f1\\fcharset0 B;}}\\f0 ",
                p.rtf, "\\f1 \\'e9}"),
            reference + "&eacute;");
        // Split over line ends of every kind, the escapes still make one character.
        add(Cat("{\\rtf1\\ansi\\ansicpg", page, "\n", p.rtf, "\r\n}"), reference);
    }
    ExpectConversions(cases);
}

TEST(CodePages, HeaderCharacterSetWords) {
    ExpectConversions({
        // "\mac", "\pc" and "\pca" set the document's page where "\ansicpg" does not.
        {R"({\rtf1\mac \'8e\'d5})", "&#233;&#8217;"},
        {R"({\rtf1\pc \'82})", "&#233;"},
        {R"({\rtf1\pca \'d5})", "&#305;"},
        {R"({\rtf1\mac\ansicpg1251 \'cf})", "&#1055;"},
        {R"({\rtf1\ansicpg1251\pc \'cf})", "&#1055;"},
        {R"({\rtf1\mac\ansicpg1252 \'d5})", "&Otilde;"},
        // Only as the header's words: not "\macpict", not in the text.
        {R"({\rtf1\ansi\macpict0 \'d5})", "&Otilde;"},
        {R"({\rtf1\ansi{\fonttbl{\f0 A;}}\pc \'d5})", "&Otilde;"},
        // A Mac Thai DEL has no character.
        {R"({\rtf1\ansi\ansicpg10021 \'7f\'a1})", "&#65533;&#3585;"},
    });
}

TEST(CodePages, DoubleByteCharacters) {
    ExpectConversions({
        // The trail byte may be the next escape or the next character of the line.
        {R"({\rtf1\ansi\ansicpg932 \'83A\'83\'41})", "&#12450;&#12450;"},
        // A lead byte at the end of a line, or before a brace, a control word or a character
        // that is no trail byte, stands alone.
        {"{\\rtf1\\ansi\\ansicpg936 a\\'c4\r\nb}", "a&#65533;b"},
        {R"({\rtf1\ansi\ansicpg936 \'c4{x}\'c4\b y\'c4 z})", "&#65533;x&#65533;<b>y&#65533; z</b>"},
        {R"({\rtf1\ansi\ansicpg936 \'c4)", "&#65533;"},
        // Undefined pairs, and single bytes without a character.
        {R"({\rtf1\ansi\ansicpg936 \'c4\'7fx})", "&#65533;x"},
        {R"({\rtf1\ansi\ansicpg932 \'81\'ad\'85\'40\'a0})", "&#65533;&#65533;&#65533;"},
        {R"({\rtf1\ansi\ansicpg1253 \'aa\'00})", "&#65533;&#65533;"},
        // Windows gives the C1 control for a byte that Windows-1251 leaves unassigned.
        {R"({\rtf1\ansi\ansicpg1251 \'98})", "&#152;"},
    });
}

}  // namespace
}  // namespace plenq::test
