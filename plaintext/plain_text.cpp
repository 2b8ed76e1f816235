// Placeholder until the reader lands.
#include "plaintext/plain_text.h"

#include "common/run_time_error.h"

namespace plenq {

std::u16string ExtractPlainText(std::u16string_view) { RaiseError(kInvalidProcedureCall); }

std::u16string ReadRtfPlainText(std::u16string_view) { RaiseError(kInvalidProcedureCall); }

}  // namespace plenq
