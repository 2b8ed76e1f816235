/*
 * Turns RTF text into HTML5, either as one string or in pieces for a sink. The public functions
 * drop a UTF-8 mark where the input is UTF-8, translate the public options into the writer's, and
 * go through ConvertToHtml5, where ReadRtf drives an Html5Writer block by block. A page is read
 * twice: the first pass yields its head, the second writes that head and then the body. UTF-16
 * input is turned into bytes first, and its result is decoded from UTF-8 at the end.
 */
#include "document/html5.h"

#include <plenq/html5.h>

#include <vector>

#include "common/text_encoding.h"
#include "plaintext/rtf_input.h"

namespace plenq {
namespace document {

namespace {

// Takes the document from the reader and does nothing with it.
class NoOutput final : public DocumentSink {
  public:
    void OnBlock(const Block&, const DocumentInfo&) override {}
    void OnEnd(const std::vector<std::vector<Block>>&, const DocumentInfo&) override {}
};

}  // namespace

void ConvertToHtml5(std::string_view bytes, TextBytes textBytes, const WriterOptions& options,
                    const std::function<void(std::string_view)>& write) {
    // A caller that has set either head pointer is running one of the two passes itself and gets
    // the single read at the end.
    if (options.standalone && options.knownHead == nullptr && options.pageHead == nullptr) {
        // Two passes, so that the page's body is written as it goes instead of held.
        std::string head;
        WriterOptions first = options;
        first.pageHead = &head;
        {
            // With pageHead set, the writer drops its body text and stores the finished head in
            // OnEnd. An error raised during this read leaves the caller's `write` uncalled.
            Html5Writer collect(first, [](std::string_view) {});
            ReadRtf(bytes, textBytes, collect);
        }
        WriterOptions second = options;
        // Both passes meet the same styles in the same order, so the class numbers in this head
        // match those the second writer gives out.
        second.knownHead = &head;
        Html5Writer writer(second, write);
        ReadRtf(bytes, textBytes, writer);
        return;
    }
    // A fragment goes out as its blocks complete. A document whose groups could nest too deep
    // is read once without output first, so that it fails before any of its HTML goes out.
    if (!options.standalone && GroupDepthBound(bytes) >= kMaxGroupDepth - 1) {
        // No picture is saved during this trial read, as no writer takes part in it.
        NoOutput none;
        ReadRtf(bytes, textBytes, none);
    }
    Html5Writer writer(options, write);
    ReadRtf(bytes, textBytes, writer);
}

}  // namespace document

namespace {

document::WriterOptions WriterOptionsOf(const Html5Options& options) {
    document::WriterOptions w;
    w.standalone = options.standalone;
    w.images = options.images == Html5Images::kNone     ? document::ImageMode::kNone
               : options.images == Html5Images::kInline ? document::ImageMode::kInline
                                                        : document::ImageMode::kFiles;
    w.stylesheet = options.stylesheet;
    w.title = options.title;
    if (options.save_picture) {
        // The callback is copied into the lambda, which therefore does not refer back to
        // `options`. A format other than JPEG is passed on as PNG; WritePicture does not call this
        // for kOther.
        w.save_picture = [save = options.save_picture](const document::Picture& picture) {
            Html5Picture shown;
            shown.format = picture.format == document::PictureFormat::kJpeg
                               ? Html5PictureFormat::kJpeg
                               : Html5PictureFormat::kPng;
            shown.width = picture.width;
            shown.height = picture.height;
            shown.bytes = picture.bytes;
            return save(shown);
        };
    }
    return w;
}

std::string Convert(std::string_view bytes, document::TextBytes textBytes,
                    const Html5Options& options) {
    std::string html;
    document::ConvertToHtml5(bytes, textBytes, WriterOptionsOf(options),
                             [&html](std::string_view piece) { html.append(piece); });
    return html;
}

std::string_view WithoutUtf8Mark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        // Left in place, the mark would reach the reader as three bytes ahead of the document's
        // first brace.
        text.remove_prefix(3);
    }
    return text;
}

}  // namespace

std::string ConvertRtfToHtml5(std::string_view rtf_bytes, const Html5Options& options) {
    return Convert(rtf_bytes, document::TextBytes::kCodePage, options);
}

std::string ConvertRtfToHtml5FromUtf8(std::string_view rtf_utf8, const Html5Options& options) {
    return Convert(WithoutUtf8Mark(rtf_utf8), document::TextBytes::kUtf8, options);
}

void ConvertRtfToHtml5(std::string_view rtf_bytes, const Html5Options& options, Sink& sink) {
    document::ConvertToHtml5(rtf_bytes, document::TextBytes::kCodePage, WriterOptionsOf(options),
                             [&sink](std::string_view piece) { sink.Write(piece); });
}

void ConvertRtfToHtml5FromUtf8(std::string_view rtf_utf8, const Html5Options& options, Sink& sink) {
    document::ConvertToHtml5(WithoutUtf8Mark(rtf_utf8), document::TextBytes::kUtf8,
                             WriterOptionsOf(options),
                             [&sink](std::string_view piece) { sink.Write(piece); });
}

std::u16string ConvertRtfToHtml5(std::u16string_view rtf, const Html5Options& options) {
    // Characters beyond Windows-1252 reach the reader as \u escapes of their own.
    const std::string bytes = detail::RtfSourceBytes(rtf);
    return DecodeUtf8(Convert(bytes, document::TextBytes::kCodePage, options));
}

}  // namespace plenq
