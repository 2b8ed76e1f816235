// RTF to HTML fragment: the entry points of the converter (declared in the public header),
// the forms that the project's own callers use to limit or stop a conversion, and the forms
// the tests use to compare every way of converting.
#pragma once

#include <plenq/converter.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plenq::converter {

// What a caller inside the project may ask of a conversion beyond its options. The public
// entry points take none of it, so that only RunTimeError leaves them.
struct ConversionControl {
    // Above this many steps the code-list operations give up with CodeListWorkExceeded: tests
    // and fuzzers set it, so that a cost growing faster than the document fails at once.
    uint64_t codeListStepLimit = UINT64_MAX;
    // Set by another thread to end the conversion early with ConversionStopped.
    const std::atomic<bool>* stop = nullptr;
    // Receives the code-list steps of a conversion in one pass, also when it fails.
    uint64_t* codeListWork = nullptr;
};

std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions,
                          const ConversionControl& control);
std::string ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options,
                             const ConversionControl& control);
std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options,
                                     const ConversionControl& control);

// The streamed form (ConvertRtfToHtml with a sink) under `control`. A sink that places pieces
// (PlacedSink) takes those of chunks at their places.
void ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options, Sink& sink,
                      const ConversionControl& control);

// Whether the streamed form (ConvertRtfToHtml with a sink) converts `rtf_bytes` whole before
// it hands anything out: true for every document whose conversion raises an error (and for a
// few others).
bool ConvertsWholeFirst(std::string_view rtf_bytes, const HtmlOptions& options);

// Both forms with chunks of at least `chunkSize` units on `threads` threads, whatever the size
// of the document.
std::string ConvertBytesInChunks(std::string_view rtf, std::string_view options, unsigned threads,
                                 size_t chunkSize);
std::u16string ConvertUnitsInChunks(std::u16string_view rtf, std::u16string_view options,
                                    unsigned threads, size_t chunkSize);

}  // namespace plenq::converter
