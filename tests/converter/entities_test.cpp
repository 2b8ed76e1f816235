// Replies of the hexadecimal character escapes.
#include <cstdio>
#include <string>

#include "conversion.h"

namespace plenq::test {
namespace {

// Padding to two digits matters because the escape takes two characters: 9 becomes \'09, and 0xe9
// with upper set becomes \'E9. Codes up to 0xff need five bytes with the terminating NUL, so the
// buffer holds them.
std::string Escape(int code, bool upper = false) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, upper ? "\\'%02X" : "\\'%02x", code);
    return buffer;
}

// The table is indexed by code minus 0xa0, so its 96 names must stay complete and in order; one
// missing name would shift all later ones. For example, 0xe9 gives index 73, "eacute".
TEST(Entities, Latin1NamedReferences) {
    // Named references of A0 to FF, in code order.
    const char* const names[] = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
        "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
        "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
        "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
        "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
        "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
        "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
        "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
        "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
        "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
    };
    for (int code = 0xa0; code <= 0xff; ++code) {
        // The letters on both sides show that the escape consumes its two digits and nothing more:
        // x\'e9y must give "x&eacute;y".
        std::string expected = "x&";
        expected.append(names[code - 0xa0]).append(";y");
        EXPECT_EQ(Html(Cat("x", Escape(code), "y")), expected) << Escape(code);
        // Upper-case digits give the same reply.
        EXPECT_EQ(Html(Cat("x", Escape(code, true), "y")), expected) << Escape(code, true);
    }
}

// Together these cases cover the codes 80 to 9f that have a reply; the five without one are in the
// next test. Replies take several forms: named or numeric references, plain text such as "...",
// and the characters themselves, compared as UTF-8.
TEST(Entities, Windows1252Codes) {
    ExpectConversions({
        {R"(\'00)", "&nbsp;"},
        {R"(a\'85b)", "a...b"},
        {R"(\'9a\'9e\'9A\'9E)", "\u0161\u017e\u0161\u017e"},
        {R"(\'80\'82\'83\'84\'86\'87\'88\'89\'8a\'8b\'8c\'8e)",
         "&euro;&sbquo;&fnof;&bdquo;&dagger;&Dagger;&circ;&permil;&Scaron;&lsaquo;&OElig;&#381;"},
        {R"(\'91\'92\'93\'94\'95\'96\'97\'98\'9b\'9c\'9f)",
         "&lsquo;&rsquo;&ldquo;&rdquo;&bull;&ndash;&mdash;&tilde;&rsaquo;&oelig;&Yuml;"},
        {R"(\'8A\'8C\'8E\'9F)", "&Scaron;&OElig;&#381;&Yuml;"},
        {R"(\'aE\'Ae\'eA)", "&reg;&reg;&ecirc;"},
        // The trade mark sign is RTF put back into the line: a superscript "TM".
        {R"(a\'99 b)", "a<sup>TM</sup> b"},
        {R"(\b a\'99b)", "<b>a<sup>TM</sup>b</b>"},
        // Escape replies are not escaped again, and text after them joins the same word.
        {R"(caf\'e9s)", "caf&eacute;s"},
        {R"(\'e9)", "&eacute;", "-ESC"},
    });
}

TEST(Entities, PrintableAsciiCodes) {
    // The character itself, as document text (escaped when written); a backslash or brace as
    // a reference, so that it is not read as RTF again.
    for (int code = 0x20; code <= 0x7e; ++code) {
        const char c = static_cast<char>(code);
        std::string expected = c == '\\'  ? "&#92;"
                               : c == '{' ? "&#123;"
                               : c == '}' ? "&#125;"
                               : c == '&' ? "&amp;"
                               : c == '<' ? "&lt;"
                               : c == '>' ? "&gt;"
                                          : std::string(1, c);
        EXPECT_EQ(Html(Cat("x", Escape(code), "y")), "x" + expected + "y") << Escape(code);
    }
    ExpectConversions({
        {R"(\'41\'42\'43)", "ABC"},
        {R"(\b \'41\b0 b)", "<b>A</b>b"},
        {R"(x\'3c\'26y)", "x<&y", "-ESC"},
    });
}

TEST(Entities, CodesWithoutReply) {
    std::vector<int> codes = {0x81, 0x8d, 0x8f, 0x90, 0x9d, 0x7f};
    for (int code = 0x01; code < 0x20; ++code) {
        codes.push_back(code);
    }
    for (int code : codes) {
        EXPECT_EQ(Html(Cat("x", Escape(code), "y")), "xy") << Escape(code);
    }
    ExpectConversions({
        {R"(x\'zzy)", "xy"},
        {R"(x\'e)", "x"},
        {R"(x\'9)", "x"},
        {R"(x\'-1y)", "xy"},
    });
}

}  // namespace
}  // namespace plenq::test
