// Calls into a control that may fault, without taking the process down (Windows only).
#pragma once

#include <windows.h>

namespace plenq::detail {

// Runs body(context). A structured exception that leaves it unhandled (an access violation,
// a stack overflow, and under Wine an abort() of the C run time) is stopped at this call: the
// frames in between are unwound and its code returned. Returns 0 when body returned.
// Body may own nothing that needs a destructor: unwinding skips C++ cleanups on 32-bit x86.
DWORD CallGuarded(void (*body)(void*), void* context) noexcept;

// Undoes what the first guarded call set up (the abort handler, a TLS slot); for the unloading
// of the module, when no guarded call runs any more.
void ReleaseGuardedCalls() noexcept;

template <class Body>
DWORD CallGuarded(Body& body) noexcept {
    return CallGuarded([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

}  // namespace plenq::detail
