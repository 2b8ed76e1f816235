// Replies for the two hexadecimal digits of a "\'" escape (Windows-1252 codes).
#pragma once

#include <string_view>

namespace plenq::converter {

// Prefix of a reply that carries RTF to be read again instead of HTML.
constexpr std::u16string_view kRtfReplyPrefix = u"<rtf>:";

// The reply for a code; empty when the code has none. Hexadecimal letters match in either case.
std::u16string_view GetCharEntity(std::u16string_view code);

}  // namespace plenq::converter
