// INI settings: one value written or read per call. A null text (std::nullopt) is passed on
// as a null string, with the meanings of the profile-string functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenq {

using NullableText = std::optional<std::u16string_view>;

// Writes `value` as key `key` of section `section` of `file`. Failures are not reported.
void WriteIniSetting(NullableText file, NullableText section, NullableText key, NullableText value);

// Reads key `key` of section `section` of `file`; `defaultText` when missing. At most 1023
// bytes of ANSI text, cut at the first NUL.
std::u16string ReadIniSetting(NullableText file, NullableText section, NullableText key,
                              std::u16string_view defaultText);

}  // namespace plenq
