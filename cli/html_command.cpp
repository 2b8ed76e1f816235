// plenq-zorvik html [--options STRING] [FILE]
#include <cstdio>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "cli/input.h"
#include "common/run_time_error.h"
#include "common/text_encoding.h"
#include "converter/convert_rtf.h"

namespace plenq::cli {

// Converts one RTF document to HTML on standard output. The arguments are scanned by hand, then
// the input bytes are decoded from Windows-1252, converted, and written as UTF-8. With no FILE the
// path stays empty, which ReadInputBytes takes as standard input. The status is 1 for a usage
// error, 2 when reading or writing fails and 3 when the conversion throws a RunTimeError.
int RunHtml(const Args& args) {
    std::string options;
    std::string path;
    bool have_path = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--options") {
            if (i + 1 >= args.size()) {
                std::fputs("plenq-zorvik html: --options needs a value\n", stderr);
                return 1;
            }
            options = args[++i];
        } else if (a.rfind("--options=", 0) == 0) {
            // Ten is the length of "--options=", so "--options=abc" gives "abc" and a bare
            // "--options=" gives an empty string.
            options = a.substr(10);
        } else if (!have_path) {
            path = a;
            have_path = true;
        } else {
            std::fputs("usage: plenq-zorvik html [--options STRING] [FILE]\n", stderr);
            return 1;
        }
    }
    std::u16string html;
    {
        auto bytes = ReadInputBytes(path);
        if (!bytes) {
            return 2;
        }
        std::u16string rtf = DecodeWindows1252(*bytes);
        // Frees the raw bytes before converting, so that they do not sit in memory beside the
        // decoded text and the growing HTML.
        bytes.reset();
        try {
            html = ConvertRTF(std::move(rtf), DecodeUtf8(options));
        } catch (const RunTimeError& e) {
            PrintRunTimeError(e.number(), e.description());
            return 3;
        }
    }
    if (!WriteOutputUtf8(html)) {
        std::fputs("plenq-zorvik: cannot write standard output\n", stderr);
        return 2;
    }
    return 0;
}

}  // namespace plenq::cli
