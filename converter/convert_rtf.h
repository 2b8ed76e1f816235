// RTF to HTML fragment: the entry point of the converter.
#pragma once

#include <string>
#include <string_view>

namespace plenq {

// Converts an RTF document to an HTML fragment. `strOptions` may hold "+CR", "+F=<digits>",
// "-FF" and "-ESC". Failures raise RunTimeError (numbers 5, 6, 9, 13). Uses the calling
// thread's conversion state; safe to call from several threads at once.
std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions);

// The same, working in the caller's buffer instead of a copy of it.
std::u16string ConvertRTF(std::u16string&& strRTF, std::u16string_view strOptions);

}  // namespace plenq
