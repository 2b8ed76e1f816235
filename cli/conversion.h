// One document through the html or text conversion, as the tool's options ask for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plenq::cli {

// html, html5 and text convert RTF; decompress, compress and deencapsulate are the mail
// commands, whose results are exact bytes (ConvertWhole).
enum class Target { kHtml, kText, kHtml5, kDecompress, kCompress, kDeencapsulate };
enum class Html5Images { kNone, kInline, kFiles };

// The extension of the outputs of `target`: ".html", ".txt", ".rtf", ".lzfu" (deencapsulate:
// ".html", changed to ".txt" when the document encapsulates text).
const char* OutputExtension(Target target);
enum class InputEncoding { kWindows1252, kUtf8 };
enum class LineEnds { kLf, kCrLf };

struct ConversionSettings {
    Target target = Target::kHtml;
    InputEncoding encoding = InputEncoding::kWindows1252;
    std::string options;                        // html: the options string of RTF_TO_HTML, UTF-8
    bool standalone = false;                    // html: a complete page instead of a fragment
    Html5Images images = Html5Images::kInline;  // html5
    std::string stylesheet;                     // html5: --css, linked by a page
    bool lenient = false;                       // compressed RTF taken despite faults of its header
    bool embedded = false;  // text of a message: the attached messages' text too
#ifdef _WIN32
    LineEnds lineEnds = LineEnds::kCrLf;  // text
#else
    LineEnds lineEnds = LineEnds::kLf;
#endif
};

// The HTML fragment of a document (settings.target is kHtml; see PageStart) as UTF-8, handed
// to `write` in pieces as they become final, on at most `threads` threads. Raises RunTimeError
// as the conversion does, and then before anything has been handed to `write`. With `fd`, the
// descriptor of the regular file that `write` writes into, the HTML goes straight into the
// file instead, written by several threads at its places, after an empty piece handed to
// `write` (for what comes before it): the bytes written there and the last of them are
// returned (std::system_error when writing fails).
struct HtmlInFile {
    uint64_t bytes = 0;
    char last = '\0';
};
HtmlInFile ConvertDocumentHtml(std::string_view bytes, const ConversionSettings& settings,
                               unsigned threads, const std::function<bool(std::string_view)>& write,
                               int fd = -1);

// The HTML5 of a document (settings.target is kHtml5) handed to `write` as it is made: a
// fragment in pieces, a page (titled `title` when the document has no title) at the end.
// With --images files the pictures are written beside `output` (a file name, or empty for
// the current folder) as OUTPUT-N.png or .jpg. Raises RunTimeError as the conversion does.
void ConvertDocumentHtml5(std::string_view bytes, const ConversionSettings& settings,
                          const std::string& title, const std::string& output,
                          const std::function<bool(std::string_view)>& write);

// The HTML5 of an Outlook message or a compressed RTF stream (IsMailInput): the HTML its
// RTF encapsulates, as it is (the message's own markup, never wrapped in a page), the HTML5 of
// a native RTF body (a page titled with the subject), else PR_HTML as it is, else the text
// escaped in <pre>. Returns whether the result is exact bytes, to which nothing may be added.
// Raises RunTimeError before anything is handed to `write`.
bool ConvertMailHtml5(std::string_view bytes, const ConversionSettings& settings,
                      const std::string& title, const std::string& output,
                      const std::function<bool(std::string_view)>& write);

// The text of a document (settings.target is kText) handed to `write` in pieces as the
// reader finishes them, so that the whole text is never held at once. An Outlook message or a
// compressed RTF stream, known by its content, gives its body's text (PR_BODY, else the text
// its RTF encapsulates, else the RTF's plain text); only these raise RunTimeError, before
// anything is handed to `write`.
void ExtractDocumentText(std::string_view bytes, const ConversionSettings& settings,
                         const std::function<bool(std::string_view)>& write);

// The first word of an html options string that is not a marker (+CR, +F= and its digits,
// -FF, -ESC; markers may follow each other or be separated by spaces or commas), or empty.
// The library ignores such words, as the legacy component did; the tool refuses them.
std::string UnknownHtmlMarker(std::string_view options);

// The line end the tool puts after a result that does not end with one: that of the text
// (--eol), or for HTML CR LF with "+CR" in its options and LF without. The library and the
// other interfaces give the conversion's bytes as they are.
std::string_view FinalLineEnd(const ConversionSettings& settings);
// Whether the bytes are an Outlook message (a compound file) or a compressed RTF stream.
bool IsMailInput(std::string_view bytes);

// The result of a mail command as its exact bytes and the extension of what it is (".rtf",
// ".lzfu", ".html" or ".txt"): decompress gives the RTF of a compressed stream or of a
// message's body, compress the LZFu stream of the input, deencapsulate the HTML or text that
// an RTF document, a compressed stream or a message's body encapsulates (FormatError when it
// encapsulates nothing). Raises RunTimeError.
struct WholeResult {
    std::string bytes;
    const char* extension;
};
WholeResult ConvertWhole(std::string_view bytes, const ConversionSettings& settings);

// With --embedded, for html5 and deencapsulate: the results of the messages attached to a
// message (to any depth, depth first) as the command gives them for a message; for
// deencapsulate those that encapsulate nothing are left out. Empty for other input.
std::vector<WholeResult> AttachedResults(std::string_view bytes, const ConversionSettings& settings,
                                         const std::string& output);

// What comes before and after the fragment in a standalone page titled `title` (UTF-8).
std::string PageStart(std::string_view title);
std::string_view PageEnd();

// What the start of a document shows about it, for the warning on files that are not RTF.
enum class DocumentKind { kRtf, kEmpty, kNotRtf, kUtf8MarkedRtf };
DocumentKind ClassifyDocument(std::string_view bytes, InputEncoding encoding);

}  // namespace plenq::cli
