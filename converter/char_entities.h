// Replies for the two hexadecimal digits of a "\'" escape (Windows-1252 codes).
#pragma once

#include <string_view>

#include "converter/unit_text.h"

namespace plenq::converter {

// Prefix of a reply that carries RTF to be read again instead of HTML.
constexpr std::string_view kRtfReplyPrefix = "<rtf>:";

// The reply for a code; empty when the code has none. Hexadecimal letters match in either case.
// Characters beyond ASCII in a reply are document characters (Windows-1252 bytes in the byte
// form), the rest is markup.
template <class Unit>
View<Unit> GetCharEntity(View<Unit> code);

}  // namespace plenq::converter
