#include "converter/body_errors.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "common/scan_block.h"
#include "converter/chunks.h"
#include "converter/text_operations.h"
#include "converter/word_interpreter.h"

namespace plenq::converter {

namespace {

using text::IsDigit;
using text::IsLetter;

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
    // The word ends with its number: the digits and a fraction.
    size_t e = start;
    while (e < text.size() && IsDigit(text[e])) {
        ++e;
    }
    if (e + 1 < text.size() && text[e] == '.' && IsDigit(text[e + 1])) {
        for (++e; e < text.size() && IsDigit(text[e]); ++e) {
        }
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
// (a CR or an LF ends every word), nor where `next` starts with a unit that ends a control word.
bool WordMayGoOn(View<char> piece, View<char> next) {
    const char last = piece.back();
    const char first = next.front();
    if (next.front() == '\r' || next.front() == '\n' ||
        (last != '\\' && (first == '\\' || first == '{' || first == '}' || first == ' '))) {
        return false;
    }
    return (last >= '0' && last <= '9') || (first >= '0' && first <= '9') || IsLetter(last) ||
           last == '\\' || last == '-' || last == '+';
}

// The run of digits around text[at], a digit: whether it is an overflowing parameter; `end`
// becomes the end of the run.
bool RunOverflows(View<char> text, size_t at, const DocumentSettings<char>& settings, size_t& end) {
    size_t b = at;
    while (b > 0 && IsDigit(text[b - 1])) {
        --b;
    }
    end = at;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - b >= 10 && Overflows(text, b, settings);
}

// Whether a run of digits that reaches into text[begin, end) is an overflowing parameter;
// `begin` is a multiple of 8, and so is `end` unless it is the end of the text.
bool RangeMayRaiseError(View<char> text, size_t begin, size_t end,
                        const DocumentSettings<char>& settings) {
    // A run of ten or more digits holds four at a position divisible by four: only runs
    // around such four are measured, each once.
    constexpr size_t kBlock = 2 * scan::Block16::kSize;
    size_t measured = begin;  // the runs before this are measured
    size_t i = begin;
    for (; i + kBlock <= end; i += kBlock) {
        const uint32_t digits =
            scan::ClassifyAscii16(text.data() + i).digits |
            (scan::ClassifyAscii16(text.data() + i + scan::Block16::kSize).digits << 16);
        // Bit 4k: the four digits from 4k on.
        uint32_t fours = digits & (digits >> 1) & (digits >> 2) & (digits >> 3) & 0x11111111u;
        for (; fours != 0; fours &= fours - 1) {
            const size_t at = i + static_cast<size_t>(std::countr_zero(fours));
            if (at >= measured && RunOverflows(text, at, settings, measured)) {
                return true;
            }
        }
    }
    for (; i < end; ++i) {
        if (i >= measured && IsDigit(text[i]) && RunOverflows(text, i, settings, measured)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool TextMayRaiseError(const std::vector<View<char>>& pieces,
                       const DocumentSettings<char>& settings, unsigned threads) {
    // The pieces in ranges of a few megabytes, looked at on the threads.
    constexpr size_t kRange = 4u << 20;
    struct Range {
        View<char> piece;
        size_t begin, end;
    };
    std::vector<Range> ranges;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const View<char> p = pieces[k];
        // A word cut in two by a header group joins across the cut: be safe there.
        if (k + 1 < pieces.size() && !p.empty() && !pieces[k + 1].empty() &&
            WordMayGoOn(p, pieces[k + 1])) {
            return true;
        }
        for (size_t b = 0; b < p.size(); b += kRange) {
            ranges.push_back(Range{p, b, std::min(p.size(), b + kRange)});
        }
    }
    std::atomic<bool> found{false};
    RunInParallel(ranges.size(), threads, [&](size_t i) {
        const Range& r = ranges[i];
        if (!found.load(std::memory_order_relaxed) &&
            RangeMayRaiseError(r.piece, r.begin, r.end, settings)) {
            found = true;
        }
    });
    return found;
}

}  // namespace plenq::converter
