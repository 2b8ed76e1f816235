// The byte and UTF-8 entry points and the options struct, over the UTF-16 converter.
#include <cstdint>
#include <string>

#include "common/run_time_error.h"
#include "common/text_encoding.h"
#include "converter/convert_rtf.h"

namespace plenq {
namespace {

// The options string that says what `options` holds.
std::u16string OptionsText(const HtmlOptions& options) {
    // Negative sizes are refused here, because the digits written after "+F=" have no room for a
    // sign that ParseHtmlOptions could read.
    if (options.default_font_size < 0) {
        RaiseError(kInvalidProcedureCall);
    }
    if (options.default_font_size > INT16_MAX) {
        RaiseError(kOverflow);
    }
    std::u16string text;
    if (options.line_breaks) {
        text += u"+CR";
    }
    // Zero writes no marker, so a parsed "+F=0" reaches the converter as if no size had been
    // given.
    if (options.default_font_size > 0) {
        text += u"+F=";
        for (char digit : std::to_string(options.default_font_size)) {
            text.push_back(static_cast<char16_t>(digit));
        }
    }
    if (!options.font_faces) {
        text += u"-FF";
    }
    if (!options.escape_text) {
        text += u"-ESC";
    }
    return text;
}

}  // namespace

// Markers are found anywhere in the string, in any order but with exact case; other text is
// ignored.
HtmlOptions ParseHtmlOptions(std::string_view legacy_options) {
    const auto has = [&](std::string_view marker) {
        return legacy_options.find(marker) != std::string_view::npos;
    };
    HtmlOptions options;
    options.line_breaks = has("+CR");
    options.font_faces = !has("-FF");
    options.escape_text = !has("-ESC");
    // Only the first "+F=" counts. Reading stops at the first non-digit, so "+F=12-FF" gives 12,
    // and "+F=" without digits gives 0.
    const size_t f = legacy_options.find("+F=");
    if (f != std::string_view::npos) {
        int32_t size = 0;  // a 16-bit number
        for (size_t i = f + 3; i < legacy_options.size(); ++i) {
            const char c = legacy_options[i];
            if (c < '0' || c > '9') {
                break;
            }
            size = size * 10 + (c - '0');
            // Checking after each digit keeps size at most 32767 before the next multiplication,
            // so the 32-bit sum cannot overflow: "+F=32768" goes from 3276 to 32768 and raises.
            if (size > INT16_MAX) {
                RaiseError(kOverflow);
            }
        }
        options.default_font_size = size;
    }
    return options;
}

std::string ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options) {
    return EncodeUtf8(ConvertRTF(DecodeWindows1252(rtf_bytes), OptionsText(options)));
}

// The string is parsed and then rebuilt by OptionsText, so just the recognised markers reach
// ConvertRTF, in a fixed order.
std::string ConvertRtfToHtml(std::string_view rtf_bytes, std::string_view legacy_options) {
    return ConvertRtfToHtml(rtf_bytes, ParseHtmlOptions(legacy_options));
}

std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options) {
    return EncodeUtf8(ConvertRTF(DecodeUtf8(rtf_utf8), OptionsText(options)));
}

std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, std::string_view legacy_options) {
    return ConvertRtfToHtmlFromUtf8(rtf_utf8, ParseHtmlOptions(legacy_options));
}

}  // namespace plenq
