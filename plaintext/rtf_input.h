// How a document reaches an RTF reader: the decision between RTF and plain text, and the
// bytes an RTF reader is given.
#pragma once

#include <string>
#include <string_view>

namespace plenq::detail {

// True when the text starts as the rich-edit control requires of RTF ("{\rtf" or "{\urtf").
bool LooksLikeRtf(std::u16string_view document) noexcept;

// The document as RTF bytes: each character as its Windows-1252 byte, as the host's ANSI
// conversion gives; a character the code page cannot hold becomes a \u escape in a group of
// its own, so that no text is lost on the way in.
std::string RtfSourceBytes(std::u16string_view document);

}  // namespace plenq::detail
