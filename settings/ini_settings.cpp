// Placeholder until the settings engine lands.
#include "settings/ini_settings.h"

#include "common/run_time_error.h"

namespace plenq {

void WriteIniSetting(NullableText, NullableText, NullableText, NullableText) {
    RaiseError(kInvalidProcedureCall);
}

std::u16string ReadIniSetting(NullableText, NullableText, NullableText, std::u16string_view) {
    RaiseError(kInvalidProcedureCall);
}

}  // namespace plenq
