// Text of the converter in either code unit: Windows-1252 bytes in and UTF-8 out (the tool
// and the byte entry point), or UTF-16 in and UTF-16 out (the DLL). The algorithm only ever
// tests ASCII characters, and a Windows-1252 byte stands for exactly one UTF-16 unit, so
// positions and lengths are the same in both; only writing document text differs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/chars.h"
#include "common/scan.h"

namespace plenq::converter {

template <class Unit>
using Text = std::basic_string<Unit>;

template <class Unit>
using View = std::basic_string_view<Unit>;

// The unit as a number, 0 to 255 for bytes.
template <class Unit>
constexpr uint32_t Code(Unit u) {
    return static_cast<std::make_unsigned_t<Unit>>(u);
}

// A word or text equal to an ASCII literal.
template <class Unit>
constexpr bool Is(View<Unit> text, std::string_view ascii) {
    if (text.size() != ascii.size()) {
        return false;
    }
    for (size_t i = 0; i < ascii.size(); ++i) {
        if (Code(text[i]) != static_cast<unsigned char>(ascii[i])) {
            return false;
        }
    }
    return true;
}

template <class Unit>
constexpr bool StartsWith(View<Unit> text, std::string_view ascii) {
    return text.size() >= ascii.size() && Is(text.substr(0, ascii.size()), ascii);
}

// Appends ASCII text (tags, entities, numbers).
template <class Unit>
void AppendAscii(Text<Unit>& out, std::string_view ascii) {
    if constexpr (std::is_same_v<Unit, char>) {
        out.append(ascii);
    } else {
        const size_t at = out.size();
        out.resize(at + ascii.size());
        for (size_t i = 0; i < ascii.size(); ++i) {
            out[at + i] = static_cast<char16_t>(static_cast<unsigned char>(ascii[i]));
        }
    }
}

// The same text in the other code unit, for ASCII literals.
template <class Unit>
Text<Unit> Ascii(std::string_view ascii) {
    Text<Unit> t;
    AppendAscii(t, ascii);
    return t;
}

// The UTF-8 form of each Windows-1252 byte from 0x80 up, as up to three bytes and a length.
struct Utf8Of1252 {
    char bytes[128][3];
    uint8_t length[128];
};
extern const Utf8Of1252 kUtf8Of1252;

// Which bytes the writing of document text looks at: the three escaped characters, the double
// quote (escaped in attribute values) and every byte from 0x80 up (bytes only).
inline constexpr uint8_t kPlainByte = 0, kEscapeByte = 1, kQuoteByte = 2, kHighByte = 3;
struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of() {
        of[static_cast<unsigned char>('&')] = of[static_cast<unsigned char>('<')] =
            of[static_cast<unsigned char>('>')] = kEscapeByte;
        of[static_cast<unsigned char>('"')] = kQuoteByte;
        for (int b = 0x80; b < 256; ++b) {
            of[b] = kHighByte;
        }
    }
};
inline constexpr ByteClasses kByteClasses;

// Eight bytes at a time: whether any of them is one that writing looks at.
inline bool AnySpecialByte(uint64_t x, bool escape) {
    uint64_t special = scan::HighBytes(x);
    if (escape) {
        special |= scan::BytesEqual(x, '&') | scan::BytesEqual(x, '<') | scan::BytesEqual(x, '>') |
                   scan::BytesEqual(x, '"');
    }
    return special != 0;
}

// Appends text that is already in the form of the output (UTF-16, or UTF-8 for bytes), with
// "&", "<", ">" and, when asked, the double quote as entities when `escape`.
template <class Unit>
void AppendEscapedText(Text<Unit>& out, View<Unit> text, bool escape, bool quotes) {
    if (!escape) {
        out.append(text);
        return;
    }
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = Code(text[i]);
        if (c >= 0x80 || kByteClasses.of[c] == kPlainByte ||
            (kByteClasses.of[c] == kQuoteByte && !quotes)) {
            continue;
        }
        out.append(text.substr(run, i - run));
        switch (c) {
            case '&':
                AppendAscii(out, "&amp;");
                break;
            case '<':
                AppendAscii(out, "&lt;");
                break;
            case '>':
                AppendAscii(out, "&gt;");
                break;
            default:
                AppendAscii(out, "&quot;");
        }
        run = i + 1;
    }
    out.append(text.substr(run));
}

using text::AppendDecimal;
using text::IsBrace;

}  // namespace plenq::converter
