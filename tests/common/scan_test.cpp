/*
 * Checks the scan functions in two ways: against the plain loops of the shared cases, and against
 * positions worked out by hand for texts that put matches at awkward places. The implementation
 * level is state that the tests share, so whatever switches it puts the earlier one back; the test
 * of the default level depends on that. The eight-byte word tests use no level and compare each
 * answer with a loop over the same bytes.
 */
#include "common/scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/scan_cases.h"

namespace plenq::scan {
namespace {

TEST(Scan, EveryLevelAgreesWithPlainLoops) {
    // ADD_FAILURE does not end the test, so one run reports every mismatch at every level.
    const size_t checks =
        cases::CheckAllLevels([](const std::string& what) { ADD_FAILURE() << what; });
    // Guards against passing because no check ran at all.
    EXPECT_GT(checks, 0u);
}

TEST(Scan, BestLevelIsChosen) {
    // Asks for the widest level first, so the first one available is the expected choice.
    const Level best = LevelAvailable(Level::kAvx2)   ? Level::kAvx2
                       : LevelAvailable(Level::kSse2) ? Level::kSse2
                                                      : Level::kPortable;
    EXPECT_EQ(ActiveLevel(), best);
    EXPECT_TRUE(LevelAvailable(Level::kPortable));
}

// Positions through the view forms, at each level: the edges of blocks, units that only share
// their low byte with a member, bytes above 0x7F.
TEST(Scan, ViewFormsAtEveryLevel) {
    const Level before = ActiveLevel();
    for (Level level : {Level::kPortable, Level::kSse2, Level::kAvx2}) {
        // A level that cannot be used here is passed over, not counted as a failure.
        if (!UseLevel(level)) {
            continue;
        }
        SCOPED_TRACE(static_cast<int>(level));
        constexpr CharSet kWordEnd{'\\', '{', '}'};
        // The brace is at 40, the y's fill 41 to 70 and the backslash is at 71, the last of 72
        // characters. Results count from the start of the text even when the search starts later,
        // and a start at or past the end gives npos.
        const std::string text = std::string(40, 'x') + "{" + std::string(30, 'y') + "\\";
        EXPECT_EQ(FindFirstOf(std::string_view(text), kWordEnd), 40u);
        EXPECT_EQ(FindFirstOf(std::string_view(text), kWordEnd, 41), 71u);
        EXPECT_EQ(FindFirstOf(std::string_view(text), kWordEnd, 72), std::string_view::npos);
        EXPECT_EQ(FindFirstOf(std::string_view(text), kWordEnd, 500), std::string_view::npos);

        // U+015C has the low byte 0x5C, the backslash. A scan that looked at low bytes alone would
        // answer 0 instead of 34.
        const std::u16string units = std::u16string(33, u'\u015C') + u"\u00E9\\";
        EXPECT_EQ(FindFirstOf(std::u16string_view(units), kWordEnd), 34u);
        EXPECT_EQ(FindFirstOf(std::u16string_view(units), CharSet{0xE9}), 33u);
        EXPECT_EQ(FindFirstNotOf(std::u16string_view(u"    \u0120  x"), CharSet{' '}), 4u);

        const std::string high = std::string(50, '\xE9') + "\x80";
        EXPECT_EQ(FindFirstNotOf(std::string_view(high), CharSet{0xE9}), 50u);
        EXPECT_EQ(CountOf(high.data(), high.data() + high.size(), CharSet{0xE9}), 50u);

        const std::string blanks = std::string(70, ' ') + "\tx";
        EXPECT_EQ(FindFirstNotOf(std::string_view(blanks), CharSet{' '}), 70u);
        EXPECT_EQ(FindFirstNotOf(std::string_view(blanks), CharSet{' ', '\t'}), 71u);
        // 64 blanks fill whole blocks of 16 or 32 bytes with no rest; the answer must still be
        // npos and not the length.
        EXPECT_EQ(FindFirstNotOf(std::string_view(std::string(64, ' ')), CharSet{' '}),
                  std::string_view::npos);

        const std::string lines = std::string(20, 'a') + "\n" + std::string(20, 'b') + "\r\n";
        EXPECT_EQ(FindLineEnd(std::string_view(lines)), 20u);
        EXPECT_EQ(FindLineEnd(std::string_view(lines), 21), 41u);
        EXPECT_EQ(FindText(std::string_view(lines), std::string_view("\r\n")), 41u);

        const std::string doc = std::string(100, 'a') + "\\list\\listtable" + "\\lis";
        // The needle ends with the backslash at 105 that opens the next word. From 101 on,
        // "\listt" at 105 differs in its last character and "\lis" at 115 is cut short, so nothing
        // is found.
        EXPECT_EQ(FindText(std::string_view(doc), std::string_view("\\list\\")), 100u);
        EXPECT_EQ(FindText(std::string_view(doc), std::string_view("\\list\\"), 101),
                  std::string_view::npos);
        EXPECT_EQ(FindText(std::string_view(doc), std::string_view("\\lis"), 101), 105u);
        // An empty needle matches where the search starts.
        EXPECT_EQ(FindText(std::string_view(doc), std::string_view(""), 7), 7u);
        // After failing at 0 and 1 on the third character, the search must move on by one place
        // only to find the match at 2.
        EXPECT_EQ(FindText(std::string_view("aaaab"), std::string_view("aab")), 2u);
        EXPECT_EQ(FindText(std::u16string_view(u"\u4E2D\u6587 \u6587;}}"),
                           std::u16string_view(u"\u6587;}}")),
                  3u);
    }
    UseLevel(before);
}

// Every byte value in every lane of a word, beside fillers that pass no test and beside ones
// that pass it: the eight-byte tests say "some byte passes" exactly when one does.
TEST(Scan, EightByteTestsFindEveryByteInEveryLane) {
    const uint8_t probes[] = {0x00, 0x1F, 0x20, 0x22, 0x26, 0x3C, 0x7B, 0x7F, 0x80, 0xFF};
    // 0x20 is the lowest value not below 0x20 and is also a probe, so its neighbours match there;
    // 0x7E lies just under the probe 0x7F.
    for (const uint8_t filler : {uint8_t{'a'}, uint8_t{0x20}, uint8_t{0x7E}}) {
        for (int lane = 0; lane < 8; ++lane) {
            for (int value = 0; value < 256; ++value) {
                uint8_t bytes[8];
                std::memset(bytes, filler, 8);
                bytes[lane] = static_cast<uint8_t>(value);
                uint64_t v;
                // Which end of the word a lane lands in depends on the byte order, but the checks
                // only ask whether a result is zero.
                std::memcpy(&v, bytes, 8);
                const auto any = [&](auto passes) {
                    bool result = false;
                    for (const uint8_t b : bytes) {
                        result = result || passes(b);
                    }
                    return result;
                };
                const std::string where = "lane " + std::to_string(lane) + " value " +
                                          std::to_string(value) + " filler " +
                                          std::to_string(filler);
                EXPECT_EQ(HighBytes(v) != 0, any([](uint8_t b) { return b >= 0x80; })) << where;
                // BytesBelow is compared only for words without a byte of 0x80 or more. BytesEqual
                // has no such condition and is checked for all values.
                if (HighBytes(v) == 0) {
                    EXPECT_EQ(BytesBelow(v, 0x20) != 0, any([](uint8_t b) { return b < 0x20; }))
                        << where;
                }
                for (const uint8_t probe : probes) {
                    EXPECT_EQ(BytesEqual(v, probe) != 0, any([&](uint8_t b) { return b == probe; }))
                        << where << " probe " << int{probe};
                }
            }
        }
    }
}

}  // namespace
}  // namespace plenq::scan
