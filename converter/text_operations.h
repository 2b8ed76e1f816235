// Small text operations shared by the driver, the tokenizer and the interpreter.
#pragma once

#include <cstdint>
#include <optional>

#include "common/chars.h"
#include "converter/unit_text.h"

namespace plenq::converter {

constexpr char16_t kSpace = u' ';

using text::IsDigit;
using text::TrimSpaces;

inline std::u16string_view TrimSpaces(std::u16string_view text) {
    return text::TrimSpaces<char16_t>(text);
}

template <class Unit>
constexpr bool IsLineBreak(Unit c) {
    return c == static_cast<Unit>('\r') || c == static_cast<Unit>('\n');
}

// Without spaces (U+0020 only) at both ends, then without CR and LF at both ends. Spaces that
// only then come to an end stay.
template <class Unit>
View<Unit> TrimLineBreaks(View<Unit> text) {
    text = TrimSpaces(text);
    size_t b = 0;
    size_t e = text.size();
    while (e > b && IsLineBreak(text[e - 1])) {
        --e;
    }
    while (b < e && IsLineBreak(text[b])) {
        ++b;
    }
    return text.substr(b, e - b);
}

// Position of the first occurrence of `needle` at or after `from`, or npos.
size_t FindText(std::u16string_view text, std::u16string_view needle, size_t from);

// Value of a hexadecimal digit of either case, or -1.
template <class Unit>
constexpr int HexDigitValue(Unit unit) {
    const uint32_t c = Code(unit);
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<int>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<int>(c - 'A' + 10);
    }
    return -1;
}

// Every occurrence of `find` replaced, left to right, without re-scanning inserted text.
template <class Unit>
Text<Unit> ReplaceText(View<Unit> text, View<Unit> find, View<Unit> replacement);

// A control word's parameter: an optional sign, digits, optionally a point and more digits.
// The exact decimal value rounded to the nearest integer, halves to the even neighbour.
// Nothing when the text is not such a number; RunTimeError(6) when the value does not fit
// 32 bits.
template <class Unit>
std::optional<int32_t> ParseNumericParameterInFull(View<Unit> text);
template <class Unit>
inline std::optional<int32_t> ParseNumericParameter(View<Unit> text) {
    // One to nine digits, the common form, at once.
    if (!text.empty() && text.size() <= 9) {
        int32_t value = 0;
        size_t i = 0;
        for (; i < text.size(); ++i) {
            const uint32_t digit = Code(text[i]) - '0';
            if (digit > 9) {
                break;
            }
            value = value * 10 + static_cast<int32_t>(digit);
        }
        if (i == text.size()) {
            return value;
        }
    }
    return ParseNumericParameterInFull(text);
}

// The same without the error: a value that does not fit 32 bits sets `overflow` and gives
// nothing.
template <class Unit>
std::optional<int32_t> ParseNumericParameter(View<Unit> text, bool& overflow);

}  // namespace plenq::converter
