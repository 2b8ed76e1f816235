/*
 * Checks EncodeCode128 against fixed results, rejected characters, 16-bit limits and round trips.
 * A symbol is a start character (204 or 205), the data, a check character and the stop character
 * 206, all compared as Windows-1252 codes. Decode turns such a symbol back into text by its own
 * arithmetic, and ExpectRoundTrip compares that with the input, so long or random texts need no
 * stored results.
 */
#include <plenq/barcode.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "common/text_encoding.h"

namespace plenq {
namespace {

std::u16string FromCodes(const std::vector<int>& codes) {
    std::string bytes(codes.begin(), codes.end());
    return DecodeWindows1252(bytes);
}

std::vector<int> ToCodes(std::u16string_view text) {
    std::vector<int> codes;
    for (char16_t c : text) {
        codes.push_back(Windows1252Byte(c));
    }
    return codes;
}

// Gives the number of the RunTimeError thrown, or 0 when the call succeeds; an exception of
// another type passes through and fails the test.
int ErrorOf(std::u16string_view text) {
    try {
        EncodeCode128(text);
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(Code128, TableOfResults) {
    struct Case {
        std::vector<int> input;
        std::vector<int> expected;
    };
    // Values up to 94 appear as code value + 32, higher ones as value + 100. "1234" starts with
    // 205 (value 105), then the pairs 12 and 34 give 44 and 66. The check sum is 105 + 1*12 + 2*34
    // = 185, and 185 mod 103 = 82 gives 114. In "AB12345" the run of digits is odd, so "1" stays a
    // single character before the switch 199 and the pairs 23 and 45 follow.
    const std::vector<Case> cases = {
        {{}, {}},
        {{'1'}, {204, 49, 50, 206}},
        {{'1', '2'}, {204, 49, 50, 86, 206}},
        {{'1', '2', '3', '4'}, {205, 44, 66, 114, 206}},
        {{'1', '2', '3', '4', '5'}, {205, 44, 66, 200, 53, 86, 206}},
        {{'9', '9', '9', '9'}, {205, 199, 199, 125, 206}},
        {{'A', 'B'}, {204, 65, 66, 202, 206}},
        {{'A', 'B', '1', '2', '3', '4'}, {204, 65, 66, 199, 44, 66, 202, 206}},
        {{'A', 'B', '1', '2', '3', '4', '5'}, {204, 65, 66, 49, 199, 55, 77, 39, 206}},
        {{'A', '1', '2', '3', '4', '5', '6', 'B'}, {204, 65, 199, 44, 66, 88, 200, 66, 112, 206}},
        {{'A', 198, 'B'}, {204, 65, 198, 66, 55, 206}},
    };
    for (const Case& c : cases) {
        const std::u16string input = FromCodes(c.input);
        EXPECT_EQ(ToCodes(EncodeCode128(input)), c.expected) << EncodeUtf8(input);
    }
}

TEST(Code128, InvalidCharactersGiveEmptyResult) {
    // U+00C5 and U+00C7 are the neighbours of U+00C6 (code 198), which the table above accepts as
    // data.
    for (char16_t bad : {u'\0', u'\t', u'\x1F', u'\x7F', u'\u20AC', u'\u00C5', u'\u00C7', u'\u00E9',
                         u'\u00FF', u'\u0081'}) {
        // One bad character empties the whole result, whether valid text stands before it or after
        // it.
        EXPECT_EQ(EncodeCode128(std::u16string(u"AB12") + bad), u"") << int(bad);
        EXPECT_EQ(EncodeCode128(std::u16string(1, bad) + u"1234"), u"") << int(bad);
    }
}

TEST(Code128, UnrepresentableCharacterCountsAsQuestionMark) {
    // Windows-1252 has no byte for these; the conversion substitutes "?", a valid character.
    EXPECT_EQ(EncodeCode128(u"a\u4E2Db"), EncodeCode128(u"a?b"));
    EXPECT_EQ(EncodeCode128(u"\u0142"), EncodeCode128(u"?"));
    EXPECT_EQ(EncodeCode128(std::u16string(1, u'\xD800')), EncodeCode128(u"?"));
}

TEST(Code128, SixteenBitLimits) {
    // "z" has the value 90, and the position times the value must fit in 16 signed bits: 364 * 90
    // = 32760 does, 365 * 90 = 32850 exceeds 32767.
    const std::u16string z364(364, u'z');
    std::vector<int> expected = {204};
    expected.insert(expected.end(), 364, 122);
    const std::vector<int> got = ToCodes(EncodeCode128(z364));
    ASSERT_EQ(got.size(), 367u);
    // The last two codes are the check and stop characters; the check value itself is not compared
    // here.
    EXPECT_EQ(std::vector<int>(got.begin(), got.end() - 2), expected);
    EXPECT_EQ(got.back(), 206);

    EXPECT_EQ(ErrorOf(std::u16string(365, u'z')), kOverflow);
    EXPECT_EQ(ErrorOf(std::u16string(32768, u'A')), kOverflow);
    // The length limit applies before the characters are looked at.
    EXPECT_EQ(ErrorOf(std::u16string(32768, u'\u00E9')), kOverflow);
    // Spaces have the value 0, so only the position arithmetic can overflow.
    EXPECT_EQ(ErrorOf(std::u16string(32765, u' ')), kOverflow);
    EXPECT_EQ(ErrorOf(std::u16string(32767, u' ')), kOverflow);
    const std::u16string spaces = EncodeCode128(std::u16string(30000, u' '));
    ASSERT_EQ(spaces.size(), 30003u);
    EXPECT_EQ(spaces.substr(30001), u"!\u00CE");  // check value 104 mod 103 = 1
}

// Turns font text back into data, or nothing when it is not a well-formed symbol with a
// correct check character.
std::optional<std::u16string> Decode(std::u16string_view font) {
    std::vector<int> values;
    for (int code : ToCodes(font)) {
        // Reverses the mapping from values to codes: 32 to 126 give 0 to 94, and 195 to 206 give
        // 95 to 106.
        if (code >= 32 && code <= 126) {
            values.push_back(code - 32);
        } else if (code >= 195 && code <= 206) {
            values.push_back(code - 100);
        } else {
            return std::nullopt;
        }
    }
    // The shortest form accepted has a start, a check and a stop character, and 106 is the value
    // of the stop. Later loops rely on this size.
    if (values.size() < 3 || values.back() != 106) {
        return std::nullopt;
    }
    const int start = values.front();
    if (start != 104 && start != 105) {
        return std::nullopt;
    }
    // The start value counts once and each later value is multiplied by its position; i + 2 leaves
    // out the check and stop characters.
    long sum = start;
    for (size_t i = 1; i + 2 < values.size(); ++i) {
        sum += static_cast<long>(i) * values[i];
    }
    if (sum % 103 != values[values.size() - 2]) {
        return std::nullopt;
    }
    std::string data;
    bool setC = start == 105;
    for (size_t i = 1; i + 2 < values.size(); ++i) {
        const int v = values[i];
        // In set C a value below 100 is two digits, so 34 gives "3" and "4", and 100 switches to
        // set B. In set B 99 switches back, which is why the same value means "99" in one set and
        // a switch in the other.
        if (setC) {
            if (v == 100) {
                setC = false;
            } else if (v < 100) {
                data.push_back(static_cast<char>('0' + v / 10));
                data.push_back(static_cast<char>('0' + v % 10));
            } else {
                return std::nullopt;
            }
        } else if (v == 99) {
            setC = true;
        } else if (v <= 94 || v == 98) {
            // Value 98 is data with the code 198; the other values of set B that count as data lie
            // 32 below their codes.
            data.push_back(static_cast<char>(v + (v == 98 ? 100 : 32)));
        } else {
            return std::nullopt;
        }
    }
    return DecodeWindows1252(data);
}

// The input must not be empty, since its empty result is no symbol for Decode. A wrong check
// character shows up here as a malformed symbol.
void ExpectRoundTrip(const std::u16string& input) {
    const std::u16string font = EncodeCode128(input);
    const std::optional<std::u16string> data = Decode(font);
    ASSERT_TRUE(data.has_value()) << "malformed symbol for " << EncodeUtf8(input);
    EXPECT_EQ(*data, input);
}

TEST(Code128, RoundTripDigitRunsAtEveryPosition) {
    const std::u16string digits = u"31415926535897";
    // Covers odd and even runs at the start, in the middle and at the end of the text, where the
    // choice between single digits and pairs changes.
    for (size_t total = 1; total <= 14; ++total) {
        for (size_t run = 1; run <= total; ++run) {
            for (size_t at = 0; at + run <= total; ++at) {
                std::u16string input(total, u'x');
                input.replace(at, run, digits.substr(0, run));
                ExpectRoundTrip(input);
            }
        }
    }
}

TEST(Code128, RoundTripGeneratedText) {
    // The fixed seed repeats the same texts on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(128);
    std::vector<char16_t> alphabet;
    for (char16_t c = 32; c <= 126; ++c) {
        alphabet.push_back(c);
    }
    alphabet.push_back(u'\u00C6');
    for (int i = 0; i < 10; ++i) {
        alphabet.push_back(u'0' + i);  // digits often, so that runs of all lengths occur
    }
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    // Starts at 1 because ExpectRoundTrip cannot take an empty text.
    std::uniform_int_distribution<int> length(1, 60);
    for (int round = 0; round < 3000; ++round) {
        std::u16string input;
        for (int n = length(random); n > 0; --n) {
            input.push_back(alphabet[pick(random)]);
        }
        ExpectRoundTrip(input);
    }
}

}  // namespace
}  // namespace plenq
