/*
 * Turns code page numbers and font character sets into page objects, decodes escaped bytes to
 * UTF-16 through them, and strips RTF markup from font names. A page without an upper table stands
 * for Windows-1252, so a lookup that finds nothing still returns a page that decodes. The name
 * cleaner asks the page whether a byte is a lead byte, which decides between the one-byte and the
 * two-byte decoding.
 */
#include "converter/escape_code_pages.h"

#include <algorithm>

#include "common/text_encoding.h"

namespace plenq::converter {

namespace {
constexpr char16_t kReplacement = 0xFFFD;
}

// The range is checked on the 64-bit number, before it is narrowed to int. Number 1252 returns
// early because the default page already decodes that way.
EscapeCodePage EscapeCodePage::Find(int64_t number) {
    EscapeCodePage page;
    if (number <= 0 || number > 65535 || number == 1252) {
        return page;
    }
    const char16_t* upper = detail::FindSingleBytePage(static_cast<int>(number));
    if (upper == nullptr) {
        return page;
    }
    page.number_ = static_cast<int>(number);
    page.upper_ = upper;
    page.dbcs_ = detail::FindDoubleBytePage(page.number_);
    for (size_t i = 0; i < detail::kLowByteGapCount; ++i) {
        if (detail::kLowByteGaps[i].number == page.number_) {
            page.lowGap_ = detail::kLowByteGaps[i].byte;  // one at most in any page
        }
    }
    return page;
}

// For a page with a table, bytes below 0x80 stand for themselves except the page's one gap, if it
// has one (a negative lowGap_ means none). The table starts at 0x80, so byte 0xE9 reads entry
// 0x69.
char16_t EscapeCodePage::Decode(uint8_t b) const {
    if (upper_ == nullptr) {
        return Windows1252Char(b);
    }
    if (b < 0x80) {
        return lowGap_ >= 0 && b == lowGap_ ? kReplacement : char16_t(b);
    }
    return upper_[b - 0x80];
}

// A zero from the table means that the pair has no character.
char16_t EscapeCodePage::Decode(uint8_t lead, uint8_t trail) const {
    const char16_t c = dbcs_ != nullptr ? detail::DecodeDoubleByte(*dbcs_, lead, trail) : 0;
    return c != 0 ? c : kReplacement;
}

EscapeCodePage FontCodePage(int64_t charset, const EscapeCodePage& document) {
    switch (charset) {
        case -1:  // no character set named
        case 1:   // DEFAULT_CHARSET
            return document;
        case 77:  // the Mac sets
        case 78:
        case 79:
        case 80:
        case 81:
        case 83:
        case 84:
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:
        case 128:
        case 129:
        case 134:
        case 136:
        case 161:
        case 162:
        case 163:
        case 177:
        case 178:
        case 186:
        case 204:
        case 222:
        case 238:
        case 254:  // PC 437
        case 255:  // OEM
            return EscapeCodePage::Find(detail::CodePageOfCharset(static_cast<int>(charset)));
        // These get Windows-1252 whatever the document's page is, unlike the cases at the top.
        default:  // ANSI_CHARSET, SYMBOL_CHARSET and the sets without a page here
            return EscapeCodePage();
    }
}

// Gives the number at the first occurrence of the keyword that a digit directly follows.
std::optional<int64_t> NumberAfter(std::u16string_view text, std::u16string_view keyword) {
    for (size_t at = FindText(text, keyword, 0); at != std::u16string_view::npos;
         at = FindText(text, keyword, at + 1)) {
        size_t i = at + keyword.size();
        if (i >= text.size() || !IsDigit(text[i])) {
            continue;  // a longer word ("\defformat") or no number
        }
        int64_t n = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            // Stops growth before it can overflow while keeping large values above 65535: 70000
            // stays 70000, and 700000 becomes 65536.
            n = n > 65535 ? 65536 : n * 10 + (text[i] - u'0');
        }
        return n;
    }
    return std::nullopt;
}

int CharacterByte(char16_t c) {
    return c < 0x80 ? int(c) : Windows1252Byte(c);
}

std::u16string CleanFaceName(std::u16string_view name, const EscapeCodePage& page) {
    std::u16string face;
    const size_t n = name.size();
    auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    size_t i = 0;
    while (i < n) {
        const char16_t c = name[i];
        if (c == u'{') {
            // A group with its content; one left open runs to the end of the name.
            size_t depth = 0;
            // Starts on the opening brace itself, so depth is 1 before a closing brace can lower
            // it.
            for (; i < n; ++i) {
                if (name[i] == u'{') {
                    ++depth;
                } else if (name[i] == u'}' && --depth == 0) {
                    break;
                }
            }
            i = std::min(n, i + 1);
        } else if (c == u'}') {
            ++i;  // a stray brace
        } else if (c != u'\\') {
            face.push_back(c);
            ++i;
        } else if (i + 1 == n) {
            // A lone backslash at the end is dropped; the branches below can then read name[i +
            // 1].
            ++i;
        } else if (name[i + 1] == u'\'') {
            const int hi = i + 2 < n ? HexDigitValue(name[i + 2]) : -1;
            const int lo = i + 3 < n ? HexDigitValue(name[i + 3]) : -1;
            // Moves past the escape before its digits are judged, so a malformed one vanishes
            // whole; the minimum covers a name that ends inside it.
            i = std::min(n, i + 4);
            if (hi < 0 || lo < 0) {
                continue;  // not an escape of a byte: it goes like an escape without a reply
            }
            const uint8_t byte = static_cast<uint8_t>(hi * 16 + lo);
            char16_t decoded;
            if (page.IsLeadByte(byte)) {
                const std::optional<TrailByte> trail = FindTrailByte(TextView{name}, i);
                // Without a trail byte only the lead is used up, and what follows is read as
                // ordinary text.
                decoded = trail ? page.Decode(byte, trail->byte) : kReplacement;
                i += trail ? trail->length : 0;
            } else {
                decoded = page.Decode(byte);
            }
            face.push_back(decoded != 0 ? decoded : kReplacement);
        } else if (isLetter(name[i + 1])) {
            // A control word: letters, an optional signed number, one optional space.
            i += 1;
            while (i < n && isLetter(name[i])) {
                ++i;
            }
            // The minus belongs to the word only before a digit: "\b-1" goes whole, "\b-x" leaves
            // "-x".
            if (i + 1 < n && name[i] == u'-' && IsDigit(name[i + 1])) {
                ++i;
            }
            while (i < n && IsDigit(name[i])) {
                ++i;
            }
            if (i < n && name[i] == kSpace) {
                ++i;
            }
        } else {
            i += 2;  // a control symbol
        }
    }
    const std::u16string_view trimmed = TrimSpaces(face);
    if (trimmed.size() != face.size()) {
        // The trimmed view points into face, so its text is copied to a new string before face is
        // replaced.
        face = std::u16string(trimmed);
    }
    return face;
}

}  // namespace plenq::converter
