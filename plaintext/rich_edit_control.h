// The platform's rich-edit control as an RTF reader (Windows only).
#pragma once

#include <string>
#include <string_view>

namespace plenq::detail {

// Loads `document` into this thread's hidden rich-edit control, replacing its content, and
// returns the control's whole plain text (paragraphs joined by CR LF), untrimmed. Input that
// starts like RTF is read as RTF, anything else as plain text. The control is created on the
// first call in a thread and kept. Raises error 5 when no rich-edit control can be created.
std::u16string ReadRichEditText(std::u16string_view document);

// What RTF_TO_TXT returns: that text with the spaces (U+0020 only) at both ends removed.
std::u16string RichEditPlainText(std::u16string_view document);

}  // namespace plenq::detail
