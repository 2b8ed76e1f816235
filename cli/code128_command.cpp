// plenq-zorvik code128 [--codes] [--] TEXT
#include <cstdio>
#include <string>

#include <plenq/barcode.h>
#include <plenq/error.h>

#include "barcode/ansi_code_page.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/files.h"
#include "common/text_encoding.h"

namespace plenq::cli {

namespace {

constexpr const char* kCode128Footer =
    "TEXT is UTF-8 and may be empty; a TEXT beginning with '-' follows '--'. The result is\n"
    "empty when TEXT is empty or holds a character the encoder does not accept (codes 32 to\n"
    "126 of the ANSI code page and code 198 are accepted).\n"
    "\n"
    "Exit status: 0 done; 1 usage error; 3 error 6 (Overflow) past the 16-bit limits.\n";

}  // namespace

// Encodes first and prints last: ParseArguments fills text and codes, EncodeCode128 gives the font
// text as UTF-8, and --codes turns that into numbers before a single write. Nothing reaches
// standard output when encoding raises.
int RunCode128(const Args& args) {
    auto app = MakeCommand("code128",
                           "Prints the Code 128 font text of TEXT as UTF-8 on one line, as code128 "
                           "does.",
                           "Usage: plenq-zorvik code128 [--codes] [--] TEXT\n", kCode128Footer);
    std::string text;
    bool codes = false;
    app->add_option("TEXT", text, "the text to encode")->required();
    app->add_flag("--codes", codes,
                  "print the character codes of the result (ANSI code page), comma-separated");
    const int parsed = ParseArguments(*app, args);
    // ParseArguments has already printed help, the version or the usage error, so its status of 0
    // or 1 is passed on as it is.
    if (parsed >= 0) {
        return parsed;
    }
    std::string out;
    try {
        out = EncodeCode128(std::string_view(text));
    } catch (const RunTimeError& e) {
        std::fprintf(stderr, "plenq-zorvik: error %d: %s\n", e.number(), e.description());
        return 3;
    }
    if (codes) {
        // The code of each character in the ANSI code page, as the font sees it.
        const std::u16string font = DecodeUtf8(out);
        out.clear();
        // Commas go between codes only: three characters give two commas, and an empty result
        // leaves out empty.
        for (size_t i = 0; i < font.size(); ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            out += std::to_string(AnsiCodeOf(font[i]));
        }
    }
    // Added in both modes, so an empty result still prints an empty line.
    out.push_back('\n');
    // The write also flushes, so an output error shows here and gives status 2.
    if (!WriteStandardOutput({out})) {
        std::fputs("plenq-zorvik: cannot write standard output\n", stderr);
        return 2;
    }
    return 0;
}

}  // namespace plenq::cli
