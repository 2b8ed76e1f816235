/*
 * Turns an error number into an exception with a fixed text. RaiseError throws a RunTimeError,
 * whose constructor looks the text up once for what() to return.
 */
#include "common/run_time_error.h"

namespace plenq {

const char* ErrorDescription(int number) noexcept {
    switch (number) {
        case kInvalidProcedureCall:
            return "Invalid procedure call or argument";
        case kOverflow:
            return "Overflow";
        case kOutOfMemory:
            return "Out of memory";
        case kSubscriptOutOfRange:
            return "Subscript out of range";
        case kTypeMismatch:
            return "Type mismatch";
        case kInternalError:
            return "Internal error";
        case kInvalidUseOfNull:
            return "Invalid use of Null";
        default:
            return "Application-defined or object-defined error";
    }
}

// description_ points to a string literal, so nothing is allocated or freed. An unlisted number is
// still kept in number_ and gets the general text.
RunTimeError::RunTimeError(int number) : number_(number), description_(ErrorDescription(number)) {}

RunTimeError::~RunTimeError() = default;

const char* RunTimeError::what() const noexcept {
    return description_;
}

void RaiseError(int number) {
    throw RunTimeError(number);
}

}  // namespace plenq
