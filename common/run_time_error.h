// Run-time errors of the components, identified by their classic automation error numbers.
#pragma once

#include <exception>
#include <string>

namespace plenq {

// Error numbers raised by the components (the host sees 0x800A0000 + number).
enum ErrorNumber : int {
    kInvalidProcedureCall = 5,
    kOverflow = 6,
    kSubscriptOutOfRange = 9,
    kTypeMismatch = 13,
    kInvalidUseOfNull = 94,
};

// The one exception type of the portable core. It carries the error number and its
// description; the COM frame turns it into an HRESULT and error information.
class RunTimeError : public std::exception {
  public:
    explicit RunTimeError(int number);
    int number() const noexcept { return number_; }
    // English description of the error number, as ASCII text.
    const char* what() const noexcept override { return description_; }
    const char* description() const noexcept { return description_; }

  private:
    int number_;
    const char* description_;
};

// Description of an error number ("Overflow" for 6, ...); a generic text for unknown numbers.
const char* ErrorDescription(int number) noexcept;

[[noreturn]] void RaiseError(int number);

}  // namespace plenq
