// The streamed form hands out the HTML of the whole conversion in pieces, and nothing at all
// when the conversion fails, also where the error comes at the end of a large document.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "converter/chunks.h"
#include "converter/collected_pieces.h"
#include "converter/convert_rtf.h"

namespace plenq {
namespace {

using Collected = test::CollectedPieces;

// A document large enough for chunks and for several pieces, with header groups like a word
// processor's (a header word ending in digits before the cut), and `end` before its last
// brace.
std::string LargeDocument(std::string_view end) {
    std::string doc =
        "{\\rtf1\\ansi\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n";
    for (int i = 0; doc.size() < (6u << 20); ++i) {
        doc +=
            "\\pard\\qc \\b Title " + std::to_string(i) +
            "\\b0\\par\r\n\\pard\\f1\\cf1 caf\\'e9 & <text> \\i it\\i0\\fs28  big\\fs24 \\u8364? "
            "and more text\\par\r\n";
    }
    doc += end;
    doc += "}";
    return doc;
}

TEST(Streamed, PiecesJoinToTheWholeConversion) {
    const std::string doc = LargeDocument("");
    for (unsigned threads : {1u, 4u}) {
        HtmlOptions options;
        options.threads = threads;
        const std::string whole = ConvertRtfToHtml(doc, options);
        Collected bytes;
        ConvertRtfToHtml(doc, options, bytes);
        EXPECT_GT(bytes.pieces.size(), 1u) << threads << " threads";
        EXPECT_EQ(bytes.Joined(), whole) << threads << " threads";
        Collected utf8;
        ConvertRtfToHtmlFromUtf8(doc, options, utf8);
        EXPECT_GT(utf8.pieces.size(), 1u) << threads << " threads";
        EXPECT_EQ(utf8.Joined(), whole) << threads << " threads";
    }
    // UTF-8 that is not ASCII goes through in one piece.
    const std::string utf8 = "{\\rtf1 caf\xC3\xA9 \\b x}";
    Collected one;
    ConvertRtfToHtmlFromUtf8(utf8, HtmlOptions{}, one);
    ASSERT_EQ(one.pieces.size(), 1u);
    EXPECT_EQ(one.pieces[0], ConvertRtfToHtmlFromUtf8(utf8, HtmlOptions{}));
}

// HTML 50 times the size of the document: the chunks stop at their share of held HTML and the
// true run converts the rest of each, the last one included, to the same result.
TEST(Streamed, AmplifyingDocumentOnThreads) {
    std::string doc = "{\\rtf1{\\fonttbl{\\f0 " + std::string(40, '"') +
                      ";}}{\\colortbl;\\red-99\\green-99\\blue-99;\\red-98\\green-98\\blue-98;}";
    std::string paragraph = "\\pard\\f0\\fs60\\cf1\\b\\i\\ul\\strike\\super\\sub x";
    for (int i = 0; i < 200; ++i) {
        paragraph += "\\cf2\\_\\cf1\\_";
    }
    paragraph += "\\par\r\n";
    while (doc.size() < (5u << 20)) {
        doc += paragraph;
    }
    doc += "tail}";
    const std::string whole = ConvertRtfToHtml(doc, HtmlOptions{});
    ASSERT_GT(whole.size(), 40 * doc.size());
    for (unsigned threads : {2u, 4u, 8u}) {
        HtmlOptions options;
        options.threads = threads;
        Collected sink;
        ConvertRtfToHtml(doc, options, sink);
        size_t largest = 0;
        for (const std::string& piece : sink.pieces) {
            largest = std::max(largest, piece.size());
        }
        EXPECT_LE(largest, 2 * converter::kHeldOutputPerChunk) << threads << " threads";
        EXPECT_TRUE(sink.Joined() == whole) << threads << " threads";
    }
}

// Chunks whose HTML differs widely in size (hidden text that writes nothing, plain text,
// formatting that writes many tags for each character) share the same few buffers and run ahead
// of each other by as much as the threads allow; the pieces still join to the one-pass HTML.
TEST(Streamed, ChunksOfVeryDifferentOutputOnManyThreads) {
    std::string doc =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n";
    std::mt19937 random(7);
    for (int i = 0; doc.size() < (9u << 20); ++i) {
        switch (random() % 4) {
            case 0:  // many lines that write nothing
                for (int k = 0; k < 400; ++k) {
                    doc += "\\pard\\v hidden words that leave no trace\\v0\\par\r\n";
                }
                break;
            case 1:  // a long plain paragraph
                doc += "\\pard ";
                for (int k = 0; k < 3000; ++k) {
                    doc += "plain words & more ";
                }
                doc += "\\par\r\n";
                break;
            case 2:  // tags for every character
                doc += "\\pard\\f1 ";
                for (int k = 0; k < 4000; ++k) {
                    doc += "\\b\\cf1 x\\b0\\cf2\\i y\\i0 ";
                }
                doc += "\\par\r\n";
                break;
            default:  // short paragraphs, each line its own
                for (int k = 0; k < 300; ++k) {
                    doc += "\\pard\\qc\\fs" + std::to_string(20 + k % 9) + " line " +
                           std::to_string(i) + "\\par\r\n";
                }
        }
    }
    doc += "}";
    const std::string whole = ConvertRtfToHtml(doc, HtmlOptions{});
    for (unsigned threads : {2u, 3u, 8u, 15u}) {
        HtmlOptions options;
        options.threads = threads;
        Collected sink;
        ConvertRtfToHtml(doc, options, sink);
        EXPECT_GT(sink.pieces.size(), 1u) << threads << " threads";
        EXPECT_TRUE(sink.Joined() == whole) << threads << " threads";
    }
}

TEST(Streamed, AnErrorAtTheEndReachesTheSinkFirst) {
    // Overflowing parameters at the end, some cut in two by a header group whose cut joins
    // them again.
    for (const char* end :
         {"\\fs99999999999 x", "\\cf1234{\\stylesheet{\\s0 Normal;}}5678901 x",
          "\\f{\\info{\\title T}}s12345678901 x", "\\uc-{\\info x}9999999999 y"}) {
        const std::string doc = LargeDocument(end);
        for (unsigned threads : {1u, 4u}) {
            HtmlOptions options;
            options.threads = threads;
            int expected = 0;
            try {
                ConvertRtfToHtml(doc, options);
            } catch (const RunTimeError& e) {
                expected = e.number();
            }
            EXPECT_EQ(expected, 6) << end;
            Collected sink;
            int number = 0;
            try {
                ConvertRtfToHtml(doc, options, sink);
            } catch (const RunTimeError& e) {
                number = e.number();
            }
            EXPECT_EQ(number, expected) << end << ", " << threads << " threads";
            EXPECT_TRUE(sink.pieces.empty()) << end << ", " << threads << " threads";
        }
    }
}

// The look for errors ahead and the conversion read words alike: every document that fails
// is one the streamed form converts whole first. Documents of pieces around the places where
// a word may end (spaces, lone CR and LF, CR LF, braces, escapes, other punctuation), binary
// data that holds or hides a parameter, header groups that cut a word in two, skipped groups.
TEST(Streamed, EveryFailingDocumentIsConvertedWholeFirst) {
    const char* const pieces[] = {"\\fs2147483648",
                                  "\\fs-2147483649",
                                  "\\cf99999999999",
                                  "\\f2147483648",
                                  "\\uc4294967296",
                                  "\\fs+2147483648",
                                  "\\u99999999999",
                                  "\\fs2147483647",
                                  "\\fs",
                                  "\\cf",
                                  "2147483648",
                                  "9",
                                  "00",
                                  "-",
                                  "+",
                                  " ",
                                  "\r",
                                  "\n",
                                  "\r\n",
                                  "\t",
                                  ";",
                                  ".",
                                  "{",
                                  "}",
                                  "\\",
                                  "\\'41",
                                  "\\bin4 ",
                                  "\\bin12 ",
                                  "\\bin99999999999 ",
                                  "\\bin-1 ",
                                  "{\\*",
                                  "{\\pict",
                                  "{\\pntext ",
                                  "{\\stylesheet{\\s0 N;}}",
                                  "{\\info{\\title T}}",
                                  "{\\listtable x}",
                                  "x",
                                  "\\par ",
                                  "\\b "};
    std::mt19937 random(7);
    size_t failing = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string doc = random() % 2 == 0 ? "{\\rtf1{\\fonttbl{\\f0 A;}}" : "{\\rtf1 ";
        const size_t count = 1 + random() % 12;
        for (size_t k = 0; k < count; ++k) {
            doc += pieces[random() % std::size(pieces)];
        }
        doc += "}";
        bool fails = false;
        try {
            ConvertRtfToHtml(doc, HtmlOptions{});
        } catch (const RunTimeError&) {
            fails = true;
        }
        if (fails) {
            ++failing;
            EXPECT_TRUE(converter::ConvertsWholeFirst(doc, HtmlOptions{})) << doc;
        }
    }
    EXPECT_GT(failing, 1000u) << "the documents no longer try the look ahead";
}

// The look ahead tests the text in blocks: a parameter of ten digits or more is found wherever
// it starts and ends, and one of nine digits is not taken for one.
TEST(Streamed, TheLookAheadFindsAnOverflowAtEveryPlace) {
    for (size_t before = 0; before < 40; ++before) {
        const std::string text(before, 'x');
        for (size_t after : {0u, 1u, 7u, 16u, 33u}) {
            const std::string tail = " " + std::string(after, 'y') + "}";
            const std::string overflowing = "{\\rtf1 " + text + "\\fs99999999999" + tail;
            const std::string fitting = "{\\rtf1 " + text + "\\fs999999999" + tail;
            EXPECT_TRUE(converter::ConvertsWholeFirst(overflowing, HtmlOptions{})) << overflowing;
            EXPECT_FALSE(converter::ConvertsWholeFirst(fitting, HtmlOptions{})) << fitting;
        }
    }
}

}  // namespace
}  // namespace plenq
