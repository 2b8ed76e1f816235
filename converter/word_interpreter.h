// Interpretation of one RTF word at a time.
#pragma once

#include <string_view>

#include "converter/conversion_state.h"

namespace plenq::converter {

// Interprets one non-empty word: control words go to their handlers, text is written to
// strHTML after the pending closing tags, breaks and opening tags.
void ProcessWord(ConversionState& st, std::u16string_view word);

// Appends to strHTML the pending closing tags and breaks, then `openingTags` and `text`, and
// empties the pending fields (opening tags still waiting are thereby dropped).
void WritePending(ConversionState& st, std::u16string_view openingTags, std::u16string_view text);

// After a "\uN" word: skips its fallback characters from the line and then puts the reply in
// front of the line. Called by the word loop before it takes the next word, while
// st.bUnicodePending or st.lFallbackLeft is set; the skipping goes on across lines. A high
// surrogate at the end of a line waits for the next line, where its low half may follow.
void ContinueUnicodeFallback(ConversionState& st);

// Puts the pending reply of a "\uN" word in front of the line (at the end of the document).
void PutBackUnicodeReply(ConversionState& st);

}  // namespace plenq::converter
