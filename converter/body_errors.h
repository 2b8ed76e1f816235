// Whether the text of a document can still raise a run-time error once it is being read: only
// a numeric parameter beyond 32 bits can (tables and options fail before the text is read).
#pragma once

#include <vector>

#include "converter/conversion_state.h"

namespace plenq::converter {

// False only when no control word of the text has a parameter that overflows, so that the HTML
// may be handed out before the conversion ends. Looks at every run of ten or more digits, on
// up to `threads` threads.
bool TextMayRaiseError(const std::vector<View<char>>& pieces,
                       const DocumentSettings<char>& settings, unsigned threads = 1);

}  // namespace plenq::converter
