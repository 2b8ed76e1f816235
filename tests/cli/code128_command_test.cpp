// The code128 command: the font text or the codes, and the errors with their statuses.
#include <gtest/gtest.h>

#include <string>

#include "cli/tool_run.h"

namespace {

using plenq::test::RunTool;
using plenq::test::ToolRun;

TEST(Code128Command, OutputsAndStatuses) {
    struct Case {
        std::string args;
        int status;
        std::string out;  // standard output, or standard error on failure
    };
    // The shell expands the arguments, so the last case builds 365 letters "z" with printf, one
    // more than the encoder can take. Literals are split where a hex escape would otherwise
    // swallow the next character, as "7" after \x87 or "B" after \x86. After "--" the word
    // "--codes" is text to encode.
    const Case cases[] = {
        {"code128 --codes AB12345", 0, "204,65,66,49,199,55,77,39,206\n"},
        {"code128 AB12345", 0,
         "\xC3\x8C"
         "AB1\xC3\x87"
         "7M'\xC3\x8E\n"},
        {"code128 'A\xC3\x86"
         "B' --codes",
         0, "204,65,198,66,55,206\n"},
        {"code128 ''", 0, "\n"},
        {"code128 --codes '\xC3\xA9'", 3,
         "plenq-zorvik: code128: cannot encode '\xC3\xA9' (U+00E9, character 1 of TEXT)\n"},
        {"code128 --codes -- --codes", 0, "204,45,45,99,111,100,101,115,70,206\n"},
        {"code128 \"$(printf 'z%.0s' $(seq 365))\"", 3, "plenq-zorvik: error 6: Overflow\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        // The text is expected on one stream, chosen by the status, and the other stream must stay
        // empty.
        EXPECT_EQ(c.status == 0 ? run.out : run.err, c.out) << c.args;
        EXPECT_EQ(c.status == 0 ? run.err : run.out, "") << c.args;
    }
    // Wrong usage gives status 1, apart from the 3 of a text that cannot be encoded.
    EXPECT_EQ(RunTool("code128").status, 1);
    EXPECT_EQ(RunTool("code128 a b").status, 1);
}

}  // namespace
