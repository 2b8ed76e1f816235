#include "plaintext/rtf_input.h"

#include "common/text_encoding.h"

namespace plenq::detail {

bool LooksLikeRtf(std::u16string_view document) noexcept {
    return document.starts_with(u"{\\rtf") || document.starts_with(u"{\\urtf");
}

std::string RtfSourceBytes(std::u16string_view document) {
    std::string bytes;
    bytes.reserve(document.size());
    for (const char16_t c : document) {
        const int b = Windows1252Byte(c);
        if (b >= 0) {
            bytes.push_back(static_cast<char>(b));
            continue;
        }
        // \u takes a signed 16-bit number; \uc1 makes the '?' its one fallback character.
        const int value = c >= 0x8000 ? static_cast<int>(c) - 0x10000 : static_cast<int>(c);
        bytes += "{\\uc1\\u";
        bytes += std::to_string(value);
        bytes += "?}";
    }
    return bytes;
}

}  // namespace plenq::detail
