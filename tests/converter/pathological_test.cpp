// Inputs that punish quadratic string handling or 16-bit positions, and documents that make
// the code lists work hard or write many tags. The benchmark script measures how their time
// grows with their size; here they are held to the counts the converter reports.
#include <iterator>
#include <random>
#include <string>

#include "conversion.h"
#include "converter/code_lists.h"
#include "converter/conversion_state.h"
#include "converter/output_bound.h"

namespace plenq::test {
namespace {

constexpr size_t kMany = 100000;

TEST(Pathological, LongSingleLine) {
    const std::string html = Html(Repeat(R"(\b x\b0 y)", kMany));
    EXPECT_EQ(html.size(), kMany * 9);
    ExpectLongText(html, Repeat("<b>x</b>y", kMany));
}

TEST(Pathological, LongDocumentsWithLoneLineEnds) {
    // Every lone LF or CR ends a line, as CR LF does.
    ExpectLongText(Html(Repeat("\\par x\n", kMany)), Repeat("<br>x", kMany));
    ExpectLongText(Html(Repeat("\\par x\r", kMany)), Repeat("<br>x", kMany));
    ExpectLongText(Html(Repeat("\\b x\n\\b0 y\r", kMany)), Repeat("<b>x</b>y", kMany));
}

TEST(Pathological, ManyHexadecimalEscapes) {
    ExpectLongText(Html(Repeat(R"(\'e9)", kMany)), Repeat("&eacute;", kMany));
    // A second "\super" finds the first, killed but not yet closed, and is not queued, so
    // every other sign is written plain.
    ExpectLongText(Html(Repeat(R"(\'99)", kMany / 10)), Repeat("<sup>TM</sup>TM", kMany / 20));
}

TEST(Pathological, ManyBreaksAfterTheLastText) {
    const std::string rtf = Cat("{\\rtf1 x", Repeat("\\par", kMany), "}");
    EXPECT_EQ(Html(rtf), "x");
    EXPECT_EQ(Html(rtf, "+CR"), "x");
    ExpectLongText(Html(Repeat("\\par\r\n", kMany) + "x", "+CR"), Repeat("<br>\r\n", kMany) + "x");
}

TEST(Pathological, DeeplyNestedBraces) {
    EXPECT_EQ(Html(Repeat("{", kMany) + "x" + Repeat("}", kMany)), "x");
    EXPECT_EQ(Html(Cat("a{\\*", Repeat("{", kMany), "x", Repeat("}", kMany), "}b")), "ab");
    EXPECT_EQ(Html(Cat("a", Repeat("{", kMany), "b")), "ab");
    constexpr size_t kBold = 5000;
    ExpectLongText(Html(Repeat("{\\b ", kBold) + "x" + Repeat("}", kBold) + "y"),
                   Repeat("<b>", kBold) + "x" + Repeat("</b>", kBold) + "y");
}

TEST(Pathological, LargeColourTable) {
    const std::string table = Cat("{\\colortbl;", Repeat("\\red1\\green2\\blue3;", kMany - 1),
                                  "\\red255\\green255\\blue254;}");
    EXPECT_EQ(Html(table + "\\cf100000 x\\cf1 y"),
              R"(<font color="#FFFFFE">x</font><font color="#010203">y</font>)");
}

TEST(Pathological, LongRunsOfSpacesAndPendingCodes) {
    ExpectLongText(Html(Cat("a\\par", Repeat(" ", kMany + 1), "\\b x")),
                   Cat("a", Repeat("&nbsp;", kMany), "<br><b>x</b>"));
    ExpectLongText(Html(Repeat("\\b", kMany) + " x"),
                   Repeat("<b>", kMany) + "x" + Repeat("</b>", kMany));
    EXPECT_EQ(Html(Cat("a{\\*", Repeat("\\x ", kMany), "}b")), "ab");
}

TEST(Pathological, LongDocumentWithHeaderGroupsAndBlankLines) {
    // Well over 32 KB, with blank lines after that mark and header groups cut out of it.
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\r\n" +
        Repeat("line\\par\r\n\r\n", 5000) +
        "{\\stylesheet{\\s0 Normal;}}\r\n\r\n{\\info{\\title T}}\r\n"
        "\\cf1 end}";
    ASSERT_GT(rtf.size(), 50000u);
    const std::string expected = Repeat("line<br>", 5000) + R"(<font color="#FF0000">end</font>)";
    ExpectLongText(Html(rtf), expected);
}

// The code-list steps of converting `rtf`, which must stay within `limit`: past it the
// conversion gives up at once, so that a document whose cost grows faster than its size fails
// at once instead of running on.
uint64_t CodeListWorkOf(std::string_view rtf, uint64_t limit) {
    uint64_t work = 0;
    converter::ConversionControl control;
    control.codeListStepLimit = limit;
    control.codeListWork = &work;
    EXPECT_NO_THROW(converter::ConvertRtfToHtml(rtf, HtmlOptions{}, control));
    return work;
}

// Code-list steps allowed per character of these documents (they take up to five).
constexpr uint64_t kStepsPerCharacter = 8;

// A document built from `n` repetitions of its pieces.
struct GrowingDocument {
    const char* name;
    std::string (*make)(size_t n);
};

const GrowingDocument kGrowingDocuments[] = {
    // Codes queued before any text and switched off in the reverse order of queueing.
    {"SwitchedOffInReverseOrder",
     [](size_t n) {
         return Cat(Repeat(R"(\b)", n), Repeat(R"(\i)", n), Repeat(R"(\i0)", n),
                    Repeat(R"(\b0)", n), " x");
     }},
    // Queued codes, then colour or alignment changes replacing the queued opening tag.
    {"QueuedCodesThenColourChanges",
     [](size_t n) {
         return Cat(R"({\colortbl;\red255\green0\blue0;\red0\green255\blue0;})", Repeat(R"(\b)", n),
                    Repeat(R"(\cf1 \cf2 )", n), "x");
     }},
    {"QueuedCodesThenAlignmentChanges",
     [](size_t n) { return Cat(Repeat(R"(\b)", n), Repeat(R"(\qc \qr )", n), "x"); }},
    // The same code switched off again and again around many open codes.
    {"RepeatedSwitchOffAroundOpenCodes",
     [](size_t n) { return Cat(R"(\b x)", Repeat(R"(\i)", n), " y", Repeat(R"(\b0)", n), " z"); }},
    // List items with no paragraph end between them (as in documents with bare line feeds).
    {"ListItemsWithoutParagraphEnds",
     [](size_t n) { return Cat(R"(\b x)", Repeat(R"({\pntext}y)", n)); }},
    {"ListItemsAroundNestedTables",
     [](size_t n) { return Cat(Repeat(R"(\qc\par x\qr\par y)", n), Repeat(R"({\pntext}z)", n)); }},
    // Open codes held back by a pending table, then many runs of text.
    {"CodesHeldBackByPendingTable",
     [](size_t n) {
         return Cat(R"(\i\qc)", Repeat(R"(\b)", n), " x", Repeat(R"(\ul y\ulnone)", n));
     }},
    // A list item marker and a paragraph end again and again over many killed codes.
    {"ListItemMarkersOverKilledCodes",
     [](size_t n) {
         return Cat(R"({\pntext}x)", Repeat(R"(\i)", n), R"( y}{\pntext}\par\par)",
                    Repeat(R"({\pntext}\par)", n), "z");
     }},
    // A group end or "\plain" kills every code, and the font check of the next text revives
    // the font codes, one more for every repetition: all of them in one step each time.
    {"GroupEndsOverRevivedFontCodes", [](size_t n) { return Cat(Repeat(R"(}\cf1 x)", n), "}"); }},
    {"PlainOverRevivedFontCodes", [](size_t n) { return Repeat(R"(\plain\cf1 x)", n); }},
    {"GroupEndsOverRevivedFontCodesAndBold",
     [](size_t n) { return Cat(Repeat(R"(}\cf1\b x)", n), "}"); }},
};

void PrintTo(const GrowingDocument& d, std::ostream* os) {
    *os << d.name;
}

class Growth : public testing::TestWithParam<GrowingDocument> {};

// From 10^4 to 10^6 repetitions the output grows by the same amount for every repetition, and
// the code lists take a few steps per character.
TEST_P(Growth, OutputAndCodeListWorkLinearInTheDocument) {
    const GrowingDocument& d = GetParam();
    const size_t one = Html(d.make(1)).size();
    const size_t step = Html(d.make(2)).size() - one;
    for (const size_t n : {size_t{10000}, size_t{100000}, size_t{1000000}}) {
        SCOPED_TRACE(testing::Message() << "repetitions: " << n);
        const std::string rtf = d.make(n);
        EXPECT_LE(CodeListWorkOf(rtf, kStepsPerCharacter * rtf.size()),
                  kStepsPerCharacter * rtf.size());
        std::string html;
        ASSERT_NO_THROW(html = Html(rtf));
        EXPECT_EQ(html.size(), one + (n - 1) * step);
    }
}

INSTANTIATE_TEST_SUITE_P(Pathological, Growth, testing::ValuesIn(kGrowingDocuments),
                         [](const testing::TestParamInfo<GrowingDocument>& info) {
                             return std::string(info.param.name);
                         });

// Pieces of a few control words and text, drawn at random from words that queue, switch off,
// kill and revive codes, each repeated 20,000 times after a run that may leave many codes open:
// the code lists take a few steps per character whatever the piece.
TEST(Pathological, RandomPiecesRepeatedTakeFewStepsPerCharacter) {
    const char* const words[] = {"}",
                                 "{",
                                 R"(\plain)",
                                 R"(\cf1 )",
                                 R"(\cf2 )",
                                 R"(\cf0 )",
                                 R"(\b )",
                                 R"(\b0 )",
                                 R"(\i )",
                                 R"(\i0 )",
                                 R"(\ul )",
                                 R"(\ulnone )",
                                 R"(\strike )",
                                 R"(\strike0 )",
                                 R"(\super )",
                                 R"(\sub )",
                                 R"(\nosupersub )",
                                 R"(\fs24 )",
                                 R"(\fs30 )",
                                 R"(\f0 )",
                                 R"(\f1 )",
                                 R"(\par )",
                                 R"(\pard )",
                                 R"(\qc )",
                                 R"(\qr )",
                                 R"(\line )",
                                 R"(\tab )",
                                 R"({\pntext})",
                                 R"({\pntext\'b7})",
                                 R"(\pnlvlblt )",
                                 R"({\*\x})",
                                 R"(\'99)",
                                 R"(\'e9)",
                                 " x",
                                 "y",
                                 R"(\b\i\ul x)"};
    const std::string header = R"({\rtf1{\fonttbl{\f0 A;}{\f1 B;}})"
                               R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})";
    std::mt19937 random(20);
    auto pick = [&](size_t count) {
        std::string s;
        for (size_t k = 0; k < count; ++k) {
            s += words[random() % std::size(words)];
        }
        return s;
    };
    for (int round = 0; round < 150; ++round) {
        const std::string open = random() % 2 == 0 ? Repeat(pick(1 + random() % 3), 80) : "";
        const std::string piece = pick(1 + random() % 6);
        const std::string rtf = Cat(header, open, Repeat(piece, 20000), "}");
        SCOPED_TRACE(testing::Message() << "after " << open.size() << " characters: " << piece);
        EXPECT_LE(CodeListWorkOf(rtf, kStepsPerCharacter * rtf.size()),
                  kStepsPerCharacter * rtf.size());
    }
}

// Faces are cut when the font table is read, so that a font switch writes at most 31 of
// their characters: 1,000-character faces switched back and forth give 106 characters of
// HTML per switch pair, not 2,000 more for every pair.
TEST(Pathological, LongFacesAreCutOnce) {
    const std::string rtf = Cat(R"({\fonttbl{\f0 )", std::string(1000, 'A'), R"(;}{\f1 )",
                                std::string(1000, 'B'), ";}}", Repeat(R"(\f0 x\f1 y)", 20000));
    const std::string html = Html(rtf);
    EXPECT_EQ(html.size(), 106u * 20000);
    EXPECT_EQ(html.substr(0, 53), Cat(R"(<font face=")", std::string(31, 'A'), R"(">x</font>)"));
}

// Documents built to write as much HTML per character as they can stay within the bound
// that the code guarantees (converter/output_bound.h).
TEST(Pathological, OutputWithinTheBoundForTheWorstDocumentsFound) {
    // A face of double quotes (each written as "&quot;"), colours of three 8-digit components
    // and one code of every other tag inside the font, closed and opened again by a colour
    // change before every character.
    const std::string header =
        Cat(R"({\fonttbl{\f0 )", std::string(40, '"'),
            R"(;}}{\colortbl;\red-99\green-99\blue-99;\red-98\green-98\blue-98;})");
    const std::string openAll = R"(\f0\fs60\cf1{\pntext}\b\i\ul\strike\super\sub x)";
    const std::string cases[] = {
        Cat(header, openAll, Repeat(R"(\cf2\_\cf1\_)", 5000)),
        Cat(header, openAll, Repeat(R"(\cf2\'99\cf1\'99)", 5000)),
        // The best of an evolutionary search over control words for short documents.
        Cat(header,
            R"(\f0\_\b\cf2\'99\b0\b0\b0\strike\_\b\fs60\'99\uc0\b0\b0{\pntext}&\cf1\_\par\'99x\i)"
            R"(\fs24\'99&\cf2\ul\_\cf1\b\_\cf2\_\fs60\u0\fs24\u0\cf1\_\cf2 &\f1\'99&\fs60\'99\_)"
            R"(\qc\f0\'99\~\fs24\'99&\cf2\~\f1\'99&\f0\'99\i0\i0\par)",
            Repeat(R"(\i0)", 31), R"(\u0{\pntext}&\f1\~\f0\'99)", "\n",
            R"(\fs60\'99&\sub\cf1\_\par\'99\~\cf2\_\cf1\_\f1\'99x)"),
    };
    for (const std::string& rtf : cases) {
        for (const char* options : {"", "+CR"}) {
            const std::string html = Html(rtf, options);
            // Counted in UTF-16 units, as the bound is; this HTML is ASCII.
            EXPECT_LE(html.size(), converter::kMaxHtmlPerRtfCharacter * rtf.size());
            EXPECT_GT(html.size(), 30 * rtf.size()) << "no longer a demanding case";
        }
    }
}

}  // namespace
}  // namespace plenq::test
