// Code 128 barcode-font text.
#pragma once

#include <string>
#include <string_view>

namespace plenq {

// The text that, set in a Code 128 font, prints the symbol of `chaine`. Empty for empty or
// invalid input; raises RunTimeError(6) past the 16-bit limits.
std::u16string EncodeCode128(std::u16string_view chaine);

}  // namespace plenq
