// The HTML5 writer: the document model to a well-formed fragment or page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "document/model.h"
#include "document/reader.h"

namespace plenq::document {

enum class ImageMode { kNone, kInline, kFiles };

struct WriterOptions {
    bool standalone = false;
    ImageMode images = ImageMode::kInline;
    std::string stylesheet;  // standalone: linked instead of the built-in style sheet
    std::string title;       // standalone: the title when the document has none
    // kFiles: stores a picture (PNG or JPEG) and returns the src that names it.
    std::function<std::string(const Picture& picture)> save_picture;
    // A page names its classes in its head, before the body that uses them. The first of two
    // passes writes nothing and gives the head here; the second writes this head first and
    // then the body as it goes. With neither, the page is held until its end.
    std::string* pageHead = nullptr;
    const std::string* knownHead = nullptr;
};

// How long the HTML can be: at most kBytesPerInputByte bytes per byte of the document, plus
// kFixedBytes and six times the title and style sheet of the options.
//
// Why. Everything written comes from something of the document, and each thing is written a
// bounded number of times:
//   - text: at most 5 bytes per byte ("&amp;"); a \uN or \'hh of at least 4 bytes gives at
//     most 4 bytes of UTF-8;
//   - the inline elements opened for an item of text, a break, a tab, a picture or an anchor:
//     each item comes from at least one byte (a text byte or a control word), and its elements
//     are at most a link, strong, em, u, s, sup and a span whose style holds a font name of at
//     most kMaxFontName bytes: about 400 bytes, plus the link's href, which is at most
//     kMaxHref bytes (2 KB, 10 KB escaped) and is reopened only after a paragraph end (4 bytes
//     or more) or a note's reference (a group of at least 11);
//   - a paragraph's element, and up to nine levels of lists opened around it, from a paragraph
//     end; a cell's element and style from a \cell; a table's and a row's from a \row or
//     the paragraph end that opened it;
//   - a picture's bytes as base64: 4 bytes per 3, from at least 6 hex digits or 3 \bin bytes;
//   - a note: its reference and its item in the list at the end, from a group of 11 bytes.
// The largest of these shares is the href reopened after each paragraph end, 10 KB per 4
// bytes; 4096 per byte bounds every share.
constexpr size_t kBytesPerInputByte = 4096;
constexpr size_t kFixedBytes = 8192;

inline size_t Html5OutputBound(size_t inputSize, const WriterOptions& options) {
    return inputSize * kBytesPerInputByte + kFixedBytes + 6 * options.title.size() +
           6 * options.stylesheet.size();
}

// Receives the document from the reader and writes its HTML to `write`: a fragment piece by
// piece as blocks complete, a standalone page (which names its classes in the head) at the end.
class Html5Writer final : public DocumentSink {
  public:
    Html5Writer(const WriterOptions& options, std::function<void(std::string_view)> write);
    ~Html5Writer() override;

    void OnBlock(const Block& block, const DocumentInfo& info) override;
    void OnEnd(const std::vector<std::vector<Block>>& notes, const DocumentInfo& info) override;

  private:
    struct Impl;
    Impl* impl_;
};

// The text and attribute escaping of the writer, for everything it writes.
void AppendEscapedText(std::string& out, std::string_view text);
void AppendEscapedAttribute(std::string& out, std::string_view value);

}  // namespace plenq::document
