// RTF to HTML fragment: the entry points of the converter (declared in the public header),
// and the forms the tests use to compare every way of converting.
#pragma once

#include <plenq/converter.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace plenq::converter {

// Receives the HTML of a conversion in pieces, in order.
class HtmlSink {
  public:
    virtual void Write(std::string_view piece) = 0;

  protected:
    ~HtmlSink() = default;
};

// Converts like ConvertRtfToHtml and gives the HTML to `sink` in pieces as they become final,
// so that little of it is held at once. Nothing reaches the sink when the conversion raises
// an error: a document whose text could still raise one is converted whole first.
void ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options, HtmlSink& sink);
// Whether the streamed form converts `rtf_bytes` whole before it hands anything out: true for
// every document whose conversion raises an error (and for a few others).
bool ConvertsWholeFirst(std::string_view rtf_bytes, const HtmlOptions& options);
// The same for a UTF-8 document: in pieces where it is ASCII (it reads the same as bytes),
// in one piece otherwise.
void ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options,
                              HtmlSink& sink);

// Both forms with chunks of at least `chunkSize` units on `threads` threads, whatever the size
// of the document.
std::string ConvertBytesInChunks(std::string_view rtf, std::string_view options, unsigned threads,
                                 size_t chunkSize);
std::u16string ConvertUnitsInChunks(std::u16string_view rtf, std::u16string_view options,
                                    unsigned threads, size_t chunkSize);

}  // namespace plenq::converter
