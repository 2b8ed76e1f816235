// How much memory a rich-edit control needs for a document, estimated before it sees it.
#pragma once

#include <cstdint>
#include <string_view>

namespace plenq::detail {

// Bytes a rich-edit control is expected to take for `document` (read as RTF when `rtf`, else
// as plain text). The figures are those of the hungriest control measured, Wine's: about
// 64 bytes per character of text and 2 KB per paragraph; the long runs of hexadecimal digits
// that hold pictures and embedded objects cost about a byte per digit. One linear pass.
uint64_t EstimateControlMemory(std::u16string_view document, bool rtf) noexcept;

}  // namespace plenq::detail
