#include "converter/body_errors.h"

#include <bit>
#include <cstring>

#include "converter/text_operations.h"
#include "converter/word_interpreter.h"

namespace plenq::converter {

namespace {

// One bit per byte (bit k for byte k) of the decimal digits among eight bytes.
inline unsigned DigitBits(uint64_t x) {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const uint64_t y = x ^ 0x3030303030303030ULL;  // digits become 0 to 9
    // A byte of y is below 10 (and x below 0x80) exactly for the digits.
    const uint64_t below10 = ~((y & ~kHigh) + 0x7676767676767676ULL) & ~y & kHigh;
    return static_cast<unsigned>(((below10 >> 7) * 0x0102040810204080ULL) >> 56);
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A run of ten or more digits ending before `end` at `text[start]`: whether it is the parameter
// of a word whose parameter must fit 32 bits, and does not.
bool Overflows(View<char> text, size_t start, const DocumentSettings<char>& settings) {
    // Back over a sign, the letters and the backslash of the word.
    size_t b = start;
    if (b > 0 && (text[b - 1] == '-' || text[b - 1] == '+')) {
        --b;
    }
    while (b > 0 && IsLetter(text[b - 1])) {
        --b;
    }
    if (b == 0 || text[b - 1] != '\\') {
        return false;
    }
    --b;
    size_t e = start;
    while (e < text.size() && text[e] != '\\' && text[e] != '{' && text[e] != '}' &&
           text[e] != ' ') {
        ++e;
    }
    View<char> parameter;
    const Op op = LookUpControlWord(text.substr(b, e - b), &parameter);
    if (op != Op::kColor && op != Op::kFontSize && op != Op::kUnicodeSkip &&
        !(op == Op::kFontFace && settings.bUseFaces)) {
        return false;
    }
    bool overflow = false;
    ParseNumericParameter(parameter, overflow);
    return overflow;
}

// Whether a word at the end of `piece` may go on into `next`: not where a line ends at the cut
// (that ends every word), nor where `next` starts with a unit that ends a control word.
bool WordMayGoOn(View<char> piece, View<char> next) {
    const char last = piece.back();
    const char first = next.front();
    if (next.starts_with("\r\n") ||
        (last != '\\' && (first == '\\' || first == '{' || first == '}' || first == ' '))) {
        return false;
    }
    return (last >= '0' && last <= '9') || (first >= '0' && first <= '9') || IsLetter(last) ||
           last == '\\' || last == '-' || last == '+';
}

bool PieceMayRaiseError(View<char> text, const DocumentSettings<char>& settings) {
    const size_t n = text.size();
    size_t run = 0;  // digits just before position i
    size_t i = 0;
    auto runEnds = [&](size_t end) { return run >= 10 && Overflows(text, end - run, settings); };
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const unsigned bits = DigitBits(x);
        if (bits == 0xFF) {
            run += 8;
            continue;
        }
        // The run that reaches into these bytes ends at their first non-digit.
        const unsigned first = static_cast<unsigned>(std::countr_one(bits));
        run += first;
        if (runEnds(i + first)) {
            return true;
        }
        // Runs inside the eight bytes are shorter than ten; the one at their end goes on.
        run = static_cast<unsigned>(std::countl_one(static_cast<uint8_t>(bits)));
    }
    for (; i < n; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++run;
        } else {
            if (runEnds(i)) {
                return true;
            }
            run = 0;
        }
    }
    return runEnds(n);
}

}  // namespace

bool TextMayRaiseError(const std::vector<View<char>>& pieces,
                       const DocumentSettings<char>& settings) {
    for (size_t k = 0; k < pieces.size(); ++k) {
        const View<char> p = pieces[k];
        // A word cut in two by a header group joins across the cut: be safe there.
        if (k + 1 < pieces.size() && !p.empty() && !pieces[k + 1].empty() &&
            WordMayGoOn(p, pieces[k + 1])) {
            return true;
        }
        if (PieceMayRaiseError(p, settings)) {
            return true;
        }
    }
    return false;
}

}  // namespace plenq::converter
