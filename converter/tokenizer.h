// Lines and words of the RTF text.
#pragma once

#include <vector>

#include "converter/line_cursor.h"
#include "converter/unit_text.h"

namespace plenq::converter {

// The document text during the line loop: the pieces left after the header cuts, taken off
// from the front line by line.
template <class Unit>
class DocumentLines {
  public:
    explicit DocumentLines(const std::vector<View<Unit>>& pieces);

    // For a chunk of the document converted on its own: the rest starts at `start`, a line
    // start, or inside a line, whose part from `start` on then goes to `line`. The end of the
    // rest is trimmed as far as line after line trims it.
    static DocumentLines AtLineStart(const std::vector<View<Unit>>& pieces, size_t start);
    static DocumentLines InsideLine(const std::vector<View<Unit>>& pieces, size_t start,
                                    std::vector<View<Unit>>& line);

    bool Empty() const { return start_ >= end_; }
    // Takes the next line (the text before the first CR or LF, trimmed) off the front of the
    // document and trims what is left. Called only while the document is not empty.
    void NextLine(std::vector<View<Unit>>& line);
    // The line holds binary data that goes on past its end (LineCursor::DataBeyondLine): skips
    // the rest of the data and resets the line to the text after it, up to the next line end
    // (empty when the data reaches the end of the document).
    void ContinueAfterData(LineCursor<Unit>& line);
    // Where the rest of the document starts and ends, over the pieces joined.
    size_t Position() const { return start_; }
    size_t End() const { return end_; }
    size_t Size() const { return starts_.back(); }
    // The unit at a position.
    const Unit* PointerAt(size_t pos) const;

  private:
    size_t PieceOf(size_t pos) const;
    Unit At(size_t pos) const;
    size_t FindLineEnd() const;  // position of the first CR or LF of the rest, or SIZE_MAX
    // The line [b, CR, LF or end), trimmed at its end, to `line`; the rest then starts after
    // the line ends.
    void TakeLine(size_t b, std::vector<View<Unit>>& line);
    // The same where the first line end of the rest is known (FindLineEnd).
    void TakeLine(size_t b, std::vector<View<Unit>>& line, size_t crlf);
    bool TrimEnd();  // one trim of the end: spaces, then CR and LF; whether it changed it
    // [b, e) ends with a backslash that escapes nothing (a paragraph mark with the line end).
    bool EndsWithLoneBackslash(size_t b, size_t e) const;

    std::vector<View<Unit>> pieces_;
    std::vector<size_t> starts_;  // position of each piece, and the total at the end
    size_t start_ = 0;            // the rest is [start_, end_)
    size_t end_ = 0;
    size_t lineEnd_ = 0;             // where the text of the last line taken ends
    mutable size_t frontPiece_ = 0;  // where the last search near the start ended
};

// Takes the next word off the front of the line. Called only while the line is not empty;
// removes at least one character. The word is valid until the line changes again.
template <class Unit>
Word<Unit> GetNextWordSlowly(LineCursor<Unit>& line);

template <class Unit>
inline Word<Unit> GetNextWord(LineCursor<Unit>& line) {
    Word<Unit> word;
    if (line.TakeWordFromView(word)) {
        return word;
    }
    return GetNextWordSlowly(line);
}

}  // namespace plenq::converter
