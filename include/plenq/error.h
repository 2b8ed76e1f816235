// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// The one exception type of the plenq C++ API: a run-time error with its number and
// description, the same numbers that the automation servers report to their hosts.
#ifndef PLENQ_ERROR_H
#define PLENQ_ERROR_H

#include <exception>

#include <plenq/export.h>

namespace plenq {

// Error numbers raised by the conversions (the automation servers report 0x800A0000 + number).
enum ErrorNumber : int {
    kInvalidProcedureCall = 5,  // "Invalid procedure call or argument"
    kOverflow = 6,              // "Overflow"
    kOutOfMemory = 7,           // "Out of memory"
    kSubscriptOutOfRange = 9,   // "Subscript out of range"
    kTypeMismatch = 13,         // "Type mismatch"
    kInternalError = 51,        // "Internal error"
    kInvalidUseOfNull = 94,     // "Invalid use of Null"
};

// English description of an error number, as ASCII text in static storage; a generic text
// for numbers not listed above.
PLENQ_API const char* ErrorDescription(int number) noexcept;

class PLENQ_API RunTimeError : public std::exception {
  public:
    explicit RunTimeError(int number);
    ~RunTimeError() override;

    int number() const noexcept { return number_; }
    const char* description() const noexcept { return description_; }
    // The description.
    const char* what() const noexcept override;

  private:
    int number_;
    const char* description_;
};

}  // namespace plenq

#endif
