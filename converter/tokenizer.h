// Lines, words and brace groups of the RTF text.
#pragma once

#include <string>
#include <string_view>

#include "converter/line_cursor.h"

namespace plenq::converter {

// The document text during the line loop: a view that GetNextLine shortens from the front.
struct DocumentText {
    std::u16string_view text;
    bool Empty() const { return text.empty(); }
};

// Takes the next line (the text before the first CR LF, trimmed) off the front of the
// document and trims what is left. Called only while the document is not empty.
std::u16string_view GetNextLine(DocumentText& doc);

// Takes the next word off the front of the line. Called only while the line is not empty;
// removes at least one character. The view is valid until the line changes again.
std::u16string_view GetNextWord(LineCursor& line);

// The document text while the header groups are cut out of it: buf[begin, end of buf).
// Cuts near the front move the shorter front part instead of the long rest.
struct DocumentBuffer {
    std::u16string buf;
    size_t begin = 0;
    // False once it is known that no blank line (CR LF CR LF) is left except where a later cut
    // joins text.
    bool mayHaveBlankLines = true;

    std::u16string_view View() const { return std::u16string_view(buf).substr(begin); }
    size_t Size() const { return buf.size() - begin; }
    // Removes `count` characters at position `at` (relative to begin).
    void Erase(size_t at, size_t count);
};

// Cuts the brace group that encloses position `keyword` out of the document and returns it;
// blank lines (CR LF CR LF) then become single line ends, left to right. `cutAt` receives the
// position where the group was.
std::u16string ExtractGroup(DocumentBuffer& doc, size_t keyword, size_t* cutAt);

}  // namespace plenq::converter
