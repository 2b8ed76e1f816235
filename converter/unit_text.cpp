/*
 * Fills the lookup table for high Windows-1252 bytes during static initialization, decoding and
 * re-encoding each byte.
 */
#include "converter/unit_text.h"

#include "common/text_encoding.h"

namespace plenq::converter {

namespace {

Utf8Of1252 MakeUtf8Of1252() {
    Utf8Of1252 table{};
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        const std::string utf8 = EncodeUtf8(DecodeWindows1252(std::string_view(&byte, 1)));
        for (size_t i = 0; i < utf8.size() && i < 3; ++i) {
            table.bytes[b - 0x80][i] = utf8[i];
        }
        // Byte 0x80, the euro sign, lands at index 0 with length 3.
        table.length[b - 0x80] = static_cast<uint8_t>(utf8.size());
    }
    return table;
}

}  // namespace

const Utf8Of1252 kUtf8Of1252 = MakeUtf8Of1252();

}  // namespace plenq::converter
