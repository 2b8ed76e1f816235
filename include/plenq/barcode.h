// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// Code 128 barcode-font text: the characters that, set in a Code 128 font, print the symbol
// of a text (start character, data in code set B with runs of digits packed in pairs in code
// set C, modulo-103 check character, stop character).
#ifndef PLENQ_BARCODE_H
#define PLENQ_BARCODE_H

#include <cstddef>
#include <string>
#include <string_view>

#include <plenq/error.h>
#include <plenq/export.h>

namespace plenq {

// Text and result as UTF-8. Characters are taken by their code in the ANSI code page (the
// system's on Windows, Windows-1252 elsewhere): codes 32 to 126 and 198 are accepted. Empty
// for empty input or any other character; raises RunTimeError(6) past the 16-bit limits
// (more than 32,767 characters, or a check sum term beyond 32,767).
PLENQ_API std::string EncodeCode128(std::string_view text);

// UTF-16 text in and out, the way the automation server's code128 takes it.
PLENQ_API std::u16string EncodeCode128(std::u16string_view chaine);

// The place (in UTF-16 units) of the first character of `chaine` that the encoder does not
// accept, which makes its result empty; std::u16string_view::npos when it accepts them all.
PLENQ_API size_t FirstRejectedCharacter(std::u16string_view chaine);

// The code by which the encoder takes a character, in the ANSI code page above. A character
// the code page lacks becomes the platform's substitute (on Windows its best-fit mapping,
// else "?", 63); -1 when the code page gives it two bytes.
PLENQ_API int AnsiCodeOf(char16_t c);

}  // namespace plenq

#endif
