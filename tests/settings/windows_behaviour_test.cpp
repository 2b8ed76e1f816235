// Every case of Windows' profile functions through the engine.
#include <gtest/gtest.h>

#include <string>

#include "settings/windows_behaviour.h"

namespace plenq::windows_ini {
namespace {

// One test runs the shared table case by case on a single path: Start resets the file, ReadString
// or WriteString does the operation, and CheckFile compares the bytes on disk, which a read must
// leave as they were.
TEST_F(WindowsBehaviour, ThroughTheEngine) {
    for (const Case& c : kCases) {
        Start(c);
        if (IsRead(c.op)) {
            std::string buffer(c.size + 1, '#');
            const NullableBytes section = c.op == Op::kReadSections ? kNull : c.section;
            const NullableBytes key = c.op == Op::kRead ? c.key : kNull;
            const uint32_t n = ini::ReadString(section, key, c.text, buffer.data(), c.size, path_);
            EXPECT_EQ(buffer.substr(0, n), c.expected) << Shown(c);
            EXPECT_EQ(buffer[n], '\0') << Shown(c);
            // With size 16 the cut list "section1", NUL, "secti" returns 14, so NULs belong at 14
            // and 15.
            if (n + 2 == c.size && c.op != Op::kRead) {
                EXPECT_EQ(buffer[n + 1], '\0') << "a cut list ends with two NULs; " << Shown(c);
            }
        } else {
            const NullableBytes key = c.op == Op::kDeleteSection ? kNull : c.key;
            const NullableBytes value = c.op == Op::kWrite ? c.text : kNull;
            EXPECT_TRUE(ini::WriteString(c.section, key, value, path_)) << Shown(c);
        }
        CheckFile(c, "engine, ");
    }
}

}  // namespace
}  // namespace plenq::windows_ini
