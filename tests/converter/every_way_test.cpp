// Every way of converting gives the same HTML: Windows-1252 bytes and UTF-16 units, in one pass
// and in chunks on 2, 3 and 8 threads (the chunks made small here so that short documents are
// cut into many).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "common/text_encoding.h"
#include "converter/convert_rtf.h"

namespace plenq {
namespace {

using converter::ConvertBytesInChunks;
using converter::ConvertUnitsInChunks;

// The HTML as UTF-8, or "error N".
template <class Convert>
std::string Result(Convert convert) {
    try {
        return convert();
    } catch (const RunTimeError& e) {
        return "error " + std::to_string(e.number());
    }
}

// Converts every way and reports the first way that differs from the UTF-16 pass.
void ExpectEveryWayAlike(const std::u16string& rtf, const std::u16string& options, size_t chunkSize,
                         const std::string& name) {
    const std::string expected = Result([&] { return EncodeUtf8(ConvertRTF(rtf, options)); });
    bool bytes = true;
    for (char16_t c : rtf) {
        bytes = bytes && Windows1252Byte(c) >= 0;
    }
    const std::string rtfBytes = bytes ? EncodeWindows1252(rtf) : std::string();
    const std::string optionBytes = EncodeUtf8(options);
    if (bytes) {
        EXPECT_EQ(Result([&] { return ConvertRtfToHtml(rtfBytes, std::string_view(optionBytes)); }),
                  expected)
            << name << ": bytes in one pass";
    }
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        EXPECT_EQ(Result([&] {
                      return EncodeUtf8(ConvertUnitsInChunks(rtf, options, threads, chunkSize));
                  }),
                  expected)
            << name << ": UTF-16 in chunks on " << threads << " threads";
        if (bytes) {
            EXPECT_EQ(Result([&] {
                          return ConvertBytesInChunks(rtfBytes, optionBytes, threads, chunkSize);
                      }),
                      expected)
                << name << ": bytes in chunks on " << threads << " threads";
        }
    }
}

// Pieces of RTF that change the state in every way the converter has, with paragraph starts
// often enough for many chunks.
constexpr const char16_t* kPieces[] = {
    u"{",
    u"}",
    u"\\",
    u"\\\\",
    u"\\{",
    u"\\}",
    u"\\b",
    u"\\b0",
    u"\\i",
    u"\\i0",
    u"\\ul",
    u"\\ulnone",
    u"\\strike",
    u"\\strike0",
    u"\\super",
    u"\\sub",
    u"\\nosupersub",
    u"\\cf1",
    u"\\cf2",
    u"\\cf0",
    u"\\fs24",
    u"\\fs40",
    u"\\f0",
    u"\\f1",
    u"\\plain",
    u"\\par",
    u"\\pard",
    u"\\pard ",
    u"\\qc",
    u"\\qr",
    u"\\bullet",
    u"\\pnlvlblt",
    u"{\\pntext\\f1\\'b7\\tab}",
    u"\\pntxta",
    u"\\tab",
    u"{\\*\\x y}",
    u"{\\pict 0a}",
    u"\\'e9",
    u"\\'99",
    u"\\'",
    u"\\u8364?",
    u"\\u-10179?",
    u"\\u-8704?",
    u"\\uc0",
    u"\\uc2",
    u"\\u233&x",
    u" ",
    u"  ",
    u"text",
    u"a<b&c>",
    u"\r\n",
    u"\r\n\r\n",
    u"\n",
    u"\r",
    u"\u00e9",
    u"\u4e2d",
    u"\\line",
    u"\\~x",
    u"\\f2",
    u"\\f3",
    u"\\'82\\'a0",
    u"\\'81",
    u"\\'c8",
};

// Pieces of the documents of the second generated test: binary data (with braces, backslashes
// and line ends in it, inside pictures and ignorable groups, reaching over line ends and the
// next paragraphs) and words whose delimiter space belongs to the text after them.
constexpr const char16_t* kMorePieces[] = {
    u"\\bin3 {}\\",
    u"{\\pict\\bin5 \r\n}}\\}",
    u"{\\*\\x\\bin2 }{}",
    u"\\bin0 ",
    u"\\bin-2 ",
    u"\\bin40 ",
    u"\\bin7",
    u"\\u233? x",
    u"\\~b ",
    u"caf\\'e9 ",
};

std::u16string GeneratedDocument(std::mt19937& random, bool more = false) {
    std::uniform_int_distribution<size_t> piece(
        0, std::size(kPieces) + (more ? std::size(kMorePieces) : 0) - 1);
    std::uniform_int_distribution<int> words(0, 30);
    std::uniform_int_distribution<int> paragraphs(1, 60);
    // Some documents in another code page, with fonts in others again.
    std::u16string doc =
        random() % 3 == 0 ? u"{\\rtf1\\ansi\\ansicpg1251\\deff3" : u"{\\rtf1\\ansi";
    doc +=
        u"{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}{\\f2\\fcharset128 MS;}{\\f3\\fcharset238 CE;}}"
        u"{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n";
    const int n = paragraphs(random);
    for (int p = 0; p < n; ++p) {
        // Most paragraphs start a line; some go on in the same line.
        doc += random() % 4 == 0 ? u"\\pard " : u"\r\n\\pard ";
        const int w = words(random);
        for (int i = 0; i < w; ++i) {
            const size_t k = piece(random);
            doc += k < std::size(kPieces) ? kPieces[k] : kMorePieces[k - std::size(kPieces)];
        }
    }
    doc += u"}\r\n";
    return doc;
}

TEST(EveryWay, GeneratedDocuments) {
    std::mt19937 random(20261223);
    const char16_t* options[] = {u"", u"+CR", u"-FF+F=3", u"-ESC"};
    for (int round = 0; round < 3000; ++round) {
        const std::u16string doc = GeneratedDocument(random);
        ExpectEveryWayAlike(doc, options[round % 4], 24 + round % 200,
                            "document " + std::to_string(round));
        if (HasFailure()) {
            ADD_FAILURE() << EncodeUtf8(doc);
            return;
        }
    }
}

TEST(EveryWay, GeneratedDocumentsWithBinaryData) {
    std::mt19937 random(20270104);
    for (int round = 0; round < 1000; ++round) {
        const std::u16string doc = GeneratedDocument(random, true);
        ExpectEveryWayAlike(doc, round % 2 == 0 ? u"" : u"+CR", 24 + round % 200,
                            "document " + std::to_string(round));
        if (HasFailure()) {
            ADD_FAILURE() << EncodeUtf8(doc);
            return;
        }
    }
}

TEST(EveryWay, CorpusDocuments) {
    const std::filesystem::path corpus = PLENQ_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no corpus at " << corpus;
    }
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".tsv" ||
            entry.path().extension() == ".md") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::u16string rtf = DecodeWindows1252(bytes.str());
        ExpectEveryWayAlike(rtf, u"+CR", 512, entry.path().filename().string());
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace plenq
