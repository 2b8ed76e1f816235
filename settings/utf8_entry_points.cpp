// The UTF-8 entry points, over the UTF-16 ones.
#include <optional>
#include <string>

#include <plenq/settings.h>

#include "common/text_encoding.h"

namespace plenq {
namespace {

// Null stays null and does not become an empty text, since the UTF-16 functions treat the two
// differently.
std::optional<std::u16string> Decoded(NullableUtf8 text) {
    if (!text.has_value()) {
        return std::nullopt;
    }
    return DecodeUtf8(*text);
}

NullableText View(const std::optional<std::u16string>& text) {
    if (!text.has_value()) {
        return std::nullopt;
    }
    return std::u16string_view(*text);
}

}  // namespace

bool TryWriteIniSetting(NullableUtf8 file, NullableUtf8 section, NullableUtf8 key,
                        NullableUtf8 value, std::string& reason) {
    // These locals own the decoded texts that View only points into, so they must live until the
    // call returns.
    const auto f = Decoded(file), s = Decoded(section), k = Decoded(key), v = Decoded(value);
    // View gives NullableText, which selects the UTF-16 overload; passing the parameters
    // themselves would call this function again without end.
    return TryWriteIniSetting(View(f), View(s), View(k), View(v), reason);
}

void WriteIniSetting(NullableUtf8 file, NullableUtf8 section, NullableUtf8 key,
                     NullableUtf8 value) {
    std::string ignored;
    TryWriteIniSetting(file, section, key, value, ignored);
}

std::string ReadIniSetting(NullableUtf8 file, NullableUtf8 section, NullableUtf8 key,
                           std::string_view default_text) {
    const auto f = Decoded(file), s = Decoded(section), k = Decoded(key);
    // The decoded default is a temporary that lives to the end of the full expression, long enough
    // for the inner call.
    return EncodeUtf8(ReadIniSetting(View(f), View(s), View(k), DecodeUtf8(default_text)));
}

}  // namespace plenq
