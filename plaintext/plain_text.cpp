#include "plaintext/plain_text.h"

#include "plaintext/rtf_input.h"
#include "plaintext/rtf_reader.h"

#ifdef _WIN32
#include "plaintext/rich_edit_control.h"
#endif

namespace plenq {
namespace {

// Only U+0020 is trimmed: tabs and line breaks at either end belong to the text.
std::u16string TrimSpaces(std::u16string text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

namespace detail {

std::u16string ReadDocumentText(std::u16string_view document, ControlModel model) {
    if (LooksLikeRtf(document)) {
        return ReadRtfText(RtfSourceBytes(document), model);
    }
    return ShowPlainText(document, model);
}

}  // namespace detail

std::u16string ReadRtfPlainText(std::u16string_view rtf) {
    return detail::ReadDocumentText(rtf, detail::ControlModel::kWindows);
}

std::u16string ExtractPlainText(std::u16string_view strRTF) {
#ifdef _WIN32
    return TrimSpaces(detail::ReadRichEditText(strRTF));
#else
    return TrimSpaces(ReadRtfPlainText(strRTF));
#endif
}

}  // namespace plenq
