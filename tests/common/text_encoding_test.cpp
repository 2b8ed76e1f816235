/*
 * Pins the conversions between UTF-16 and both Windows-1252 and UTF-8, including what replaces
 * input that has no equivalent.
 */
#include "common/text_encoding.h"

#include <gtest/gtest.h>

namespace plenq {
namespace {

TEST(TextEncoding, Windows1252RoundTripAndUndefinedBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::u16string text = DecodeWindows1252(all);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(text[0x80], u'\u20AC');
    // Bytes without an assigned character become the control of the same number, which lets all
    // 256 bytes survive the round trip.
    EXPECT_EQ(text[0x81], u'\u0081');
    EXPECT_EQ(text[0x8D], u'\u008D');
    EXPECT_EQ(text[0x8F], u'\u008F');
    EXPECT_EQ(text[0x90], u'\u0090');
    EXPECT_EQ(text[0x9D], u'\u009D');
    EXPECT_EQ(text[0xE9], u'\u00E9');
    EXPECT_EQ(EncodeWindows1252(text), all);
    EXPECT_EQ(EncodeWindows1252(u"a\u4E2Db"), "a?b");
}

TEST(TextEncoding, Utf8BothWays) {
    // The last character takes two UTF-16 units but four UTF-8 bytes.
    const std::u16string text = u"a\u00E9\u20AC\U0001F600";
    const std::string utf8 = EncodeUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(DecodeUtf8(utf8), text);
    EXPECT_EQ(EncodeUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    EXPECT_EQ(DecodeUtf8("\xC3"), u"\uFFFD");
    // These bytes would spell a surrogate, so each is replaced separately.
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace plenq
