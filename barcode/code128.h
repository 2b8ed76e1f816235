// Code 128 barcode-font text (entry points declared in the public header).
#pragma once

#include <cstddef>
#include <string_view>

#include <plenq/barcode.h>

namespace plenq {

// The place (in UTF-16 units) of the first character of `chaine` that the encoder does not
// accept, which makes its result empty; npos when it accepts them all.
size_t FirstRejectedCharacter(std::u16string_view chaine);

}  // namespace plenq
