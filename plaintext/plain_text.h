// Plain text of RTF documents (the entry points are declared in the public header).
#pragma once

#include <string>
#include <string_view>

#include <plenq/plaintext.h>

#include "plaintext/rtf_reader.h"

namespace plenq {

// The portable reader: the text a rich-edit control shows for the document, paragraphs
// joined by CR LF, nothing trimmed. Never fails.
std::u16string ReadRtfPlainText(std::u16string_view rtf);

}  // namespace plenq
