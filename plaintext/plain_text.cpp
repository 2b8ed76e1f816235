#include "plaintext/plain_text.h"

#include "common/text_encoding.h"
#include "plaintext/rtf_reader.h"

#ifdef _WIN32
#include "plaintext/rich_edit_control.h"
#endif

namespace plenq {
namespace {

constexpr detail::ReadOptions kTrimmed{.trimSpaces = true};

#ifdef _WIN32
// Only U+0020 is trimmed: tabs and line breaks at either end belong to the text.
std::u16string TrimSpaces(std::u16string text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}
#endif

}  // namespace

std::u16string ReadRtfPlainText(std::u16string_view rtf) {
    return detail::ReadDocument<char16_t>(rtf, detail::ReadOptions{});
}

std::u16string ExtractPlainText(std::u16string_view strRTF) {
#ifdef _WIN32
    return TrimSpaces(detail::ReadRichEditText(strRTF));
#else
    return detail::ReadDocument<char16_t>(strRTF, kTrimmed);
#endif
}

// Elsewhere than on Windows the bytes go straight to the portable reader, without a copy of
// the document in another encoding.
std::string ExtractPlainText(std::string_view rtf_bytes) {
#ifdef _WIN32
    return EncodeUtf8(ExtractPlainText(DecodeWindows1252(rtf_bytes)));
#else
    return detail::ReadDocument<char>(detail::Windows1252Text{rtf_bytes}, kTrimmed);
#endif
}

std::string ExtractPlainTextFromUtf8(std::string_view rtf_utf8) {
#ifdef _WIN32
    return EncodeUtf8(ExtractPlainText(DecodeUtf8(rtf_utf8)));
#else
    return detail::ReadDocument<char>(detail::Utf8Text{rtf_utf8}, kTrimmed);
#endif
}

void ExtractPlainText(std::string_view rtf_bytes, Sink& sink) {
#ifdef _WIN32
    sink.Write(ExtractPlainText(rtf_bytes));
#else
    detail::ReadDocument<char>(detail::Windows1252Text{rtf_bytes}, kTrimmed, sink);
#endif
}

void ExtractPlainTextFromUtf8(std::string_view rtf_utf8, Sink& sink) {
#ifdef _WIN32
    sink.Write(ExtractPlainTextFromUtf8(rtf_utf8));
#else
    detail::ReadDocument<char>(detail::Utf8Text{rtf_utf8}, kTrimmed, sink);
#endif
}

}  // namespace plenq
