// Plain text of RTF documents (the entry points are declared in the public header).
#pragma once

#include <string>
#include <string_view>

#include <plenq/plaintext.h>

#include "plaintext/rtf_reader.h"

namespace plenq {

// The text of ExtractPlainText and ExtractPlainTextFromUtf8 handed to `sink` in pieces as it
// becomes final, so that the whole text is never held at once (on Windows, where the control
// reads the document, in one piece).
void ExtractPlainText(std::string_view rtf_bytes, detail::TextSink<char>& sink);
void ExtractPlainTextFromUtf8(std::string_view rtf_utf8, detail::TextSink<char>& sink);

// The portable reader: the text a rich-edit control shows for the document, paragraphs
// joined by CR LF, nothing trimmed. Never fails.
std::u16string ReadRtfPlainText(std::u16string_view rtf);

}  // namespace plenq
