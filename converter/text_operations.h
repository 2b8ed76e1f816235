// Small text operations shared by the driver, the tokenizer and the interpreter.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace plenq::converter {

constexpr char16_t kSpace = u' ';
constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

// Without spaces (U+0020 only) at both ends, then without CR and LF at both ends. Spaces that
// only then come to an end stay.
std::u16string_view TrimLineBreaks(std::u16string_view text);

// Without spaces (U+0020 only) at both ends.
std::u16string_view TrimSpaces(std::u16string_view text);

// Equal texts, compared as memory (faster than the character-by-character compare of
// std::u16string_view).
inline bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Four UTF-16 units packed in a 64-bit word: the lanes equal to `c` show as set high bits
// (a lane above a matching one may show too; callers then look at the units one by one).
inline uint64_t LanesEqual(uint64_t four, char16_t c) {
    const uint64_t x = four ^ (0x0001000100010001ULL * c);
    return (x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL;
}

// Position of the first occurrence of `needle` at or after `from`, or npos.
size_t FindText(std::u16string_view text, std::u16string_view needle, size_t from);

// Every occurrence of `find` replaced, left to right, without re-scanning inserted text.
std::u16string ReplaceText(std::u16string_view text, std::u16string_view find,
                           std::u16string_view replacement);

inline bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A control word's parameter: an optional sign, digits, optionally a point and more digits.
// The exact decimal value rounded to the nearest integer, halves to the even neighbour.
// Nothing when the text is not such a number; RunTimeError(6) when the value does not fit
// 32 bits.
std::optional<int32_t> ParseNumericParameter(std::u16string_view text);

// The same without the error: a value that does not fit 32 bits sets `overflow` and gives
// nothing.
std::optional<int32_t> ParseNumericParameter(std::u16string_view text, bool& overflow);

// Value of a hexadecimal digit of either case, or -1.
inline int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// Length of the character unit at the start of `text`: an entity that the escaping of the
// document text wrote for one character ("&amp;", "&lt;", "&gt;") when `escaped`, else one.
inline size_t UnitLength(std::u16string_view text, bool escaped) {
    if (escaped && !text.empty() && text[0] == u'&') {
        if (text.starts_with(u"&amp;")) {
            return 5;
        }
        if (text.starts_with(u"&lt;") || text.starts_with(u"&gt;")) {
            return 4;
        }
    }
    return 1;
}

// Appends the decimal digits of a number.
void AppendDecimal(std::u16string& out, int64_t value);

// "&" as "&amp;", "<" as "&lt;", ">" as "&gt;" and, when asked, the double quote as "&quot;".
void AppendEscaped(std::u16string& out, std::u16string_view text, bool quotes);

}  // namespace plenq::converter
