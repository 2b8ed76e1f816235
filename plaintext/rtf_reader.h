// The portable RTF reader: the plain text a rich-edit control shows for a document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <plenq/sink.h>

namespace plenq::detail {

// Whose rich-edit control the reader follows. Wine's control differs from Windows' in known
// ways: it drops the results of fields, shows a line break (\line) as a space where Windows
// keeps U+000B, shows a metafile picture as a space and other pictures not at all where
// Windows shows U+FFFC, reads a picture's \bin data as RTF, and reads a font without a
// character set (or with the default set) as Windows-1252 where Windows takes the document's
// page. The Wine model exists for the differential test only.
enum class ControlModel { kWindows, kWine };

// How the document's characters are given: Windows-1252 bytes (as a Windows host reads an
// ANSI file), UTF-16, or UTF-8. A character that Windows-1252 cannot hold reaches the reader
// as a \u escape of its own (see rtf_input.h), as it reaches the rich-edit control.
struct Windows1252Text {
    std::string_view bytes;
};
struct Utf8Text {
    std::string_view bytes;
};

struct ReadOptions {
    ControlModel model = ControlModel::kWindows;
    // Spaces (U+0020 only) removed at both ends, as RTF_TO_TXT returns the text.
    bool trimSpaces = false;
    // How much text is collected before the reader passes on what is final, to the sink or to
    // the whole text.
    size_t flushBytes = size_t{1} << 16;
};

// The text of a whole document, paragraphs joined by CR LF, as the control gives it: RTF when
// the document starts like RTF, plain text otherwise. One pass, linear in the input; never
// fails. `Out` is char for UTF-8 and char16_t for UTF-16 output; in UTF-8 a lone surrogate
// (from a \u escape) becomes U+FFFD. Built for Windows1252Text and Utf8Text to UTF-8 and for
// UTF-16 to UTF-16.
template <class Out, class Document>
std::basic_string<Out> ReadDocument(const Document& document, ReadOptions options);

// The same text handed to `sink` piece by piece, each as soon as nothing later in the document
// can change it, so that only the part that may still change is held in memory (in a document of
// paragraphs, about the last paragraph).
template <class Out, class Document>
void ReadDocument(const Document& document, ReadOptions options, BasicSink<Out>& sink);

// The text of a UTF-16 document as the control of `model` shows it (the differential test's
// way in).
std::u16string ReadDocumentText(std::u16string_view document, ControlModel model);

}  // namespace plenq::detail
