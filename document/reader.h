// The reader: RTF bytes to the document model, in one pass.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "document/model.h"

namespace plenq::document {

// Receives the document as the reader completes it: each top-level block of the body in
// order (valid only during the call), then the notes and the end.
class DocumentSink {
  public:
    virtual ~DocumentSink() = default;
    virtual void OnBlock(const Block& block, const DocumentInfo& info) = 0;
    // Footnotes and endnotes in the order of their references; note n is notes[n - 1].
    virtual void OnEnd(const std::vector<std::vector<Block>>& notes, const DocumentInfo& info) = 0;
};

// How the bytes of the document are read: text bytes beyond ASCII as the document's code
// pages say, or as UTF-8 (\'hh escapes always by the code pages).
enum class TextBytes { kCodePage, kUtf8 };

// Groups may nest this deep; a deeper document fails with RunTimeError(kOverflow).
constexpr size_t kMaxGroupDepth = 4096;

// At least the deepest that the groups of the document nest as ReadRtf reads them: its braces
// counted outside escapes and \bin data, the way a skipped group is read. Below
// kMaxGroupDepth, ReadRtf cannot fail. One quick pass.
size_t GroupDepthBound(std::string_view bytes);

// Reads the whole document into `sink`. Linear in the input; the memory held is the largest
// top-level table or paragraph, the notes, and the document's tables of fonts, colours and
// links. Raises RunTimeError(kOverflow) for groups nested deeper than kMaxGroupDepth.
void ReadRtf(std::string_view bytes, TextBytes textBytes, DocumentSink& sink);

}  // namespace plenq::document
