// Placeholder: replaced by the converter implementation.
#include "converter/convert_rtf.h"

namespace plenq {

std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view) {
    return std::u16string(strRTF);
}

}  // namespace plenq
