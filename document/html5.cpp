#include "document/html5.h"

#include <plenq/html5.h>

#include "common/text_encoding.h"
#include "plaintext/rtf_input.h"

namespace plenq {
namespace document {

void ConvertToHtml5(std::string_view bytes, TextBytes text_bytes, const WriterOptions& options,
                    const std::function<void(std::string_view)>& write) {
    if (options.standalone && options.known_head == nullptr && options.page_head == nullptr) {
        // Two passes, so that the page's body is written as it goes instead of held.
        std::string head;
        WriterOptions first = options;
        first.page_head = &head;
        {
            Html5Writer collect(first, [](std::string_view) {});
            ReadRtf(bytes, text_bytes, collect);
        }
        WriterOptions second = options;
        second.known_head = &head;
        Html5Writer writer(second, write);
        ReadRtf(bytes, text_bytes, writer);
        return;
    }
    Html5Writer writer(options, write);
    ReadRtf(bytes, text_bytes, writer);
}

}  // namespace document

namespace {

document::WriterOptions WriterOptionsOf(const Html5Options& options) {
    document::WriterOptions w;
    w.standalone = options.standalone;
    w.images = options.images == Html5Images::kNone ? document::ImageMode::kNone
                                                    : document::ImageMode::kInline;
    w.stylesheet = options.stylesheet;
    w.title = options.title;
    return w;
}

std::string Convert(std::string_view bytes, document::TextBytes text_bytes,
                    const Html5Options& options) {
    std::string html;
    document::ConvertToHtml5(bytes, text_bytes, WriterOptionsOf(options),
                             [&html](std::string_view piece) { html.append(piece); });
    return html;
}

}  // namespace

std::string ConvertRtfToHtml5(std::string_view rtf_bytes, const Html5Options& options) {
    return Convert(rtf_bytes, document::TextBytes::kCodePage, options);
}

std::string ConvertRtfToHtml5FromUtf8(std::string_view rtf_utf8, const Html5Options& options) {
    if (rtf_utf8.starts_with("\xEF\xBB\xBF")) {
        rtf_utf8.remove_prefix(3);
    }
    return Convert(rtf_utf8, document::TextBytes::kUtf8, options);
}

std::u16string ConvertRtfToHtml5(std::u16string_view rtf, const Html5Options& options) {
    // Characters beyond Windows-1252 reach the reader as \u escapes of their own.
    const std::string bytes = detail::RtfSourceBytes(rtf);
    return DecodeUtf8(Convert(bytes, document::TextBytes::kCodePage, options));
}

}  // namespace plenq
