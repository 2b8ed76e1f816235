// The byte and UTF-8 entry points, over the UTF-16 extraction.
#include "common/text_encoding.h"
#include "plaintext/plain_text.h"

namespace plenq {

std::string ExtractPlainText(std::string_view rtf_bytes) {
    return EncodeUtf8(ExtractPlainText(DecodeWindows1252(rtf_bytes)));
}

std::string ExtractPlainTextFromUtf8(std::string_view rtf_utf8) {
    return EncodeUtf8(ExtractPlainText(DecodeUtf8(rtf_utf8)));
}

}  // namespace plenq
