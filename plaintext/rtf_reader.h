// The portable RTF reader: the plain text a rich-edit control shows for a document.
#pragma once

#include <string>
#include <string_view>

namespace plenq::detail {

// Plain text of RTF bytes, paragraphs joined by CR LF, as the control gives it. Linear in the
// input; never fails.
std::u16string ReadRtfText(std::string_view rtf);

// Text that is not RTF as the control shows it once loaded as plain text.
std::u16string ShowPlainText(std::u16string_view text);

}  // namespace plenq::detail
