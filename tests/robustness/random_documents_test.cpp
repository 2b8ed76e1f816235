// Random documents built from RTF fragments: the converter must end every one of them with a
// result or a run-time error, never a crash, a hang or another exception.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/run_time_error.h"
#include "converter/convert_rtf.h"

namespace plenq {
namespace {

// Pieces are joined with nothing between them, so neighbours can merge into new tokens: "\\b"
// followed by "text" reads as \btext, and a lone backslash before "{" makes an escaped brace.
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
    u"\\cf0",
    u"\\cf99",
    u"\\fs24",
    u"\\fs-3",
    u"\\f0",
    u"\\f7",
    u"\\plain",
    u"\\par",
    u"\\pard",
    u"\\qc",
    u"\\qr",
    u"\\bullet",
    u"\\pnlvlblt",
    u"\\pntext",
    u"\\pntxta",
    u"\\tab",
    u"\\*",
    u"\\pict",
    u"\\'e9",
    u"\\'99",
    u"\\'E",
    u"\\'",
    u"\\u8364?",
    u"\\u-10179?",
    u"\\u-8704?",
    u"\\uc0",
    u"\\uc2",
    u"\\u",
    u" ",
    u"  ",
    u"text",
    u"a<b&c>",
    u"\r\n",
    u"\r",
    u"\n",
    u"\r\n\r\n",
    u"{\\colortbl;\\red255\\green0\\blue0;}",
    u"{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}",
    u"{\\stylesheet{\\s0 Normal;}}",
    u"{\\info{\\title t}}",
    u"\\list\\",
    u"\\listtable",
    u"\\colortbl",
    u"\\fonttbl",
    u"\\red",
    u"\\green",
    u"\\blue",
    u";",
    u";}}",
    u"\t",
    u"\u00e9",
    u"\U0001F600",
};

TEST(RandomDocuments, EndWithResultOrRunTimeError) {
    // The fixed seed makes the generator yield the same numbers on each run, so a failing round
    // can be repeated with the same standard library.
    std::mt19937 random(20261222);
    constexpr size_t kPieceCount = std::size(kPieces);
    // Both bounds are inclusive, so the highest index is the count minus one.
    std::uniform_int_distribution<size_t> piece(0, kPieceCount - 1);
    std::uniform_int_distribution<int> length(0, 80);
    const char16_t* options[] = {u"", u"+CR", u"-FF", u"+F=3", u"-ESC+CR"};
    int converted = 0;
    int failed = 0;
    for (int round = 0; round < 20000; ++round) {
        // Rounds 0, 3, 6 and so on are wrapped in an rtf group. As 3 and 5 share no factor,
        // fifteen rounds pair each option string with both wrapped and bare text.
        std::u16string doc = (round % 3 == 0) ? u"{\\rtf1 " : u"";
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            doc += kPieces[piece(random)];
        }
        if (round % 3 == 0) {
            doc += u"}";
        }
        try {
            // Any result will do; an exception other than RunTimeError leaves the loop and fails
            // the test.
            ConvertRTF(doc, options[round % 5]);
            ++converted;
        } catch (const RunTimeError& e) {
            EXPECT_TRUE(e.number() == 5 || e.number() == 6 || e.number() == 9 || e.number() == 13)
                << e.number();
            ++failed;
        }
    }
    // Without this check a converter that raised an error for every document would pass.
    EXPECT_GT(converted, 0);
    std::printf("converted %d, run-time errors %d\n", converted, failed);
}

}  // namespace
}  // namespace plenq
