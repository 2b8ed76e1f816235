// Helpers shared by the converter tests: conversions written and compared as UTF-8, so that
// the tables of cases read like the RTF and HTML they stand for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "collected_pieces.h"
#include "common/run_time_error.h"
#include "common/text_encoding.h"
#include "converter/convert_rtf.h"

namespace plenq::test {

#ifdef PLENQ_CONVERTER_DLL_TESTS
// The Windows test program runs every case through RTF_TO_HTML of the DLL as well; a failed
// call raises RunTimeError with the number of its error.
std::u16string ConvertThroughDll(std::u16string_view rtf, std::u16string_view options);
#endif

// The HTML of one way of converting, or the number of the error it raised.
struct Outcome {
    std::u16string html;
    int error = 0;
};

template <typename Convert>
Outcome OutcomeOf(Convert convert) {
    Outcome outcome;
    try {
        outcome.html = convert();
    } catch (const RunTimeError& e) {
        outcome.error = e.number();
    }
    return outcome;
}

inline void ExpectSameOutcome(const Outcome& other, const Outcome& expected, const char* way) {
    EXPECT_EQ(other.error, expected.error) << "error through " << way;
    EXPECT_EQ(EncodeUtf8(other.html), EncodeUtf8(expected.html)) << "HTML through " << way;
}

// Converts through ConvertRTF (which the DLL calls), through the byte entry point whole and
// streamed (which the tool calls), and in the Windows test program through the DLL too;
// expects the same HTML or the same error from all of them, and through the UTF-8 entry point.
// A streamed conversion that fails must have handed out nothing. Returns the HTML or raises
// the error.
inline std::u16string ConvertAllWays(std::u16string_view rtf, std::u16string_view options) {
    const Outcome view = OutcomeOf([&] { return ConvertRTF(rtf, options); });
#ifdef PLENQ_CONVERTER_DLL_TESTS
    ExpectSameOutcome(OutcomeOf([&] { return ConvertThroughDll(rtf, options); }), view,
                      "RTF_TO_HTML");
#endif
    // The byte form (the tool's) on the same document as Windows-1252 bytes, where it has them.
    bool bytes = true;
    for (char16_t c : rtf) {
        bytes = bytes && Windows1252Byte(c) >= 0;
    }
    if (bytes) {
        const std::string rtfBytes = EncodeWindows1252(rtf);
        const std::string optionBytes = EncodeUtf8(options);
        ExpectSameOutcome(
            OutcomeOf([&] {
                return DecodeUtf8(ConvertRtfToHtml(rtfBytes, std::string_view(optionBytes)));
            }),
            view, "the byte entry point");
        CollectedPieces pieces;
        const Outcome streamed = OutcomeOf([&] {
            ConvertRtfToHtml(rtfBytes, ParseHtmlOptions(optionBytes), pieces);
            return DecodeUtf8(pieces.Joined());
        });
        ExpectSameOutcome(streamed, view, "the streamed byte entry point");
        if (streamed.error != 0) {
            EXPECT_TRUE(pieces.pieces.empty()) << "handed out by a streamed conversion that failed";
        }
    }
    // The UTF-8 entry point, where the document is whole characters.
    bool characters = true;
    for (size_t i = 0; i < rtf.size() && characters; ++i) {
        const char16_t c = rtf[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < rtf.size() && rtf[i + 1] >= 0xDC00 &&
            rtf[i + 1] <= 0xDFFF) {
            ++i;
        } else {
            characters = c < 0xD800 || c > 0xDFFF;
        }
    }
    if (characters) {
        const std::string utf8 = EncodeUtf8(rtf);
        const std::string optionBytes = EncodeUtf8(options);
        ExpectSameOutcome(
            OutcomeOf([&] {
                return DecodeUtf8(ConvertRtfToHtmlFromUtf8(utf8, std::string_view(optionBytes)));
            }),
            view, "the UTF-8 entry point");
    }
    if (view.error != 0) {
        throw RunTimeError(view.error);
    }
    return view.html;
}

// Converts RTF given as UTF-8 (every way) and returns the HTML as UTF-8.
inline std::string Html(std::string_view rtf, std::string_view options = {}) {
    return EncodeUtf8(ConvertAllWays(DecodeUtf8(rtf), DecodeUtf8(options)));
}

// The error number the conversion raises, or 0 when it succeeds.
inline int ErrorOf(std::string_view rtf, std::string_view options = {}) {
    try {
        Html(rtf, options);
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

struct Case {
    std::string_view rtf;
    std::string_view html;
    std::string_view options = {};
};

struct ErrorCase {
    std::string_view rtf;
    int error;
    std::string_view options = {};
};

inline void ExpectConversions(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "RTF: " << c.rtf << "  options: " << c.options);
        try {
            EXPECT_EQ(Html(c.rtf, c.options), c.html);
        } catch (const RunTimeError& e) {
            ADD_FAILURE() << "error " << e.number() << ": " << e.description();
        }
    }
}

inline void ExpectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "RTF: " << c.rtf << "  options: " << c.options);
        EXPECT_EQ(ErrorOf(c.rtf, c.options), c.error);
    }
}

// Joins pieces of text. (Used instead of "literal" + temporary, which g++ 12 at -O3 warns
// about with a false -Wrestrict.)
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
    std::string out;
    (out.append(pieces), ...);
    return out;
}

// Compares long outputs by their lengths and first difference instead of printing them whole.
inline void ExpectLongText(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return;
    }
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    const size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << "length " << actual.size() << ", expected " << expected.size()
                  << "; first difference at " << at << ":\n  actual:   ..."
                  << actual.substr(from, 80) << "\n  expected: ..." << expected.substr(from, 80);
}

// Repeats a piece of RTF `count` times.
inline std::string Repeat(std::string_view piece, size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace plenq::test
