// plenq-zorvik code128 [--codes] [--] TEXT
#include <cstdio>
#include <string>

#include "barcode/ansi_code_page.h"
#include "barcode/code128.h"
#include "cli/commands.h"
#include "cli/input.h"
#include "common/run_time_error.h"
#include "common/text_encoding.h"

namespace plenq::cli {
namespace {

constexpr const char* kCode128Usage =
    "usage: plenq-zorvik code128 [--codes] [--] TEXT\n"
    "  Prints the Code 128 font text of TEXT (UTF-8) as UTF-8, one line; empty when TEXT is\n"
    "  empty or holds a character the encoder does not accept.\n"
    "  --codes  print the character codes of the result in the ANSI code page instead,\n"
    "           as comma-separated decimal numbers on one line\n"
    "  Exit status: 0 success, 1 usage, 3 error (error 6: overflow, past the 16-bit limits).\n";

}  // namespace

int RunCode128(const Args& args) {
    bool codes = false;
    bool optionsDone = false;
    const std::string* text = nullptr;
    for (const std::string& arg : args) {
        if (!optionsDone && (arg == "--help" || arg == "-h")) {
            std::fputs(kCode128Usage, stdout);
            return 0;
        }
        if (!optionsDone && arg == "--codes") {
            codes = true;
        } else if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "plenq-zorvik: unknown option '%s'\n%s", arg.c_str(),
                         kCode128Usage);
            return 1;
        } else if (text == nullptr) {
            text = &arg;
        } else {
            std::fputs(kCode128Usage, stderr);
            return 1;
        }
    }
    if (text == nullptr) {
        std::fputs(kCode128Usage, stderr);
        return 1;
    }
    std::u16string font;
    try {
        font = EncodeCode128(DecodeUtf8(*text));
    } catch (const RunTimeError& e) {
        PrintRunTimeError(e.number(), e.description());
        return 3;
    }
    std::string out;
    if (codes) {
        for (size_t i = 0; i < font.size(); ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            out += std::to_string(AnsiCodeOf(font[i]));
        }
    } else {
        out = EncodeUtf8(font);
    }
    out.push_back('\n');
    return WriteOutputBytes(out) ? 0 : 2;
}

}  // namespace plenq::cli
