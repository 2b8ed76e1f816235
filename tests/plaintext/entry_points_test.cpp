// The ways into the portable reader: UTF-16 and UTF-8 documents with characters that
// Windows-1252 cannot hold, text handed to a sink in pieces, and random documents on which
// every entry point must agree.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "all_paths.h"
#include "common/text_encoding.h"
#include "plaintext/plain_text.h"
#include "plaintext/rtf_input.h"
#include "plaintext/rtf_reader.h"

namespace plenq {
namespace {

using detail::ReadDocument;
using detail::ReadOptions;
using detail::Utf8Text;
using detail::Windows1252Text;
using test::CollectedText;

// A character that Windows-1252 cannot hold reaches the reader as "{\uc1\uN?}", as it
// reaches the control: also where that changes the syntax around it.
TEST(ReadRtfPlainText, CharactersOutsideWindows1252AreEscapes) {
    const struct {
        const char* name;
        const char16_t* rtf;
        const char16_t* text;
    } cases[] = {
        {"in text", u"{\\rtf1\\ansi \u0141\u00F3d\u017A \U0001F600!}",
         u"\u0141\u00F3d\u017A \U0001F600!"},
        // The backslash makes a control symbol of the escape's brace, and the escape's
        // closing brace closes the document.
        {"after a backslash", u"{\\rtf1 a\\\u0141b}c", u"a{\u0141"},
        // \bin counts the bytes of the escape: the data ends inside it, and the rest of the
        // escape is read as RTF.
        {"binary data ending inside one", u"{\\rtf1 x\\bin3 \u0141z}", u"xc1\u0141"},
        {"binary data over one", u"{\\rtf1 x\\bin12 \u0141z}", u"xz"},
        {"as a fallback character", u"{\\rtf1 \\u8364\u0141z}", u"\u20AC\u0141z"},
        {"in a skipped destination", u"{\\rtf1 {\\*\\x \u0141}\u0142}", u"\u0142"},
        {"in a symbol font", u"{\\rtf1{\\fonttbl{\\f0\\fcharset2 S;}}\\f0 \u0141a}",
         u"\u0141\uF061"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string_view rtf = c.rtf;
        EXPECT_EQ(ReadRtfPlainText(rtf), c.text);
        EXPECT_EQ(ExtractPlainTextFromUtf8(EncodeUtf8(rtf)), EncodeUtf8(c.text));
        EXPECT_EQ(ReadDocument<char16_t>(rtf, {}),
                  ReadRtfPlainText(DecodeWindows1252(detail::RtfSourceBytes(rtf))));
    }
}

// Malformed UTF-8 reads as DecodeUtf8 reads it: each bad byte is U+FFFD.
TEST(ReadRtfPlainText, MalformedUtf8IsReplaced) {
    const std::string rtf = "{\\rtf1 a\xE4\xB8 b\xFF\\\xC3\xA9\\'e9}";
    EXPECT_EQ(ExtractPlainTextFromUtf8(rtf),
              EncodeUtf8(ExtractPlainText(std::u16string_view(DecodeUtf8(rtf)))));
    EXPECT_EQ(ExtractPlainTextFromUtf8(rtf), "a\xEF\xBF\xBD\xEF\xBF\xBD b\xEF\xBF\xBD\xC3\xA9");
    EXPECT_EQ(ExtractPlainTextFromUtf8("plain\xC3\xA9\xE4 text"), "plain\xC3\xA9\xEF\xBF\xBD text");
}

// What may still change is held back: spaces that may turn out to end the text, the last
// paragraph mark, and the rows still open; the rest reaches the sink early.
TEST(ExtractPlainText, HandsTheTextOnInPieces) {
    std::string document = "{\\rtf1\\ansi   ";
    for (int i = 0; i < 20000; ++i) {
        document += "line " + std::to_string(i) + "  \\par ";
    }
    const std::string whole = ExtractPlainText(std::string_view(document + "}"));
    CollectedText pieces;
    ExtractPlainText(std::string_view(document + "}"), pieces);
    EXPECT_EQ(pieces.text, whole);
    EXPECT_GT(pieces.pieces, 2u);
    EXPECT_TRUE(whole.starts_with("line 0  \r\nline 1  \r\n"));
    EXPECT_TRUE(whole.ends_with("\r\nline 19999"));

    const struct {
        const char* name;
        const char* tail;
        const char* end;  // how the text ends
    } endings[] = {
        {"spaces after the last mark", "   }", "line 19999  \r\n"},
        {"spaces only in the last paragraph", "\\par   }", "line 19999  \r\n\r\n"},
        // The row is dropped, and then the mark before it is the last one.
        {"unfinished row", "\\intbl a\\cell b}", "\r\nline 19999"},
        {"finished row", "\\intbl a\\cell\\row}", "line 19999  \r\n\r\na\t\t\r\n"},
        {"row opened before the paragraph's text", "x\\intbl a\\cell\\row}",
         "line 19999  \r\n\r\nxa\t\t\r\n"},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        CollectedText streamed;
        ExtractPlainText(std::string_view(document + e.tail), streamed);
        EXPECT_GT(streamed.pieces, 1u);
        EXPECT_TRUE(streamed.text.ends_with(e.end)) << streamed.text.substr(
            streamed.text.size() - std::min<size_t>(40, streamed.text.size()));
        EXPECT_EQ(streamed.text, ExtractPlainText(std::string_view(document + e.tail)));
    }
}

TEST(ExtractPlainText, TextThatIsNotRtfInPieces) {
    std::string text(100000, ' ');
    for (size_t i = 500; i < text.size() - 500; i += 7) {
        text[i] = i % 3 == 0 ? '\n' : 'x';
    }
    CollectedText streamed;
    ExtractPlainText(std::string_view(text), streamed);
    EXPECT_GT(streamed.pieces, 1u);
    EXPECT_EQ(streamed.text, ExtractPlainText(std::string_view(text)));
    EXPECT_EQ(streamed.text, test::ReadEveryWay(text, true));
    EXPECT_EQ(streamed.text.front(), 'x');
    EXPECT_EQ(streamed.text.back(), 'x');
}

// Random documents from RTF pieces, as bytes and as UTF-8: every entry point gives the same
// text, trimmed or not, in one piece or in many.
TEST(ReadRtfPlainText, EveryEntryPointAgreesOnRandomDocuments) {
    const char* const pieces[] = {
        "{",
        "}",
        "\\",
        "\\\\",
        "\\{",
        "\\*",
        "\\par ",
        "\\par",
        "\\pard",
        "\\line",
        "\\tab",
        "\\page",
        "\\sect ",
        "\\intbl ",
        "\\itap2 ",
        "\\itap0",
        "\\cell",
        "\\nestcell",
        "\\row",
        "\\nestrow",
        "\\trowd",
        "\\cellx100",
        "\\u8364?",
        "\\u-10179?",
        "\\u-8704?",
        "\\u0 ",
        "\\u65",
        "\\u-",
        "\\uc0 ",
        "\\uc2 ",
        "\\uc",
        "\\'e9",
        "\\'82",
        "\\'b1",
        "\\'",
        "\\'g",
        "\\bin2 ",
        "\\bin0",
        "\\bin",
        "\\f0 ",
        "\\f1 ",
        "\\f2 ",
        "\\f9",
        "\\fonttbl",
        "{\\fonttbl{\\f1\\fcharset128 J;}{\\f2\\fcharset2 S;}{\\f3\\cpg65001 U;}}",
        "\\deff1",
        "\\ansicpg1251",
        "\\ansicpg932",
        "\\ansicpg65001",
        "\\pc",
        "\\mac",
        "\\pict",
        "\\wmetafile8 ",
        "0100090000",
        "\\object",
        "\\result",
        "\\field",
        "\\fldinst",
        "\\fldrslt ",
        "\\header",
        "\\v",
        "\\b",
        "\\unknownword12",
        "\\-",
        "\\~",
        "\\_",
        "\\:",
        "\\\r\n",
        "\r\n",
        "\n",
        "\t",
        " ",
        "  ",
        "text",
        "a",
        "x y",
        "\xE9",
        "\x93",
        "\x81",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xC5",
        "\0",
        "?",
        "-3",
        "12",
    };
    std::mt19937 random(20261223);
    for (int d = 0; d < 3000; ++d) {
        std::string document = d % 16 == 0 ? "" : "{\\rtf1 ";
        const int count = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            const char* piece = pieces[random() % std::size(pieces)];
            // "\0" is a piece of one NUL byte.
            document.append(piece, piece[0] == '\0' ? 1 : std::char_traits<char>::length(piece));
        }
        SCOPED_TRACE(::testing::PrintToString(document));
        test::ReadEveryWay(document, d % 2 == 0);
        // The same bytes read as UTF-8, against the UTF-16 reading of their decoding.
        const std::u16string units = DecodeUtf8(document);
        EXPECT_EQ(ReadDocument<char>(Utf8Text{document}, {}),
                  EncodeUtf8(ReadDocument<char16_t>(std::u16string_view(units), {})));
        CollectedText streamed;
        ReadDocument<char>(Utf8Text{document}, {.trimSpaces = true, .flushBytes = 1}, streamed);
        EXPECT_EQ(streamed.text, EncodeUtf8(ExtractPlainText(std::u16string_view(units))));
        if (HasFailure()) {
            break;
        }
    }
}

}  // namespace
}  // namespace plenq
