// Profile-string access to INI files on any platform, with the observable behaviour of the
// Windows functions GetPrivateProfileStringA and WritePrivateProfileStringA. Texts are ANSI
// bytes (Windows-1252); a null text (std::nullopt) stands for a null pointer.
//
// File format, as the Windows functions read it:
// - A file that begins with the UTF-16LE byte order mark (FF FE) holds UTF-16LE text: names,
//   values and defaults are converted between it and the ANSI code page. Every other file is
//   ANSI bytes; a UTF-8 byte order mark is part of the first line, UTF-16BE is read as bytes.
// - Lines end with LF, CR LF or a lone CR; a NUL ends the line's text.
// - A line whose first character after blanks (space, tab, VT, FF) is "[" starts a section:
//   its name runs to the first "]", or to the end of the line when there is none. "[]" is the
//   section with the empty name. Lines before the first header belong to no section.
// - A line whose first character after blanks is ";" is a comment: never read, matched or
//   removed by name.
// - Any other line is a key: the name before the first "=", the value after it. A line without
//   "=" is a key without value: it reads as missing and is not listed.
// - Names are trimmed of spaces only (a tab is part of the name), values of blanks; names match
//   without regard to case (letters of Windows-1252); of duplicate sections or keys the first
//   one counts.
// - A value in one pair of matching quotes (" or ') reads without them.
// Writes change only the lines concerned and keep the rest of the file byte for byte. Names are
// written trimmed of spaces, values as given; new lines end with CR LF, and so does a rewritten
// last line. A new key goes right after the last key line of its section (before the comments
// that follow it), a new section at the end of the file (after a CR LF in a UTF-16LE file
// that holds only its byte order mark). Deleting a section keeps its comments.
// The file is replaced in one step (a temporary file in its folder, renamed over it), so a
// failed write leaves the previous file as it was.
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
// section and the key as needed; a null `value` deletes the key, a null `key` the section (a
// missing file is then created empty). False when the file cannot be read or written (it is
// then unchanged), or `section` or `file` is null.
bool WriteString(NullableBytes section, NullableBytes key, NullableBytes value, NullableBytes file);

}  // namespace plenq::ini
