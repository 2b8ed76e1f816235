// INI settings: one value written or read per call (entry points declared in the public
// header).
#pragma once

#include <plenq/settings.h>

#include <string>

namespace plenq {

// WriteIniSetting with its outcome: false when the file could not be written (it is then as
// it was), `reason` saying why in the system's words. The automation server's SchreibeINI
// reports nothing, as the original did; the tool reports it.
bool TryWriteIniSetting(NullableText file, NullableText section, NullableText key,
                        NullableText value, std::string& reason);
bool TryWriteIniSetting(NullableUtf8 file, NullableUtf8 section, NullableUtf8 key,
                        NullableUtf8 value, std::string& reason);

}  // namespace plenq
