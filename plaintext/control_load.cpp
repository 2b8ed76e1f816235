/*
 * Estimates the memory a control needs for a document, from one pass over its characters. Plain
 * text is counted by characters and line ends; RTF is split into long hexadecimal runs, control
 * words and other characters. The counts are then weighted and added to a fixed base.
 */
#include "plaintext/control_load.h"

namespace plenq::detail {
namespace {

// The weights are 64-bit, so the products are computed in 64 bits even where size_t is narrower.
constexpr uint64_t kBytesPerCharacter = 64;
constexpr uint64_t kBytesPerParagraph = 2048;
constexpr uint64_t kBytesPerDataDigit = 1;
constexpr uint64_t kBytesPerControl = 64 * 1024;
// Shorter runs of hexadecimal digits are words and numbers; picture data comes in lines of
// 64 or 128 digits.
constexpr uint64_t kDataRun = 256;

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

bool IsLowerLetter(char16_t c) {
    return c >= u'a' && c <= u'z';
}

// The control words after which the control holds one more paragraph.
bool EndsParagraph(std::u16string_view word) {
    // The whole word has to match, so \pard adds no paragraph although it begins with "par".
    return word == u"par" || word == u"cell" || word == u"row" || word == u"nestcell" ||
           word == u"nestrow" || word == u"sect";
}

}  // namespace

uint64_t EstimateControlMemory(std::u16string_view document, bool rtf) noexcept {
    uint64_t text = 0;
    uint64_t data = 0;
    uint64_t paragraphs = 0;
    const size_t n = document.size();
    if (!rtf) {
        for (size_t i = 0; i < n; ++i) {
            const char16_t c = document[i];
            // CR LF counts once, at its LF; a CR alone counts by itself. "a\r\nb\rc" gives 2.
            if (c == u'\n' || (c == u'\r' && (i + 1 == n || document[i + 1] != u'\n'))) {
                ++paragraphs;
            }
        }
        text = n;
    } else {
        size_t i = 0;
        while (i < n) {
            const char16_t c = document[i];
            if (IsHexDigit(c) || IsLineEnd(c)) {
                const size_t start = i;
                // Line ends stay in the run but are not counted as digits: four lines of 64 digits
                // reach the limit of 256 together.
                uint64_t digits = 0;
                for (; i < n && (IsHexDigit(document[i]) || IsLineEnd(document[i])); ++i) {
                    digits += IsHexDigit(document[i]) ? 1 : 0;
                }
                (digits >= kDataRun ? data : text) += i - start;
            } else if (c == u'\\') {
                // For an escape such as \'e9 the word is empty and only the backslash is consumed,
                // so the loop still moves forward.
                size_t end = i + 1;
                while (end < n && IsLowerLetter(document[end])) {
                    ++end;
                }
                if (EndsParagraph(document.substr(i + 1, end - i - 1))) {
                    ++paragraphs;
                }
                text += end - i;
                i = end;
            } else {
                ++text;
                ++i;
            }
        }
    }
    // For the RTF text "a\par b" there are 7 text characters and 1 paragraph: 65536 + 7 * 64 +
    // 2048 = 68032.
    return kBytesPerControl + text * kBytesPerCharacter + paragraphs * kBytesPerParagraph +
           data * kBytesPerDataDigit;
}

}  // namespace plenq::detail
