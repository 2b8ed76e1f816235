// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// INI settings: one value written or read per call. On Windows the system's profile-string
// functions do the work; elsewhere the library's own engine behaves as they do. Texts are
// stored in the ANSI code page (the system's on Windows, Windows-1252 elsewhere), so other
// characters do not survive a write and a read. A null text (std::nullopt) is passed on as a
// null string, with the meanings of the profile-string functions: a null key deletes the
// section (write) or reads the list of key names (read, first name returned), a null value
// deletes the key, a null section reads the list of section names.
#ifndef PLENQ_SETTINGS_H
#define PLENQ_SETTINGS_H

#include <optional>
#include <string>
#include <string_view>

#include <plenq/export.h>

namespace plenq {

using NullableText = std::optional<std::u16string_view>;
using NullableUtf8 = std::optional<std::string_view>;

// Writes `value` as key `key` of section `section` of `file`. Failures are not reported.
PLENQ_API void WriteIniSetting(NullableUtf8 file, NullableUtf8 section, NullableUtf8 key,
                               NullableUtf8 value);

// Reads key `key` of section `section` of `file`; `default_text` when missing. At most 1023
// bytes of ANSI text, cut at the first NUL.
PLENQ_API std::string ReadIniSetting(NullableUtf8 file, NullableUtf8 section, NullableUtf8 key,
                                     std::string_view default_text);

// WriteIniSetting with its outcome: false when the file could not be written (it is then as
// it was), `reason` saying why in the system's words (UTF-8).
PLENQ_API bool TryWriteIniSetting(NullableUtf8 file, NullableUtf8 section, NullableUtf8 key,
                                  NullableUtf8 value, std::string& reason);

// UTF-16 text in and out, the way the automation server's SchreibeINI and LeseINI take it.
PLENQ_API void WriteIniSetting(NullableText file, NullableText section, NullableText key,
                               NullableText value);
PLENQ_API bool TryWriteIniSetting(NullableText file, NullableText section, NullableText key,
                                  NullableText value, std::string& reason);
PLENQ_API std::u16string ReadIniSetting(NullableText file, NullableText section, NullableText key,
                                        std::u16string_view defaultText);

}  // namespace plenq

#endif
