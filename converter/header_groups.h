// The document before its text is read: the outer braces, and the header groups (colour and
// font tables, style sheet, information, list tables) cut out of it.
#pragma once

#include <vector>

#include "converter/conversion_state.h"
#include "converter/unit_text.h"

namespace plenq::converter {

// The document text as the pieces of the caller's text that are left after the cuts, in
// order. Positions are counted over the pieces joined; nothing is copied.
template <class Unit>
class DocumentPieces {
  public:
    explicit DocumentPieces(View<Unit> text) {
        if (!text.empty()) {
            pieces_.push_back(text);
        }
    }

    const std::vector<View<Unit>>& Pieces() const { return pieces_; }
    size_t Size() const;
    Unit At(size_t pos) const;
    // Position of the first occurrence at or after `from`, also across the joins, or npos.
    size_t Find(View<Unit> needle, size_t from = 0) const;
    // Removes `count` units at `pos`.
    void Erase(size_t pos, size_t count);
    // The units from `pos` on, `count` of them, as one text.
    Text<Unit> Copy(size_t pos, size_t count) const;
    // The brace scans of a group cut: the start of the group around `keyword` and its end.
    size_t GroupStart(size_t keyword) const;
    size_t GroupEnd(size_t keyword) const;

  private:
    std::vector<View<Unit>> pieces_;
};

// Trims the document, removes its outer braces, reads `\list\`, cuts the header groups out
// and reads the colour and font tables into the settings. Raises the table readers' errors.
template <class Unit>
DocumentPieces<Unit> PrepareDocument(View<Unit> rtf, DocumentSettings<Unit>& settings);

}  // namespace plenq::converter
