// Characters taken as codes of the ANSI code page, one UTF-16 unit at a time: the system's
// ANSI code page on Windows, Windows-1252 elsewhere.
#pragma once

#include <plenq/barcode.h>

namespace plenq {

// The single-byte code of a character is AnsiCodeOf (public header).

// The character of the single-byte code `code` (0 to 255).
char16_t AnsiCharOf(int code);

}  // namespace plenq
