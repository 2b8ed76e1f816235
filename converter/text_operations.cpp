/*
 * Replaces text and reads control word parameters as 32-bit integers, for char and char16_t units
 * alike. The overload of ParseNumericParameter with the `overflow` flag does the parsing, and
 * ParseNumericParameterInFull turns that flag into a run-time error. The one-argument form in the
 * header comes here only when its short path for one to nine plain digits does not apply.
 */
#include "converter/text_operations.h"

#include "common/run_time_error.h"
#include "common/scan.h"

namespace plenq::converter {

template <class Unit>
Text<Unit> ReplaceText(View<Unit> text, View<Unit> find, View<Unit> replacement) {
    // The loop below advances by find.size(), so an empty `find` would never move it forward.
    if (find.empty() || text.empty()) {
        return Text<Unit>(text);
    }
    size_t p = scan::FindText(text, find);
    if (p == View<Unit>::npos) {
        return Text<Unit>(text);
    }
    Text<Unit> out;
    out.reserve(text.size());
    size_t from = 0;
    while (p != View<Unit>::npos) {
        out.append(text.substr(from, p - from));
        out.append(replacement);
        // Goes on behind the match in the source text, so matches never overlap: "aa" to "b" in
        // "aaa" gives "ba".
        from = p + find.size();
        p = scan::FindText(text, find, from);
    }
    out.append(text.substr(from));
    return out;
}

size_t FindText(std::u16string_view text, std::u16string_view needle, size_t from) {
    return scan::FindText(text, needle, from);
}

template <class Unit>
std::optional<int32_t> ParseNumericParameterInFull(View<Unit> text) {
    bool overflow = false;
    const std::optional<int32_t> value = ParseNumericParameter(text, overflow);
    if (overflow) {
        RaiseError(kOverflow);
    }
    return value;
}

template <class Unit>
std::optional<int32_t> ParseNumericParameter(View<Unit> text, bool& overflow) {
    overflow = false;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (Code(text[i]) == '+' || Code(text[i]) == '-')) {
        negative = Code(text[i]) == '-';
        ++i;
    }
    const size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    const size_t intEnd = i;
    // A digit must stand before the point: "-" and ".5" give nothing, and so does "5." further
    // down.
    if (intEnd == intStart) {
        return std::nullopt;
    }
    size_t fracStart = intEnd;
    size_t fracEnd = intEnd;
    if (i < text.size() && Code(text[i]) == '.') {
        ++i;
        fracStart = i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        fracEnd = i;
        if (fracEnd == fracStart) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // Integer part, exactly: anything of more than ten significant digits is out of range.
    size_t s = intStart;
    while (s < intEnd && Code(text[s]) == '0') {
        ++s;
    }
    // Ten digits always fit int64_t, so the sum below cannot overflow; leading zeros were skipped
    // so as not to count here.
    if (intEnd - s > 10) {
        overflow = true;
        return std::nullopt;
    }
    int64_t magnitude = 0;
    for (size_t k = s; k < intEnd; ++k) {
        magnitude = magnitude * 10 + (Code(text[k]) - '0');
    }
    if (fracEnd > fracStart) {
        const uint32_t first = Code(text[fracStart]);
        bool roundUp = first > '5';
        if (first == '5') {
            bool above = false;
            for (size_t k = fracStart + 1; k < fracEnd; ++k) {
                if (Code(text[k]) != '0') {
                    above = true;
                    break;
                }
            }
            // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, but 2.51 gives
            // 3.
            roundUp = above || (magnitude % 2 == 1);
        }
        if (roundUp) {
            ++magnitude;
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // Checked after rounding and sign: 2147483647.5 rounds to 2147483648 and overflows, while
    // -2147483647.5 gives -2147483648, which fits.
    if (value < INT32_MIN || value > INT32_MAX) {
        overflow = true;
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// The template bodies are visible only here, so a further unit type needs its own instantiations.
template Text<char> ReplaceText(View<char>, View<char>, View<char>);
template Text<char16_t> ReplaceText(View<char16_t>, View<char16_t>, View<char16_t>);
template std::optional<int32_t> ParseNumericParameterInFull(View<char>);
template std::optional<int32_t> ParseNumericParameterInFull(View<char16_t>);
template std::optional<int32_t> ParseNumericParameter(View<char>, bool&);
template std::optional<int32_t> ParseNumericParameter(View<char16_t>, bool&);

}  // namespace plenq::converter
