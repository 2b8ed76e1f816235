// Plain text of RTF documents.
#pragma once

#include <string>
#include <string_view>

namespace plenq {

// What RTF_TO_TXT returns: on Windows the text of the platform's rich-edit control (one
// hidden control per thread), elsewhere the portable reader's; spaces at both ends removed.
std::u16string ExtractPlainText(std::u16string_view strRTF);

// The portable reader: the text a rich-edit control shows for the document, paragraphs
// joined by CR LF. Never fails.
std::u16string ReadRtfPlainText(std::u16string_view rtf);

}  // namespace plenq
