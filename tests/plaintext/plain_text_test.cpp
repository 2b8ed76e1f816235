#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "all_paths.h"
#include "common/text_encoding.h"
#include "converter/convert_rtf.h"
#include "converter/mac_pages.h"
#include "plaintext/plain_text.h"
#include "plaintext/rtf_reader.h"

namespace {

using plenq::DecodeUtf8;
using plenq::ExtractPlainText;
using plenq::ReadRtfPlainText;
using plenq::detail::ControlModel;
using plenq::detail::ReadDocumentText;

// The strings end at their first NUL, so a case can't hold a raw NUL byte and has to write it as
// an escape.
struct Case {
    const char* name;
    const char* rtf;   // Windows-1252 bytes, read as the host's string
    const char* text;  // UTF-8
};

// Through every entry point of the reader, which must agree.
std::u16string Read(std::string_view rtf) {
    // Back to UTF-16, so that callers can compare with u"" literals and count code units.
    return DecodeUtf8(plenq::test::ReadEveryWay(rtf));
}

// One construct each, with the text the rich-edit control shows for it.
const Case kCases[] = {
    {"paragraphs", R"({\rtf1\ansi one\par two\par three})", "one\r\ntwo\r\nthree"},
    {"final paragraph mark adds nothing", R"({\rtf1\ansi one\par two\par})", "one\r\ntwo"},
    {"only the last mark is dropped", R"({\rtf1\ansi one\par\par})", "one\r\n"},
    {"page and section end paragraphs", R"({\rtf1\ansi a\page b\sect c})", "a\r\nb\r\nc"},
    {"line break", R"({\rtf1\ansi one\line two})", "one\vtwo"},
    {"tab word and literal tab", "{\\rtf1\\ansi a\\tab b\tc}", "a\tb\tc"},
    {"literal line ends ignored", "{\\rtf1\\ansi a\r\nb\nc}", "abc"},
    {"escaped newline is a paragraph", "{\\rtf1\\ansi a\\\nb}", "a\r\nb"},
    {"escapes", R"({\rtf1\ansi \{\}\\})", "{}\\"},
    {"hex through Windows-1252", R"({\rtf1\ansi caf\'e9 \'80\'93)", "café €“"},
    {"hex through ansicpg", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", "При"},
    {"hex through font charset",
     R"({\rtf1\ansi{\fonttbl{\f0 A;}{\f1\fcharset204 B;}{\f2\fcharset161 C;}}\f1\'cf\f2\'e1\f0\'e9})",
     "Пαé"},
    {"ANSI charset font in another code page",
     R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 A;}}\f0\'e9})", "é"},
    {"the default charset and none read in the document's page, unknown ones as Windows-1252",
     R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset1 A;}{\f1\fcharset256 B;}{\f2 C;}})"
     R"(\f0\'cf\f1\'e9\f2\'d3})",
     "ПéУ"},
    {"double-byte code page", R"({\rtf1\ansi\ansicpg932 \'82\'b1\'82\'f1)", "こん"},
    {"UTF-8 code page", R"({\rtf1\ansi\ansicpg65001 \'e4\'b8\'ad\'f0\'9f\'98\'80})",
     "中\xF0\x9F\x98\x80"},
    {"lone lead byte", R"({\rtf1\ansi{\fonttbl{\f3\fcharset128 J;}}\f3 \'96\tab x})", "・\tx"},
    {"symbol font", R"({\rtf1\ansi{\fonttbl{\f2\fcharset2 Symbol;}}\f2 a\'b7})",
     "\xEF\x81\xA1\xEF\x82\xB7"},
    {"unicode with fallback", R"({\rtf1\ansi \u8364?x\u-3913?y})", "€x\xEF\x82\xB7y"},
    {"unicode skip count", R"({\rtf1\ansi\uc2\u955 xyz\uc0\u956 w})", "λzμw"},
    {"unicode skip scoped to the group", R"({\rtf1\ansi{\uc3 a}\u8364?b})", "a€b"},
    {"fallback ends at a group", R"({\rtf1\ansi\uc4\u8364 a{b}})", "€b"},
    {"control word ends the fallback", R"({\rtf1\ansi \uc2\u8226\tab\tab x})", "•\t\tx"},
    {"literal tab ends the fallback", "{\\rtf1\\ansi \\u8226\tx}", "•\tx"},
    {"fallback counts a hex escape as one", R"({\rtf1\ansi\u8364\'80 c})", "€ c"},
    {"symbol words",
     R"({\rtf1\ansi a\~b\_c\-d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     "a\xC2\xA0"
     "b‑cd—–•‘’“”"},
    {"NUL is not kept", R"({\rtf1\ansi a\'00b})", "ab"},
    {"header groups skipped",
     R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\title T}}{\*\generator G;}Body})",
     "Body"},
    {"generator skipped even unmarked", R"({\rtf1\ansi a{*\generator G;}b})", "a*b"},
    {"ignorable mark only at a group's start", R"({\rtf1\ansi{\b x\*\cs7 shown}})", "xshown"},
    {"unknown ignorable destination skipped", R"({\rtf1\ansi a{\*\unknownthing text}b})", "ab"},
    {"unknown plain destination shown", R"({\rtf1\ansi a{\unknownthing text}b})", "atextb"},
    {"headers and footers skipped", R"({\rtf1\ansi{\header h}{\footerl f}body})", "body"},
    {"hidden text shown", R"({\rtf1\ansi a{\v hidden}b})", "ahiddenb"},
    {"field instruction skipped, result kept",
     R"({\rtf1\ansi see {\field{\*\fldinst HYPERLINK "x"}{\fldrslt {\ul link}}} end})",
     "see link end"},
    {"object data skipped, result kept",
     R"({\rtf1\ansi a{\object\objemb{\*\objdata 0102}{\result res}}b})", "aresb"},
    {"picture as object character", R"({\rtf1\ansi a{\pict\wmetafile8 0102}b})",
     "a\xEF\xBF\xBC"
     "b"},
    {"bin data skipped", "{\\rtf1\\ansi a{\\*\\blob\\bin3 }}}}b}", "ab"},
    {"text after the document ignored", R"({\rtf1\ansi a}junk)", "a"},
    {"table row", R"({\rtf1\ansi\trowd\cellx1000\cellx2000\intbl a\cell b\cell\row\pard after})",
     "\r\na\tb\t\r\nafter"},
    {"row without cell boundaries gets one cell more", R"({\rtf1\ansi\intbl a\cell\row\pard c})",
     "\r\na\t\t\r\nc"},
    {"unfinished row dropped", R"({\rtf1\ansi x\par\intbl a\cell b})", "x"},
    {"nested row",
     R"({\rtf1\ansi\intbl\itap2 a\nestcell{\*\nesttableprops\trowd\cellx9\nestrow}{\nonesttables x}\pard\intbl b\cell\row\pard c})",
     "\r\n\r\na\t\r\nb\t\t\r\nc"},
    {"table state saved with the group", R"({\rtf1\ansi{\intbl a\cell\row}\par c})",
     "\r\na\t\t\r\n\r\nc"},
    {"cells outside tables ignored", R"({\rtf1\ansi a\cell b\row c})", "abc"},
    // UTF-16 units from \u: a pair is one character, a unit without its partner is U+FFFD in
    // UTF-8, also when a paragraph mark comes between the two.
    {"surrogate pair", R"({\rtf1\ansi \u-10179?\u-8704?})", "\xF0\x9F\x98\x80"},
    {"lone surrogates", R"({\rtf1\ansi a\u-10179?b\u-8704?c\u-10179?})",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD"},
    {"pair broken by a paragraph", R"({\rtf1\ansi \u-10179?\par\u-8704?})",
     "\xEF\xBF\xBD\r\n\xEF\xBF\xBD"},
    {"pair around a row opening", R"({\rtf1\ansi \u-10179?\intbl\u-8704?\cell\row})",
     "\r\n\xF0\x9F\x98\x80\t\t\r\n"},
    {"high bytes as text", "{\\rtf1\\ansi caf\xE9 \x93q\x94\x81}",
     "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D\xC2\x81"},
};

// The text is read untrimmed, so spaces at either end count. In the table cases, a row opens and
// closes with a line break and each cell ends with a tab; "a\cell\row" without boundaries
// therefore gives "a" and two tabs, one for the cell and one for the cell added.
TEST(ReadRtfPlainText, ShowsEachConstructAsTheControlDoes) {
    for (const Case& c : kCases) {
        EXPECT_EQ(plenq::test::ReadEveryWay(c.rtf), c.text) << c.name;
    }
}

// Control words, their numbers and hex escapes read alike wherever they lie: far from the end
// of the document and close to it, where less than a block of bytes is left, with names and
// numbers long enough to run past the block that starts at the backslash.
TEST(ReadRtfPlainText, ControlWordsAtEveryDistanceFromTheEnd) {
    const struct {
        const char* rtf;
        const char* text;  // after "a", when "x" and the padding follow
    } kWords[] = {
        {"\\tab ", "\tx"},
        {"\\u8364?", "\xE2\x82\xACx"},
        {"\\u-3913?", "\xEF\x82\xB7x"},
        {"\\emdash-", "\xE2\x80\x94-x"},
        {"\\emdash12345678901234 ", "\xE2\x80\x94x"},
        {"\\u000000836400000 ", "\xE2\x82\xAC"},
        {"\\ldblquote ", "\xE2\x80\x9Cx"},
        {"\\rdblquote99 ", "\xE2\x80\x9Dx"},
        {"\\nesttableprops ", "x"},
        {"\\abcdefghijklmnopq ", "x"},
        {"\\abcdefghijklmn-5 ", "x"},
        {"\\'e9", "\xC3\xA9x"},
        {"\\'e", "\x0Ex"},
        {"\\uc2\\u955 ab", "\xCE\xBBx"},
    };
    for (const auto& word : kWords) {
        for (size_t padding = 0; padding <= 20; ++padding) {
            const std::string tail(padding, 'y');
            const std::string rtf = std::string("{\\rtf1\\ansi a") + word.rtf + "x" + tail + "}";
            EXPECT_EQ(plenq::test::ReadEveryWay(rtf), std::string("a") + word.text + tail)
                << word.rtf << " with " << padding << " bytes after it";
        }
        // The document ends inside the word: every way of reading agrees.
        plenq::test::ReadEveryWay(std::string("{\\rtf1\\ansi a") + word.rtf);
    }
}

TEST(ReadRtfPlainText, PlainTextInput) {
    // Input that doesn't start as RTF is taken as plain text, and each of the three kinds of line
    // end becomes "\r\n".
    EXPECT_EQ(ReadRtfPlainText(u"a\r\nb\nc\rd\te"), u"a\r\nb\r\nc\r\nd\te");
    // Two carriage returns before the line feed are one unit, a soft line break, and not two
    // paragraphs.
    EXPECT_EQ(ReadRtfPlainText(u"x\r\r\ny"), u"x\vy");
    // An opening brace and a control word are not enough to make a document RTF; the text comes
    // back verbatim.
    EXPECT_EQ(ReadRtfPlainText(u"{\\pard not rtf}"), u"{\\pard not rtf}");
    EXPECT_EQ(ReadRtfPlainText(u""), u"");
    // The explicit length of 5 carries the NUL into the string; a plain literal would end at "a".
    // The reader then drops it.
    EXPECT_EQ(ReadRtfPlainText(std::u16string(u"a\0b\v\f", 5)), u"ab\v\f");
}

// ReadEveryWay takes Windows-1252 bytes and can't express these characters, hence the direct
// UTF-16 call.
TEST(ReadRtfPlainText, CharactersOutsideTheCodePageSurvive) {
    EXPECT_EQ(ReadRtfPlainText(u"{\\rtf1\\ansi \u0141\u00F3d\u017A \U0001F600}"),
              u"\u0141\u00F3d\u017A \U0001F600");
}

TEST(ReadRtfPlainText, WineModelReproducesThatControlsFaults) {
    const std::u16string doc =
        u"{\\rtf1\\ansi a\\line b {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} "
        u"{\\pict\\wmetafile8 0100090000}{\\pict\\wmetafile8 00}{\\pict\\pngblip 00}}";
    // In this model the line break reads as a space, and neither the field's result 7 nor an
    // object character for a picture appears. The Windows model, below, gives all of them.
    EXPECT_EQ(ReadDocumentText(doc, ControlModel::kWine), u"a b   ");
    // Wine reads a picture's \bin data as RTF: here its brace ends the picture early.
    const std::u16string bin = u"{\\rtf1\\ansi{\\pict\\pngblip\\bin3 x}y}z}";
    EXPECT_EQ(ReadDocumentText(bin, ControlModel::kWine), u"y");
    EXPECT_EQ(ReadDocumentText(bin, ControlModel::kWindows), u"\uFFFCz");
    EXPECT_EQ(ReadDocumentText(doc, ControlModel::kWindows), u"a\vb 7 \uFFFC\uFFFC\uFFFC");
}

// The Mac and DOS pages read as the converter reads them: the document's page, a font's set,
// and the document's page for a font without a set.
TEST(ReadRtfPlainText, MacAndDosPages) {
    for (const plenq::test::PageSample& p : plenq::test::kMacAndDosPages) {
        const std::string page = std::to_string(p.page);
        const std::string charset = std::to_string(p.charset);
        const std::u16string expected = std::u16string(1, p.character) + u"x";
        for (const std::string& rtf :
             {"{\\rtf1\\ansi\\ansicpg" + page + " " + p.rtf + "x}",
              "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset" + charset + " A;}}\\f0 " + p.rtf + "x}",
              "{\\rtf1\\ansi\\ansicpg" + page + "{\\fonttbl{\\f0 A;}}\\f0 " + p.rtf + "x}"}) {
            EXPECT_EQ(Read(rtf), expected) << rtf;
        }
    }
    const Case header[] = {
        {"\\mac", R"({\rtf1\mac \'8e\'d5})", "é’"},
        {"\\pc", R"({\rtf1\pc \'82})", "é"},
        {"\\pca", R"({\rtf1\pca \'d5})", "ı"},
        {"\\ansicpg before \\mac", R"({\rtf1\ansicpg1251\mac \'cf})", "П"},
        {"\\ansicpg after \\pc", R"({\rtf1\pc\ansicpg1251 \'cf})", "П"},
        {"a Ukrainian court decision: Times without a set, in Windows-1251",
         R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Times;}}\f0 \'d3})", "У"},
    };
    for (const Case& c : header) {
        EXPECT_EQ(plenq::test::ReadEveryWay(c.rtf), c.text) << c.name;
    }
}

// The data of \binN is skipped as the converter skips it: the converter's HTML of these
// documents has no markup, so the two give the same text, but for the object replacement
// character that the reader shows for a picture.
TEST(ReadRtfPlainText, BinaryDataAsTheConverterReadsIt) {
    constexpr const char16_t* kDocuments[] = {
        u"{\\rtf1 before {\\pict\\bin4 }}}\\} after}",
        u"{\\rtf1 a\\bin3 {\\}b}",
        u"{\\rtf1 a\\bin4 \r\n\\{b}",
        u"{\\rtf1 a\\bin5 x\r\n\\}b c}",
        u"{\\rtf1 a\\bin2xyz}",
        u"{\\rtf1 a\\bin2 \r\nb}",
        u"{\\rtf1 a{\\*\\x\\bin2 }}b}c}",
        u"{\\rtf1 a{\\pict\\jpegblip\\bin6 {{\r\n}}}b}",
        u"{\\rtf1 a\\bin0 b}",
        u"{\\rtf1 a\\bin99 b}",
        u"{\\rtf1 a\\bin-3 b}",
        u"{\\rtf1 a\\bin2147483648 b}",
        u"{\\rtf1 a\\bin99999999999 b}",
        u"{\\rtf1 a\\bin3",
    };
    for (const char16_t* rtf : kDocuments) {
        std::u16string text = ReadRtfPlainText(rtf);
        std::erase(text, u'\uFFFC');
        EXPECT_EQ(plenq::EncodeUtf8(text),
                  plenq::EncodeUtf8(plenq::ConvertRTF(std::u16string_view(rtf), u"")))
            << plenq::EncodeUtf8(rtf);
    }
}

TEST(ExtractPlainText, TrimsSpacesOnly) {
    EXPECT_EQ(ExtractPlainText(u""), u"");
    // One of the three leading spaces ends "\ansi" and the other two are trimmed. The last
    // paragraph mark is dropped first, which puts the spaces before it at the end of the text,
    // where they go too.
    EXPECT_EQ(ExtractPlainText(u"{\\rtf1\\ansi   two  words  \\par}"), u"two  words");
    // Tabs and paragraph marks are not trimmed: of the two marks at the end, one is dropped as the
    // final mark and the other stays.
    EXPECT_EQ(ExtractPlainText(u"{\\rtf1\\ansi\\tab a\\par b\\par\\par}"), u"\ta\r\nb\r\n");
    EXPECT_EQ(ExtractPlainText(u"{\\rtf1\\ansi    }"), u"");
}

// Hostile input: deep nesting, endless words and numbers, a \bin past the end, unbalanced
// braces. Each must come back without a crash and with the text that is there.
TEST(ReadRtfPlainText, SurvivesHostileInput) {
    const size_t n = 200000;
    std::string deep = "{\\rtf1 " + std::string(n, '{') + "x" + std::string(n, '}') + "}";
    EXPECT_EQ(ReadRtfPlainText(plenq::DecodeWindows1252(deep)), u"x");

    std::string word = "{\\rtf1 \\" + std::string(n, 'a') + " y}";
    EXPECT_EQ(ReadRtfPlainText(plenq::DecodeWindows1252(word)), u"y");

    std::string number = "{\\rtf1 \\uc" + std::string(n, '9') + " z\\u65 q}";
    EXPECT_EQ(ReadRtfPlainText(plenq::DecodeWindows1252(number)), u"zA");

    EXPECT_EQ(Read("{\\rtf1 a\\bin99 bcd}"), u"a");
    EXPECT_EQ(Read("{\\rtf1 a\\bin99999999999 bcd}"), u"abcd");  // no data
    EXPECT_EQ(Read("{\\rtf1 a}}}}b"), u"a");
    EXPECT_EQ(Read("{\\rtf1 a{{{b"), u"ab");
    EXPECT_EQ(Read("{\\rtf1 \\'"), u"");
    EXPECT_EQ(Read("{\\rtf1 \\u"), u"");

    std::string cells = "{\\rtf1 ";
    for (size_t i = 0; i < 20000; ++i) {
        cells += "\\intbl x\\cell\\row ";
    }
    EXPECT_EQ(ReadRtfPlainText(plenq::DecodeWindows1252(cells + "}")).size(), 20000u * 7);

    // A row is completed to at most the 63 cells a row of the control holds, however many
    // boundaries its definition has: each row costs the same, not each boundary again.
    std::string wide = "{\\rtf1 \\trowd";
    for (size_t i = 0; i < n; ++i) {
        wide += "\\cellx1";
    }
    for (size_t i = 0; i < 1000; ++i) {
        wide += "\\intbl a\\cell\\row";
    }
    const std::u16string rows = Read(wide + "}");
    EXPECT_EQ(rows.size(), 1000u * (2 + 1 + 63 + 2));
    EXPECT_EQ(rows.substr(0, 70), u"\r\na" + std::u16string(63, u'\t') + u"\r\n\r\n");

    // The most text per byte: 64 nested rows of 63 cells opened by one character and closed
    // by four bytes each, again and again. It stays below 17 characters per byte.
    std::string nested = "{\\rtf1 ";
    for (int level = 1; level <= 64; ++level) {
        nested += "\\itap" + std::to_string(level) + "\\trowd";
        for (int cell = 0; cell < 63; ++cell) {
            nested += "\\cellx1";
        }
    }
    for (int i = 0; i < 2000; ++i) {
        nested += "\\itap64 x";
        for (int level = 0; level < 64; ++level) {
            nested += "\\row";
        }
    }
    nested += "}";
    const std::string nestedText = plenq::test::ReadEveryWay(nested);
    EXPECT_EQ(nestedText.size(), 2000u * (64 * 2 + 1 + 64 * (63 + 2)));
    EXPECT_LT(nestedText.size(), 17 * nested.size());
}

// Every corpus file is read without a crash and with the same text through every entry point
// (the differential test against the control compares the text itself).
TEST(ReadRtfPlainText, ReadsEveryCorpusFile) {
    const std::filesystem::path corpus = PLENQ_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "corpus folder " << corpus << " is absent";
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        // Other files in the corpus folder are passed over.
        if (entry.path().extension() != ".rtf" && entry.path().extension() != ".RTF") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        SCOPED_TRACE(entry.path().string());
        // Trimming is on, which makes ReadEveryWay compare both forms of ExtractPlainText as well.
        const std::string text = plenq::test::ReadEveryWay(bytes.str(), true);
        // One source byte can become three in UTF-8, as the euro sign does. This bound is meant
        // for the corpus documents: nested table rows can exceed it, as the test above shows.
        EXPECT_LE(text.size(), 3 * bytes.str().size() + 3);
        ++files;
    }
    // A folder that exists but holds no RTF file must not count as a pass.
    EXPECT_GT(files, 0u);
}

}  // namespace
