#include "converter/tokenizer.h"

#include <cstdint>

#include "converter/text_operations.h"

using namespace std::literals;

namespace plenq::converter {

namespace {

constexpr uint8_t kBraceOrBackslash = 1;
constexpr uint8_t kSpaceClass = 2;

// Which ASCII characters end a word.
struct CharClass {
    uint8_t of[128];
    constexpr CharClass() : of() {
        of[u'\\'] = of[u'{'] = of[u'}'] = kBraceOrBackslash;
        of[u' '] = kSpaceClass;
    }
};
constexpr CharClass kCharClass;

}  // namespace

std::u16string_view GetNextLine(DocumentText& doc) {
    const std::u16string_view text = doc.text;
    const size_t crlf = FindText(text, u"\r\n"sv, 0);
    if (crlf == std::u16string_view::npos) {
        doc.text = {};
        return TrimLineBreaks(text);
    }
    // The line keeps its CR for the trim, which takes it away together with leading spaces.
    const std::u16string_view line = TrimLineBreaks(text.substr(0, crlf + 1));
    doc.text = TrimLineBreaks(text.substr(crlf));
    return line;
}

std::u16string_view GetNextWord(LineCursor& line) {
    const size_t n = line.Length();
    const char16_t first = line.At(0);
    if (first == u'}' || first == u'{') {
        return line.Take(1);
    }
    if (first == u'\\' && n >= 2) {
        const char16_t second = line.At(1);
        if (second == u'\'') {
            // The escape and the two characters after it, untested.
            size_t length = 2;
            for (int k = 0; k < 2 && length < n; ++k) {
                length += line.UnitLengthAt(length);
            }
            return line.Take(std::min(length, n));
        }
        if (second == u'\\' || second == u'{' || second == u'}') {
            return line.Take(2);
        }
    }
    // Scan for the end of a control word or text run. The last character of the line is never
    // taken as a delimiter; a "\\" in first place makes the word a control word.
    const bool control = first == u'\\';
    const uint8_t stop = control ? (kBraceOrBackslash | kSpaceClass) : kBraceOrBackslash;
    auto ends = [stop](char16_t c) { return c < 0x80 && (kCharClass.of[c] & stop) != 0; };
    size_t length = n;
    if (const std::u16string_view text = line.Contiguous(); text.size() == n) {
        // Nothing put back: scan the line's own text directly.
        for (size_t j = 1; j + 1 < n; ++j) {
            if (ends(text[j])) {
                length = j;
                break;
            }
        }
    } else {
        for (size_t j = 1; j + 1 < n; ++j) {
            if (ends(line.At(j))) {
                length = j;
                break;
            }
        }
    }
    // Braces at the end of the word stay in the line as words of their own.
    while (length > 0 && (line.At(length - 1) == u'{' || line.At(length - 1) == u'}')) {
        --length;
    }
    // Dropping the space after the word leaves the returned view intact (see LineCursor).
    std::u16string_view word = line.Take(length);
    if (!line.Empty() && line.At(0) == kSpace) {
        line.Drop(1);
    }
    return word;
}

void DocumentBuffer::Erase(size_t at, size_t count) {
    char16_t* data = buf.data() + begin;
    const size_t size = Size();
    if (at < size - at - count) {
        std::char_traits<char16_t>::move(data + count, data, at);
        begin += count;
    } else {
        std::char_traits<char16_t>::move(data + at, data + at + count, size - at - count);
        buf.resize(buf.size() - count);
    }
}

namespace {

constexpr std::u16string_view kBlankLine = u"\r\n\r\n";

// One left-to-right pass of CR LF CR LF to CR LF over the whole document. Notes whether a
// blank line is left (a run of three or more line ends).
void CollapseAllBlankLines(DocumentBuffer& doc) {
    std::u16string_view view = doc.View();
    size_t p = FindText(view, kBlankLine, 0);
    bool left = false;
    if (p != std::u16string_view::npos) {
        char16_t* data = doc.buf.data() + doc.begin;
        size_t write = p;
        size_t read = p;
        while (p != std::u16string_view::npos) {
            const size_t keep = p + 2 - read;  // text up to the blank line and one CR LF
            std::char_traits<char16_t>::move(data + write, data + read, keep);
            write += keep;
            read = p + kBlankLine.size();
            if (view.substr(read, 2) == u"\r\n"sv) {
                left = true;
            }
            p = FindText(view, kBlankLine, read);
        }
        const size_t tail = view.size() - read;
        std::char_traits<char16_t>::move(data + write, data + read, tail);
        doc.buf.resize(doc.begin + write + tail);
    }
    doc.mayHaveBlankLines = left;
}

}  // namespace

std::u16string ExtractGroup(DocumentBuffer& doc, size_t keyword, size_t* cutAt) {
    const std::u16string_view text = doc.View();
    size_t start = 0;
    {
        long depth = 1;
        for (size_t i = keyword; i-- > 0;) {
            if (text[i] == u'}') {
                ++depth;
            } else if (text[i] == u'{') {
                if (--depth == 0) {
                    start = i;
                    break;
                }
            }
        }
    }
    size_t end = text.size() - 1;
    {
        long depth = 1;
        for (size_t i = keyword + 1; i < text.size(); ++i) {
            if (text[i] == u'{') {
                ++depth;
            } else if (text[i] == u'}') {
                if (--depth == 0) {
                    end = i;
                    break;
                }
            }
        }
    }
    std::u16string group(text.substr(start, end - start + 1));
    doc.Erase(start, end - start + 1);
    *cutAt = start;
    if (doc.mayHaveBlankLines) {
        CollapseAllBlankLines(doc);
    } else {
        // Only the join can hold a blank line, and then just one: there is no run elsewhere.
        const std::u16string_view joined = doc.View();
        const size_t from = start >= 3 ? start - 3 : 0;
        const size_t p =
            FindText(joined.substr(0, std::min(joined.size(), start + 4)), kBlankLine, from);
        if (p != std::u16string_view::npos) {
            const bool run = joined.substr(p + 4, 2) == u"\r\n"sv ||
                             (p >= 2 && joined.substr(p - 2, 2) == u"\r\n"sv);
            doc.Erase(p + 2, 2);
            doc.mayHaveBlankLines = run;
        }
    }
    return group;
}

}  // namespace plenq::converter
