// plenq-zorvik text [FILE]
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/input.h"
#include "common/text_encoding.h"
#include "plaintext/plain_text.h"

namespace plenq::cli {

// Decodes the input as Windows-1252, extracts its plain text and writes that as UTF-8. Without an
// argument ReadInputBytes gets an empty name. Returns 1 for wrong usage, 2 when reading or writing
// fails.
int RunText(const Args& args) {
    if (args.size() > 1) {
        std::fputs("usage: plenq-zorvik text [FILE]\n", stderr);
        return 1;
    }
    const auto bytes = ReadInputBytes(args.empty() ? std::string() : args[0]);
    if (!bytes) {
        return 2;
    }
    if (!WriteOutputUtf8(ExtractPlainText(DecodeWindows1252(*bytes)))) {
        std::fputs("plenq-zorvik: cannot write standard output\n", stderr);
        return 2;
    }
    return 0;
}

}  // namespace plenq::cli
