// plenq-zorvik code128 [--codes] [--] TEXT
#include <cstdio>
#include <string>

#include <plenq/barcode.h>
#include <plenq/error.h>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/files.h"
#include "common/text_encoding.h"

namespace plenq::cli {

namespace {

constexpr const char* kCode128Footer =
    "TEXT is UTF-8 and may be empty; a TEXT beginning with '-' follows '--'. The encoder\n"
    "accepts the characters of codes 32 to 126 of the ANSI code page (Windows-1252) and code\n"
    "198 (\u00c6); for any other character nothing is printed and the status is 3. The result\n"
    "is printed with a line end after it.\n"
    "\n"
    "Exit status: 0 done; 1 usage error; 2 standard output not written; 3 TEXT holds a\n"
    "character that cannot be encoded, or error 6 (Overflow) past the 16-bit limits.\n";

// The message for the first character of `text` (UTF-8) that the encoder rejects or that
// the code page does not hold: the character, its code point and its place, counted in
// characters from 1; empty when there is none.
std::string RejectedMessage(std::string_view text) {
    size_t place = 1;
    for (size_t pos = 0; pos < text.size(); ++place) {
        size_t length = 1;
        const uint32_t code = DecodeUtf8Char(text, pos, length);
        const std::string_view character = text.substr(pos, length);
        const std::u16string units = DecodeUtf8(character);
        // Outside the code page a character becomes '?': no error in the library, as in the
        // original, but not what the user asked for.
        const bool substituted = character != "?" && AnsiCodeOf(units[0]) == '?';
        if (substituted || FirstRejectedCharacter(units) != std::u16string_view::npos) {
            char codePoint[16];
            std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(code));
            const std::string shown = code == 0xFFFD ? "\xEF\xBF\xBD" : std::string(character);
            return "code128: cannot encode '" + shown + "' (" + codePoint + ", character " +
                   std::to_string(place) + " of TEXT)";
        }
        pos += length;
    }
    return {};
}

}  // namespace

int RunCode128(const Args& args) {
    auto app =
        MakeCommand("code128",
                    "Prints the Code 128 barcode-font text of TEXT as UTF-8 on one line: the "
                    "start, check and stop characters of a Code 128 font around TEXT, digits "
                    "in pairs where that is shorter.",
                    "Usage: plenq-zorvik code128 [--codes] [--] TEXT\n", kCode128Footer);
    std::string text;
    bool codes = false;
    app->add_option("TEXT", text, "the text to encode")->required();
    app->add_flag("--codes", codes,
                  "print the character codes of the result (ANSI code page), comma-separated");
    const int parsed = ParseArguments(*app, args);
    if (parsed >= 0) {
        return parsed;
    }
    std::string out;
    try {
        out = EncodeCode128(std::string_view(text));
    } catch (const RunTimeError& e) {
        return Fail(3, "error " + std::to_string(e.number()) + ": " + e.description());
    }
    const std::string rejected = RejectedMessage(text);
    if (!rejected.empty()) {
        return Fail(3, rejected);
    }
    if (codes) {
        // The code of each character in the ANSI code page, as the font sees it.
        const std::u16string font = DecodeUtf8(out);
        out.clear();
        for (size_t i = 0; i < font.size(); ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            out += std::to_string(AnsiCodeOf(font[i]));
        }
    }
    out.push_back('\n');
    return PrintToStandardOutput({out});
}

}  // namespace plenq::cli
