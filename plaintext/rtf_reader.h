// The portable RTF reader: the plain text a rich-edit control shows for a document.
#pragma once

#include <string>
#include <string_view>

namespace plenq::detail {

// Whose rich-edit control the reader follows. Wine's control differs from Windows' in known
// ways: it drops the results of fields, shows a line break (\line) as a space where Windows
// keeps U+000B, shows a metafile picture as a space and other pictures not at all where
// Windows shows U+FFFC, and reads a picture's \bin data as RTF. The Wine model exists for the
// differential test only.
enum class ControlModel { kWindows, kWine };

// Plain text of RTF bytes, paragraphs joined by CR LF, as the control gives it. Linear in the
// input; never fails.
std::u16string ReadRtfText(std::string_view rtf, ControlModel model = ControlModel::kWindows);

// Text that is not RTF as the control shows it once loaded as plain text.
std::u16string ShowPlainText(std::u16string_view text, ControlModel model = ControlModel::kWindows);

// A whole document as the reader sees it: RTF when it starts like RTF, plain text otherwise.
std::u16string ReadDocumentText(std::u16string_view document, ControlModel model);

}  // namespace plenq::detail
