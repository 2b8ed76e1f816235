// Characters taken as codes of the ANSI code page, one UTF-16 unit at a time: the system's
// ANSI code page on Windows, Windows-1252 elsewhere.
#pragma once

namespace plenq {

// The single-byte code of `c`. A character the code page lacks becomes the platform's
// substitute (Windows best-fit mapping, else "?", 63); -1 when the code page gives it two bytes.
int AnsiCodeOf(char16_t c);

// The character of the single-byte code `code` (0 to 255).
char16_t AnsiCharOf(int code);

}  // namespace plenq
