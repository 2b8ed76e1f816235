// Character classes and small text helpers shared by the readers of RTF, the converter and the
// INI engine. They take any code unit (char, char16_t, unsigned char or a code point in
// uint32_t) and only ever answer for ASCII: every other character is in no class.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace plenq::text {

// The unit as a number: 0 to 255 for a byte whatever the signedness of char.
template <class Unit>
constexpr uint32_t UnitCode(Unit u) {
    return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u));
}

template <class Unit>
constexpr bool IsDigit(Unit c) {
    return UnitCode(c) - '0' < 10u;
}

template <class Unit>
constexpr bool IsLetter(Unit c) {
    return (UnitCode(c) | 0x20u) - 'a' < 26u;
}

template <class Unit>
constexpr bool IsBrace(Unit c) {
    return c == static_cast<Unit>('{') || c == static_cast<Unit>('}');
}

// Without spaces (U+0020 only; tabs, CR and LF stay) at both ends.
template <class Unit>
constexpr std::basic_string_view<Unit> TrimSpaces(std::basic_string_view<Unit> text) {
    while (!text.empty() && text.front() == static_cast<Unit>(' ')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == static_cast<Unit>(' ')) {
        text.remove_suffix(1);
    }
    return text;
}

// Appends `value` in decimal digits, with a minus sign when negative, to any string of
// code units.
template <class Out>
void AppendDecimal(Out& out, int64_t value) {
    using Unit = typename Out::value_type;
    char digits[24];
    size_t n = 0;
    const bool negative = value < 0;
    uint64_t v =
        negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        out.push_back(static_cast<Unit>('-'));
    }
    while (n > 0) {
        out.push_back(static_cast<Unit>(digits[--n]));
    }
}

}  // namespace plenq::text
