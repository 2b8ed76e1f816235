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

// What a reply is made of: nothing, RTF to be read again, ASCII markup only, or markup and
// document characters.
enum class ReplyForm : uint8_t { kNone, kRtf, kMarkup, kMixed };

// A reply with its form, and whether it has no unit that ends a word or makes it blank (a
// backslash, a brace or a space), so that it joins the text run that follows it.
template <class Unit>
struct CharReply {
    View<Unit> text;
    ReplyForm form = ReplyForm::kNone;
    bool joinsTextRun = true;
};

// GetCharEntity with the form of the reply.
template <class Unit>
CharReply<Unit> GetCharReply(View<Unit> code);

}  // namespace plenq::converter
