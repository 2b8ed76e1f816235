#include "converter/tables.h"

#include <algorithm>
#include <cstdint>

#include "common/run_time_error.h"
#include "converter/output_bound.h"
#include "converter/text_operations.h"

using namespace std::literals;

namespace plenq::converter {

namespace {

// The readers search the group text by 1-based positions, 0 meaning "not found"; a search
// that has no position to start from is an invalid procedure call.
int64_t InStr(int64_t start, std::u16string_view s, std::u16string_view find) {
    if (start < 1) {
        RaiseError(kInvalidProcedureCall);
    }
    if (start > static_cast<int64_t>(s.size())) {
        return 0;
    }
    const size_t p = s.find(find, static_cast<size_t>(start - 1));
    return p == std::u16string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

// A face as Windows keeps it: its first kMaxFaceLength characters, without the first half of
// a surrogate pair that the cut would separate from its second. Every font switch writes the
// face, so an unbounded face would let a small document give output of any size.
std::u16string CutFace(std::u16string face) {
    if (face.size() > kMaxFaceLength) {
        size_t keep = kMaxFaceLength;
        if (face[keep - 1] >= 0xD800 && face[keep - 1] <= 0xDBFF && face[keep] >= 0xDC00 &&
            face[keep] <= 0xDFFF) {
            --keep;
        }
        face.resize(keep);
    }
    return face;
}

// The character at 1-based position k, or 0 when there is none.
char16_t CharAt(std::u16string_view s, int64_t k) {
    return (k >= 1 && k <= static_cast<int64_t>(s.size())) ? s[static_cast<size_t>(k - 1)] : 0;
}

// The component after a keyword of length L at position k: the next character, then up to two
// more if they are digits, read as an optionally signed decimal number.
void AppendComponent(std::u16string_view s, int64_t k, int64_t L, std::u16string& entry) {
    char16_t text[3];
    size_t n = 0;
    if (const char16_t c = CharAt(s, k + L); c != 0) {
        text[n++] = c;
    }
    for (int64_t d = 1; d <= 2; ++d) {
        const char16_t c = CharAt(s, k + L + d);
        if (IsDigit(c)) {
            text[n++] = c;
        }
    }
    size_t i = 0;
    bool negative = false;
    if (n > 0 && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == n) {
        RaiseError(kTypeMismatch);
    }
    int32_t value = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i])) {
            RaiseError(kTypeMismatch);
        }
        value = value * 10 + (text[i] - u'0');
    }
    if (negative) {
        value = -value;
    }
    // Upper-case hexadecimal of the 32-bit value, at least two digits.
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    uint32_t v = static_cast<uint32_t>(value);
    char16_t digits[8];
    size_t count = 0;
    do {
        digits[count++] = kHex[v & 0xF];
        v >>= 4;
    } while (v != 0);
    if (count == 1) {
        entry.push_back(u'0');
    }
    while (count > 0) {
        entry.push_back(digits[--count]);
    }
}

}  // namespace

void ParseColorTable(std::u16string_view s, std::vector<std::u16string>& ColorTable) {
    ColorTable.assign(1, std::u16string());
    int64_t p = InStr(1, s, u"\\colortbl"sv);
    if (p == 0) {
        return;
    }
    // Colour 0, before the first ";", is the automatic colour and is not stored.
    p = InStr(p, s, u";"sv);
    if (p == 0) {
        return;
    }
    const int64_t e = InStr(p, s, u";}"sv);
    if (e == 0) {
        return;
    }
    int64_t r = InStr(p, s, u"\\red"sv);
    while (r != 0 && r <= e) {
        std::u16string& entry = ColorTable.emplace_back();
        AppendComponent(s, r, 4, entry);
        const int64_t g = InStr(r, s, u"\\green"sv);
        AppendComponent(s, g, 6, entry);
        const int64_t b = InStr(g, s, u"\\blue"sv);
        AppendComponent(s, b, 5, entry);
        r = InStr(b, s, u"\\red"sv);
    }
}

void ParseFontTable(std::u16string_view s, const EscapeCodePage& document,
                    std::vector<std::u16string>& FontTable,
                    std::vector<EscapeCodePage>& FontCodePages) {
    FontTable.assign(1, std::u16string());
    FontCodePages.assign(1, document);
    const int64_t length = static_cast<int64_t>(s.size());
    int64_t n = 0;
    int64_t depth = 0;  // carries over from one entry to the next
    int64_t p = InStr(1, s, u"\\fonttbl"sv);
    if (p == 0) {
        return;
    }
    const int64_t e = InStr(p, s, u";}}"sv);
    if (e == 0) {
        return;
    }
    int64_t f = InStr(p, s, u"\\f0"sv);
    std::u16string next;
    while (f != 0 && f <= e) {
        FontTable.resize(static_cast<size_t>(n) + 1);
        FontCodePages.resize(static_cast<size_t>(n) + 1, document);
        const int64_t entryStart = f;
        // The name starts after the first space outside inner groups, or after the "}" that
        // closes an inner group such as the panose group.
        char16_t c = CharAt(s, f);
        for (;;) {
            if ((c == kSpace || f > e) && depth <= 0) {
                break;
            }
            if (f > length) {
                // Inner groups still open at the end of the table: keep the entries read so far.
                FontTable.resize(n == 0 ? 1 : static_cast<size_t>(n));
                FontCodePages.resize(FontTable.size());
                if (n == 0) {
                    FontTable[0].clear();
                    FontCodePages[0] = document;
                }
                return;
            }
            ++f;
            if (c == u'{') {
                ++depth;
            } else if (c == u'}') {
                if (--depth == 0) {
                    --f;
                    break;
                }
            }
            c = CharAt(s, f);
        }
        const int64_t nameStart = f + 1;
        const int64_t semicolon = InStr(nameStart, s, u";"sv);
        if (semicolon == 0) {
            RaiseError(kInvalidProcedureCall);
        }
        // The character set is the first one between the entry's "\f" and its ";".
        int64_t charset = -1;
        const size_t setAt = FindText(s.substr(0, static_cast<size_t>(semicolon - 1)),
                                      u"\\fcharset"sv, static_cast<size_t>(entryStart - 1));
        if (setAt != std::u16string_view::npos) {
            charset =
                NumberAfter(s.substr(setAt, semicolon - 1 - setAt), u"\\fcharset"sv).value_or(-1);
        }
        const EscapeCodePage page = FontCodePage(charset, document);
        FontCodePages[static_cast<size_t>(n)] = page;
        FontTable[static_cast<size_t>(n)] =
            CutFace(CleanFaceName(s.substr(static_cast<size_t>(nameStart - 1),
                                           static_cast<size_t>(semicolon - nameStart)),
                                  page));
        next.assign(u"\\f"sv);
        AppendDecimal(next, n + 1);
        f = InStr(nameStart, s, next);
        ++n;
    }
}

std::vector<std::pair<int64_t, EscapeCodePage>> ReadFontCodePages(std::u16string_view s,
                                                                  const EscapeCodePage& document) {
    std::vector<std::pair<int64_t, EscapeCodePage>> pages;
    // Each "\f" and digits starts an entry; its set is the first "\fcharset" before the ";"
    // that ends its name or the next entry, whichever comes first.
    size_t at = FindText(s, u"\\f"sv, 0);
    while (at != std::u16string_view::npos) {
        size_t i = at + 2;
        if (i >= s.size() || !IsDigit(s[i])) {
            at = FindText(s, u"\\f"sv, i);
            continue;
        }
        int64_t number = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            number = number > INT32_MAX ? number : number * 10 + (s[i] - u'0');
        }
        size_t next = FindText(s, u"\\f"sv, i);
        while (next != std::u16string_view::npos &&
               !(next + 2 < s.size() && IsDigit(s[next + 2]))) {
            next = FindText(s, u"\\f"sv, next + 2);
        }
        // Searched only up to the next entry, so that entries without ";" cost no more.
        const size_t limit = std::min(next, s.size());
        const size_t end = std::min(s.substr(0, limit).find(u';', i), limit);
        const std::u16string_view entry = s.substr(i, end - i);
        const size_t set = FindText(entry, u"\\fcharset"sv, 0);
        const int64_t charset = set == std::u16string_view::npos
                                    ? -1
                                    : NumberAfter(entry.substr(set), u"\\fcharset"sv).value_or(-1);
        pages.emplace_back(number, FontCodePage(charset, document));
        at = next;
    }
    std::stable_sort(pages.begin(), pages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    pages.erase(std::unique(pages.begin(), pages.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                pages.end());
    return pages;
}

}  // namespace plenq::converter
