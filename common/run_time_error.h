// Run-time errors of the components, identified by their classic automation error numbers.
// The exception type is public (plenq/error.h); the core raises it through RaiseError.
#pragma once

#include <plenq/error.h>

namespace plenq {

[[noreturn]] void RaiseError(int number);

}  // namespace plenq
