#include "converter/text_operations.h"

#include <cstring>

#include "common/run_time_error.h"

using namespace std::literals;

namespace plenq::converter {

std::u16string_view TrimSpaces(std::u16string_view text) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && text[b] == kSpace) {
        ++b;
    }
    while (e > b && text[e - 1] == kSpace) {
        --e;
    }
    return text.substr(b, e - b);
}

std::u16string_view TrimLineBreaks(std::u16string_view text) {
    text = TrimSpaces(text);
    // Removing CR and LF alternately from both ends, until nothing changes, takes every CR and
    // LF off each end.
    size_t b = 0;
    size_t e = text.size();
    while (e > b && (text[e - 1] == kCR || text[e - 1] == kLF)) {
        --e;
    }
    while (b < e && (text[b] == kCR || text[b] == kLF)) {
        ++b;
    }
    return text.substr(b, e - b);
}

size_t FindText(std::u16string_view text, std::u16string_view needle, size_t from) {
    const size_t n = text.size();
    const size_t m = needle.size();
    if (m == 0) {
        return from <= n ? from : std::u16string_view::npos;
    }
    if (m > n || from > n - m) {
        return std::u16string_view::npos;
    }
    const char16_t* data = text.data();
    const char16_t first = needle[0];
    const size_t last = n - m;  // last start position
    size_t i = from;
    // Four characters at a time.
    while (i + 4 <= last + 1) {
        uint64_t block;
        std::memcpy(&block, data + i, sizeof block);
        if (LanesEqual(block, first) == 0) {
            i += 4;
            continue;
        }
        for (size_t k = 0; k < 4; ++k, ++i) {
            if (data[i] == first &&
                std::char_traits<char16_t>::compare(data + i, needle.data(), m) == 0) {
                return i;
            }
        }
    }
    for (; i <= last; ++i) {
        if (data[i] == first &&
            std::char_traits<char16_t>::compare(data + i, needle.data(), m) == 0) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

std::u16string ReplaceText(std::u16string_view text, std::u16string_view find,
                           std::u16string_view replacement) {
    if (find.empty() || text.empty()) {
        return std::u16string(text);
    }
    std::u16string out;
    size_t from = 0;
    size_t p = FindText(text, find, 0);
    if (p == std::u16string_view::npos) {
        return std::u16string(text);
    }
    out.reserve(text.size());
    while (p != std::u16string_view::npos) {
        out.append(text.substr(from, p - from));
        out.append(replacement);
        from = p + find.size();
        p = FindText(text, find, from);
    }
    out.append(text.substr(from));
    return out;
}

std::optional<int32_t> ParseNumericParameter(std::u16string_view text) {
    bool overflow = false;
    const std::optional<int32_t> value = ParseNumericParameter(text, overflow);
    if (overflow) {
        RaiseError(kOverflow);
    }
    return value;
}

std::optional<int32_t> ParseNumericParameter(std::u16string_view text, bool& overflow) {
    overflow = false;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    const size_t intEnd = i;
    if (intEnd == intStart) {
        return std::nullopt;
    }
    size_t fracStart = intEnd;
    size_t fracEnd = intEnd;
    if (i < text.size() && text[i] == u'.') {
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
    while (s < intEnd && text[s] == u'0') {
        ++s;
    }
    if (intEnd - s > 10) {
        overflow = true;
        return std::nullopt;
    }
    int64_t magnitude = 0;
    for (size_t k = s; k < intEnd; ++k) {
        magnitude = magnitude * 10 + (text[k] - u'0');
    }
    if (fracEnd > fracStart) {
        const char16_t first = text[fracStart];
        bool roundUp = first > u'5';
        if (first == u'5') {
            bool above = false;
            for (size_t k = fracStart + 1; k < fracEnd; ++k) {
                if (text[k] != u'0') {
                    above = true;
                    break;
                }
            }
            roundUp = above || (magnitude % 2 == 1);
        }
        if (roundUp) {
            ++magnitude;
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        overflow = true;
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

void AppendDecimal(std::u16string& out, int64_t value) {
    char16_t digits[24];
    size_t n = 0;
    const bool negative = value < 0;
    uint64_t v =
        negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        out.push_back(u'-');
    }
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

void AppendEscaped(std::u16string& out, std::u16string_view text, bool quotes) {
    for (char16_t c : text) {
        switch (c) {
            case u'&':
                out.append(u"&amp;"sv);
                break;
            case u'<':
                out.append(u"&lt;"sv);
                break;
            case u'>':
                out.append(u"&gt;"sv);
                break;
            case u'"':
                if (quotes) {
                    out.append(u"&quot;"sv);
                } else {
                    out.push_back(c);
                }
                break;
            default:
                out.push_back(c);
        }
    }
}

}  // namespace plenq::converter
