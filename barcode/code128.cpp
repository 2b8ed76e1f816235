// Placeholder until the encoder lands.
#include "barcode/code128.h"

#include "common/run_time_error.h"

namespace plenq {

std::u16string EncodeCode128(std::u16string_view) { RaiseError(kInvalidProcedureCall); }

}  // namespace plenq
