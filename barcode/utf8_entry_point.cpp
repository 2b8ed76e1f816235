// The UTF-8 entry point, over the UTF-16 encoder.
#include <plenq/barcode.h>

#include "common/text_encoding.h"

namespace plenq {

std::string EncodeCode128(std::string_view text) {
    return EncodeUtf8(EncodeCode128(DecodeUtf8(text)));
}

}  // namespace plenq
