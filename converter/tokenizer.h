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

// Cuts the brace group that encloses position `keyword` (0-based) out of `doc` and returns it;
// blank lines that the cut leaves (CR LF CR LF) become single line ends.
std::u16string ExtractGroup(std::u16string& doc, size_t keyword);

}  // namespace plenq::converter
