// Code pages that "\'hh" escapes are read in: the document's ("\ansicpgN") and the fonts'
// ("\fcharsetN" in the font table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/code_pages.h"
#include "converter/text_operations.h"

namespace plenq::converter {

// One code page. Windows-1252 also stands for every page that has no tables here.
class EscapeCodePage {
  public:
    EscapeCodePage() = default;  // Windows-1252

    // The page of that number, or Windows-1252 when there are no tables for it.
    static EscapeCodePage Find(int64_t number);

    bool IsWindows1252() const { return number_ == 1252; }
    bool IsLeadByte(uint8_t b) const { return dbcs_ != nullptr && detail::IsLeadByte(*dbcs_, b); }
    // The character of a single byte, or of a lead and a trail byte; U+FFFD where the page has
    // none.
    char16_t Decode(uint8_t b) const;
    char16_t Decode(uint8_t lead, uint8_t trail) const;

  private:
    int number_ = 1252;
    const char16_t* upper_ = nullptr;  // bytes 80..FF; null for Windows-1252
    const detail::DoubleBytePage* dbcs_ = nullptr;
    int lowGap_ = -1;  // a byte below 80 without a character, or -1
};

// The page of a font character set: 0 is Windows-1252; the East Asian, Central European,
// Cyrillic, Greek, Turkish, Vietnamese, Hebrew, Arabic, Baltic and Thai sets have their Windows
// pages, the Mac sets (77 to 89) Windows' Mac pages and the DOS sets (254, 255) pages 437 and
// 850; no set (-1) and the default set (1) take the document's page; the symbol set and every
// other set read as Windows-1252.
EscapeCodePage FontCodePage(int64_t charset, const EscapeCodePage& document);

// The number made of the digits right after the first `keyword` in the text that digits
// follow; nothing when there is none. Numbers beyond 65535 read as 65536.
std::optional<int64_t> NumberAfter(std::u16string_view text, std::u16string_view keyword);

// The byte a character of the document stands for: ASCII as it is, other characters as their
// Windows-1252 byte; -1 when there is none.
int CharacterByte(char16_t c);

// A trail byte found after a lead byte, and how many characters of the text it takes.
struct TrailByte {
    uint8_t byte;
    size_t length;
};

// The trail byte at position `at` of a text (anything with Length() and At(i)): the byte of a
// "\'hh" escape, or a character other than "\", "{" and "}" that is a byte (ASCII, or a
// Windows-1252 character as a host reads raw bytes). Only bytes from 40 to FE, the trail range
// of the double-byte pages, are taken; anything else is left to be read on its own.
template <typename Text>
std::optional<TrailByte> FindTrailByte(const Text& text, size_t at) {
    if (at >= text.Length()) {
        return std::nullopt;
    }
    const char16_t c = text.At(at);
    int byte = -1;
    size_t length = 1;
    if (c == u'\\') {
        if (at + 3 < text.Length() && text.At(at + 1) == u'\'') {
            const int hi = HexDigitValue(text.At(at + 2));
            const int lo = HexDigitValue(text.At(at + 3));
            if (hi >= 0 && lo >= 0) {
                byte = hi * 16 + lo;
                length = 4;
            }
        }
    } else if (c != u'{' && c != u'}') {
        byte = CharacterByte(c);
    }
    if (byte < 0x40 || byte > 0xFE) {
        return std::nullopt;
    }
    return TrailByte{static_cast<uint8_t>(byte), length};
}

// Adapts a string view to FindTrailByte.
struct TextView {
    std::u16string_view text;
    size_t Length() const { return text.size(); }
    char16_t At(size_t i) const { return text[i]; }
};

// A font face as written in the font table, cleaned: control words ("\" and letters, an
// optional signed number and one optional space), control symbols, brace groups with their
// content and stray braces are removed; "\'hh" escapes become their characters in `page`;
// spaces at both ends are trimmed.
std::u16string CleanFaceName(std::u16string_view name, const EscapeCodePage& page);

}  // namespace plenq::converter
