#include "converter/tokenizer.h"

#include "converter/text_operations.h"

namespace plenq::converter {

std::u16string_view GetNextLine(DocumentText& doc) {
    const std::u16string_view text = doc.text;
    const size_t crlf = text.find(u"\r\n");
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
            return line.Take(n < 4 ? n : 4);
        }
        if (second == u'\\' || second == u'{' || second == u'}') {
            return line.Take(2);
        }
    }
    // Scan for the end of a control word or text run. The last character of the line is never
    // taken as a delimiter; a "\\" in first place makes the word a control word.
    const bool control = first == u'\\';
    size_t length = n;
    for (size_t j = 1; j + 1 < n; ++j) {
        const char16_t c = line.At(j);
        if (c == u'\\' || c == u'{' || c == u'}' || (control && c == kSpace)) {
            length = j;
            break;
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

std::u16string ExtractGroup(std::u16string& doc, size_t keyword) {
    size_t start = 0;
    {
        long depth = 1;
        for (size_t i = keyword; i-- > 0;) {
            if (doc[i] == u'}') {
                ++depth;
            } else if (doc[i] == u'{') {
                if (--depth == 0) {
                    start = i;
                    break;
                }
            }
        }
    }
    size_t end = doc.size() - 1;
    {
        long depth = 1;
        for (size_t i = keyword + 1; i < doc.size(); ++i) {
            if (doc[i] == u'{') {
                ++depth;
            } else if (doc[i] == u'}') {
                if (--depth == 0) {
                    end = i;
                    break;
                }
            }
        }
    }
    std::u16string group = doc.substr(start, end - start + 1);
    doc.erase(start, end - start + 1);
    // CR LF CR LF becomes CR LF, left to right, in place: the replacement is shorter.
    static constexpr std::u16string_view kBlank = u"\r\n\r\n";
    size_t p = doc.find(kBlank);
    if (p != std::u16string::npos) {
        size_t write = p;
        size_t read = p;
        while (read < doc.size()) {
            if (doc.compare(read, kBlank.size(), kBlank) == 0) {
                doc[write++] = kCR;
                doc[write++] = kLF;
                read += kBlank.size();
            } else {
                doc[write++] = doc[read++];
            }
        }
        doc.resize(write);
    }
    return group;
}

}  // namespace plenq::converter
