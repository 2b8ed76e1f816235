// Profile-string access to INI files on any platform, with the observable behaviour of the
// Windows functions GetPrivateProfileStringA and WritePrivateProfileStringA. Texts are ANSI
// bytes; a null text (std::nullopt) stands for a null pointer.
//
// File format, as the Windows functions read it:
// - Lines end with LF, CR LF or a lone CR; a NUL ends the line's text.
// - "[name]" (after leading blanks) starts a section; the name runs to the last "]". Lines
//   before the first header form a section with the empty name.
// - Any other line is a key: the name before the first "=", the value after it. A line without
//   "=" is a key without value: it reads as missing and is not listed.
// - Names and values are trimmed of blanks (space, tab, VT, FF); names match without regard
//   to case (letters of Windows-1252); of duplicate sections or keys the first one counts.
// - A value in one pair of matching quotes (" or ') reads without them.
// Writes change only the lines concerned and keep the rest of the file byte for byte; new
// lines end with CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenq::ini {

using NullableBytes = std::optional<std::string_view>;

// As GetPrivateProfileStringA: copies the value of `key` in `section` (or, when `section` is
// null, the section names; when `key` is null, the key names of `section`, each followed by a
// NUL, the list ended by another) into `buffer` of `size` bytes, else the default text (its
// trailing spaces cut, one pair of quotes removed). Returns the count of bytes copied, not
// counting the final NUL.
uint32_t ReadString(NullableBytes section, NullableBytes key, NullableBytes defaultText,
                    char* buffer, uint32_t size, NullableBytes file);

// As WritePrivateProfileStringA: sets `key` of `section` to `value`, creating the file, the
// section and the key as needed; a null `value` deletes the key, a null `key` the section.
// False when the file cannot be read or written, or `section` or `file` is null.
bool WriteString(NullableBytes section, NullableBytes key, NullableBytes value, NullableBytes file);

}  // namespace plenq::ini
