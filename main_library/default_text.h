// The text form of LeseINI's default value, as a Basic program's CStr would give it.
#pragma once

#include <oaidl.h>

#include <string>

namespace plenq::com {

// Empty gives ""; numbers, dates and Booleans their text in the user's locale; a reference
// is followed. Null raises error 94, a value without a text form error 13.
std::u16string DefaultText(const VARIANT& value);

}  // namespace plenq::com
