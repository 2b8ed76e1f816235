#include "plaintext/rtf_input.h"

#include <charconv>

namespace plenq::detail {

// The match is exact: leading white space or "{\RTF" means plain text.
bool LooksLikeRtf(std::u16string_view document) noexcept {
    return document.starts_with(u"{\\rtf") || document.starts_with(u"{\\urtf");
}

bool LooksLikeRtf(std::string_view document) noexcept {
    return document.starts_with("{\\rtf") || document.starts_with("{\\urtf");
}

void EscapedCharacters::Add(char16_t unit) noexcept {
    // \u takes a signed 16-bit number; \uc1 makes the '?' its one fallback character.
    constexpr std::string_view kOpen = "{\\uc1\\u";
    // U+FFFD, 65533, is written as -3.
    const int value = unit >= 0x8000 ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
    // Appends after earlier escapes. One takes at most 15 bytes ("-32768" is the longest number),
    // so a surrogate pair fits in 32, but a third might not.
    char* p = bytes + size;
    p += kOpen.copy(p, kOpen.size());
    p = std::to_chars(p, bytes + sizeof bytes, value).ptr;
    *p++ = '?';
    *p++ = '}';
    size = static_cast<size_t>(p - bytes);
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
        EscapedCharacters escaped;
        escaped.Add(c);
        bytes += escaped.view();
    }
    return bytes;
}

namespace {

// A character beyond U+FFFF as its two UTF-16 units.
size_t SplitCodePoint(uint32_t cp, char16_t* units) {
    if (cp < 0x10000) {
        units[0] = static_cast<char16_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    // U+1F600 leaves 0xF600, giving D83D and DE00.
    units[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

}  // namespace

size_t Utf8Source::Units(size_t i, char16_t* units, size_t& length) const {
    return SplitCodePoint(DecodeUtf8Char(bytes_, i, length), units);
}

void Utf8Source::Read(size_t i, SourceCharacter& c) const {
    char16_t units[2];
    const size_t count = Units(i, units, c.length);
    c.byte = count == 1 ? Windows1252Byte(units[0]) : -1;
    if (c.byte < 0) {
        // Add appends, so a reused `c` must be emptied first.
        c.escaped.size = 0;
        for (size_t k = 0; k < count; ++k) {
            c.escaped.Add(units[k]);
        }
    }
}

}  // namespace plenq::detail
