/*
 * Converts the bytes of one input into the chosen target, either in pieces through the caller's
 * callback or as one whole string. Plain RTF goes to the library converters directly, without its
 * UTF-8 mark where it is read as UTF-8. Compound-file messages and compressed streams first pass
 * through ReadMailRtf; Deencapsulate then tells whether the RTF carries HTML or text that can be
 * taken out as it is. HtmlWriter and TextWriter adapt the callback to the library's Sink and hold
 * it by reference, so it has to outlive the conversion. Failures leave as exceptions.
 */
#include "cli/conversion.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <plenq/converter.h>
#include <plenq/html5.h>
#include <plenq/mail.h>
#include <plenq/plaintext.h>
#include <plenq/sink.h>

#include "cli/files.h"
#include "common/text_encoding.h"

namespace plenq::cli {

namespace fs = std::filesystem;

// Scans from the left and returns the first word that is no known marker, up to the next
// separator, or an empty string when there is none. Markers are case-sensitive and need no
// separator between them: "+CR-FF" passes, while "+CR,bold" returns "bold".
std::string UnknownHtmlMarker(std::string_view options) {
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    size_t i = 0;
    while (i < options.size()) {
        const std::string_view rest = options.substr(i);
        if (separator(options[i])) {
            ++i;
        } else if (rest.starts_with("+CR") || rest.starts_with("-FF")) {
            i += 3;
        } else if (rest.starts_with("-ESC")) {
            i += 4;
        } else if (rest.starts_with("+F=")) {
            // The digits are optional here, and whatever follows them is scanned as a new word:
            // "+F=12x" returns "x".
            i += 3;
            while (i < options.size() && options[i] >= '0' && options[i] <= '9') {
                ++i;
            }
        } else {
            size_t end = i;
            while (end < options.size() && !separator(options[end])) {
                ++end;
            }
            return std::string(options.substr(i, end - i));
        }
    }
    return {};
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Appends `text` with its CR LF pairs as LF.
void AppendWithLineFeeds(std::string& out, std::string_view text) {
    // `start` marks the first byte not yet copied. For "a\r\nb" the first append copies "a" and
    // `start` moves to the LF, so the last append adds "\nb". A CR without an LF stays in the
    // text.
    size_t start = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
        if (cr + 1 < text.size() && text[cr + 1] == '\n') {
            out.append(text.substr(start, cr - start));
            start = cr + 1;
        }
    }
    out.append(text.substr(start));
}

// Quotes pass unchanged, so the result suits element text such as a title or a <pre>, not
// attribute values.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A UTF-8 document without its byte order mark; other documents as they are.
std::string_view WithoutUtf8Mark(std::string_view bytes, const ConversionSettings& settings) {
    if (settings.encoding == InputEncoding::kUtf8 && bytes.starts_with(kUtf8Mark)) {
        bytes.remove_prefix(kUtf8Mark.size());
    }
    return bytes;
}

// Passes the HTML on as the converter finishes it.
class HtmlWriter final : public Sink {
  public:
    explicit HtmlWriter(const std::function<bool(std::string_view)>& write) : write_(write) {}
    void Write(std::string_view piece) override { write_(piece); }

  private:
    const std::function<bool(std::string_view)>& write_;
};

}  // namespace

// With a descriptor, outside Windows, the library writes the HTML straight to the file, and the
// result holds the byte count and the last byte. Otherwise the HTML goes to `write` in pieces and
// the result keeps its initial values.
HtmlInFile ConvertDocumentHtml(std::string_view bytes, const ConversionSettings& settings,
                               unsigned threads, const std::function<bool(std::string_view)>& write,
                               int fd) {
    bytes = WithoutUtf8Mark(bytes, settings);
    HtmlOptions options = ParseHtmlOptions(settings.options);
    options.threads = threads;
    HtmlInFile inFile;
#ifndef _WIN32
    if (fd >= 0) {
        // The callback gets this one empty piece before the library writes to `fd`, and none of
        // the HTML on this path.
        write(std::string_view());
        inFile.bytes = settings.encoding == InputEncoding::kUtf8
                           ? ConvertRtfToHtmlFromUtf8File(bytes, options, fd)
                           : ConvertRtfToHtmlFile(bytes, options, fd);
        // The file offset gives the end of the output, and pread fetches the byte before it
        // without moving the offset. The descriptor therefore has to be seekable and open for
        // reading as well as writing. When no bytes were written, nothing is read back.
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (inFile.bytes > 0 && (end <= 0 || pread(fd, &inFile.last, 1, end - 1) != 1)) {
            throw std::system_error(errno, std::generic_category(), "cannot read the HTML back");
        }
        return inFile;
    }
#else
    static_cast<void>(fd);
#endif
    HtmlWriter writer(write);
    if (settings.encoding == InputEncoding::kUtf8) {
        ConvertRtfToHtmlFromUtf8(bytes, options, writer);
    } else {
        ConvertRtfToHtml(bytes, options, writer);
    }
    return inFile;
}

void ConvertDocumentHtml5(std::string_view bytes, const ConversionSettings& settings,
                          const std::string& title, const std::string& output,
                          const std::function<bool(std::string_view)>& write) {
    bytes = WithoutUtf8Mark(bytes, settings);
    Html5Options options;
    options.standalone = settings.standalone;
    options.stylesheet = settings.stylesheet;
    // Decoding and encoding again turns a title that is not valid UTF-8 into one that is.
    options.title = EncodeUtf8(DecodeUtf8(title));
    // The tool and the library each have an Html5Images; the unqualified name is the tool's. Any
    // value other than kNone and kInline becomes kFiles.
    options.images = settings.images == Html5Images::kNone     ? plenq::Html5Images::kNone
                     : settings.images == Html5Images::kInline ? plenq::Html5Images::kInline
                                                               : plenq::Html5Images::kFiles;
    size_t pictures = 0;
    if (options.images == plenq::Html5Images::kFiles) {
        // Without an output name the pictures are named after "page.html" and land in the current
        // folder.
        const fs::path page = output.empty() ? fs::path("page.html") : PathFromUtf8(output);
        // `pictures` is captured by reference and has to live until the conversion below ends;
        // `page` is a copy because it goes out of scope with this block.
        options.save_picture = [&pictures, page](const Html5Picture& picture) {
            const bool png = picture.format == Html5PictureFormat::kPng;
            // For "out/letter.html" the first picture is saved as "out/letter-1.png" or
            // "out/letter-1.jpg". The name is returned without the folder, so it is relative to
            // the page. The number goes up even when the write fails.
            const std::string name = PathToUtf8(page.stem()) + "-" + std::to_string(++pictures) +
                                     (png ? ".png" : ".jpg");
            const fs::path file = page.parent_path() / PathFromUtf8(name);
            std::ofstream f(file, std::ios::binary | std::ios::trunc);
            f.write(picture.bytes.data(), static_cast<std::streamsize>(picture.bytes.size()));
            // Closing flushes the buffer, so the test of `f` below also catches errors that only
            // show up then.
            f.close();
            // A picture that could not be written leaves its placeholder.
            return f ? name : std::string();
        };
    }
    HtmlWriter writer(write);
    if (settings.encoding == InputEncoding::kUtf8) {
        ConvertRtfToHtml5FromUtf8(bytes, options, writer);
    } else {
        ConvertRtfToHtml5(bytes, options, writer);
    }
}

namespace {

// Passes the reader's pieces on, with CR LF as LF when asked. A pair is split between two
// pieces only after a CR the document wrote itself, so a CR at the end of a piece waits for
// the next one.
class TextWriter : public Sink {
  public:
    TextWriter(LineEnds lineEnds, const std::function<bool(std::string_view)>& write)
        : lineFeeds_(lineEnds == LineEnds::kLf), write_(write) {}

    void Write(std::string_view piece) override {
        if (!lineFeeds_) {
            write_(piece);
            return;
        }
        // With LF line ends, the pieces "a\r" and "\nb" go out as "a" and "\nb", the held CR being
        // dropped as half of a pair. The pieces "a\r" and "b" go out as "a" and "\rb".
        buffer_.clear();
        if (carriedReturn_ && !piece.starts_with('\n')) {
            buffer_.push_back('\r');
        }
        // The CR held from the previous piece has to be dealt with before this overwrites the
        // flag.
        carriedReturn_ = piece.ends_with('\r');
        if (carriedReturn_) {
            piece.remove_suffix(1);
        }
        AppendWithLineFeeds(buffer_, piece);
        write_(buffer_);
    }

    // To be called once, after the last piece: a CR that ended the document is still held here and
    // would otherwise be lost. With CR LF line ends nothing is ever held.
    void Finish() {
        if (carriedReturn_) {
            write_("\r");
        }
    }

  private:
    bool lineFeeds_;
    const std::function<bool(std::string_view)>& write_;
    bool carriedReturn_ = false;
    // A member rather than a local, so that its memory is reused from piece to piece.
    std::string buffer_;
};

}  // namespace

namespace {

// The RTF of a compressed stream or of a message's body; null for other input.
struct MailRtf {
    std::string rtf;
    MessageBody message;  // of a message
    bool isMessage = false;
};

// Input that is not a compound file is taken to be a compressed RTF stream. `needsRtf` makes a
// message without an RTF body an error; callers that can fall back on its HTML or text pass false.
MailRtf ReadMailRtf(std::string_view bytes, const ConversionSettings& settings, bool needsRtf) {
    MailRtf mail;
    if (IsCompoundFile(bytes)) {
        MessageOptions options;
        options.lenient = settings.lenient;
        options.embedded = settings.embedded;
        // The text of a message is PR_BODY where it has one: its RTF need not be read.
        options.textOnly = settings.target == Target::kText;
        mail.message = ReadMessage(bytes, options);
        mail.isMessage = true;
        // From here on the outer message's RTF is in `mail.rtf` only. The attached messages keep
        // theirs in their own `rtf`.
        mail.rtf = std::move(mail.message.rtf);
        if (needsRtf && mail.rtf.empty()) {
            throw FormatError("the message has no compressed RTF body (PR_RTF_COMPRESSED)");
        }
    } else {
        mail.rtf = DecompressRtf(bytes, settings.lenient);
    }
    return mail;
}

// The text of a message and, on request, of the messages attached to it, each after a line
// that gives its subject.
void AppendMessageText(std::string& out, const MessageBody& body) {
    out += body.text;
    for (const MessageBody& inner : body.embedded) {
        // Ends an unfinished line first, so that exactly one added blank line stands before the
        // heading: after "Hi" come the line end, the blank line and then the heading. The CR LF
        // pairs written here become LF later in TextWriter where that is asked for.
        if (!out.empty() && !out.ends_with('\n')) {
            out += "\r\n";
        }
        out += "\r\n----- attached message: " + inner.subject + " -----\r\n";
        AppendMessageText(out, inner);
    }
}

// A message gives its own body text and that of the attached ones. A compressed stream gives the
// text encapsulated in its RTF, or else, also when it encapsulates HTML, the text extracted from
// the RTF.
std::string MailText(std::string_view bytes, const ConversionSettings& settings) {
    MailRtf mail = ReadMailRtf(bytes, settings, false);
    if (mail.isMessage) {
        std::string text;
        AppendMessageText(text, mail.message);
        return text;
    }
    Deencapsulated found = Deencapsulate(mail.rtf);
    return found.kind == Encapsulation::kText ? std::move(found.content)
                                              : ExtractPlainText(mail.rtf);
}

}  // namespace

namespace {

// The HTML5 of one message's body (its RTF in `rtf`) or of a compressed stream's RTF; see
// ConvertMailHtml5.
bool BodyHtml5(const std::string& rtf, const MessageBody* message,
               const ConversionSettings& settings, const std::string& title,
               const std::string& output, const std::function<bool(std::string_view)>& write) {
    // A message's own subject takes precedence over the caller's title.
    const std::string& pageTitle =
        message == nullptr || message->subject.empty() ? title : message->subject;
    std::string text;
    if (!rtf.empty()) {
        Deencapsulated found = Deencapsulate(rtf);
        // HTML that the mail itself carries is written as it is, without the page frame even when
        // a standalone page is asked for. The result is true in just these cases; false means that
        // the HTML was made here.
        if (found.kind == Encapsulation::kHtml) {
            write(found.content);
            return true;
        }
        if (found.kind == Encapsulation::kNone) {
            // A native RTF body: its bytes are in the document's own code pages.
            ConversionSettings rtfSettings = settings;
            rtfSettings.encoding = InputEncoding::kWindows1252;
            ConvertDocumentHtml5(rtf, rtfSettings, pageTitle, output, write);
            return false;
        }
        // The message's own text is preferred to the text recovered from its RTF.
        text = message != nullptr && !message->text.empty() ? message->text : found.content;
    } else if (message != nullptr && message->kind == BodyKind::kHtml) {
        write(message->html);
        return true;
    } else if (message != nullptr) {
        text = message->text;
    }
    // Reached with plain text only, which may be empty; the page then holds an empty <pre>.
    std::string html = settings.standalone ? PageStart(pageTitle) : std::string();
    html += "<pre>";
    AppendEscaped(html, text);
    html += "</pre>";
    if (settings.standalone) {
        html += PageEnd();
    }
    write(html);
    return false;
}

// Lists each message before those attached to it. The pointers lead into `body`, which has to stay
// alive and unchanged while they are used.
void CollectAttached(const MessageBody& body, std::vector<const MessageBody*>& all) {
    for (const MessageBody& inner : body.embedded) {
        all.push_back(&inner);
        CollectAttached(inner, all);
    }
}

}  // namespace

bool ConvertMailHtml5(std::string_view bytes, const ConversionSettings& settings,
                      const std::string& title, const std::string& output,
                      const std::function<bool(std::string_view)>& write) {
    // The RTF is not required, since BodyHtml5 falls back on the message's HTML or text.
    const MailRtf mail = ReadMailRtf(bytes, settings, false);
    return BodyHtml5(mail.rtf, mail.isMessage ? &mail.message : nullptr, settings, title, output,
                     write);
}

// For HTML5 each attached message gives a result. For other targets those whose RTF encapsulates
// neither HTML nor text are left out, so positions in the result need not match those of the
// attachments.
std::vector<WholeResult> AttachedResults(std::string_view bytes, const ConversionSettings& settings,
                                         const std::string& output) {
    std::vector<WholeResult> results;
    if (!IsCompoundFile(bytes)) {
        return results;
    }
    const MailRtf mail = ReadMailRtf(bytes, settings, false);
    std::vector<const MessageBody*> attached;
    CollectAttached(mail.message, attached);
    for (const MessageBody* inner : attached) {
        if (settings.target == Target::kHtml5) {
            WholeResult result{std::string(), ".html"};
            BodyHtml5(inner->rtf, inner, settings, inner->subject, output,
                      [&result](std::string_view piece) {
                          result.bytes.append(piece);
                          return true;
                      });
            results.push_back(std::move(result));
        } else {
            Deencapsulated found = Deencapsulate(inner->rtf);
            if (found.kind != Encapsulation::kNone) {
                results.push_back({std::move(found.content),
                                   found.kind == Encapsulation::kHtml ? ".html" : ".txt"});
            }
        }
    }
    return results;
}

bool IsMailInput(std::string_view bytes) {
    return IsCompoundFile(bytes) || IsCompressedRtf(bytes);
}

WholeResult ConvertWhole(std::string_view bytes, const ConversionSettings& settings) {
    switch (settings.target) {
        case Target::kCompress:
            return {CompressRtf(bytes), ".lzfu"};
        case Target::kDecompress:
            return {ReadMailRtf(bytes, settings, true).rtf, ".rtf"};
        default:
            break;
    }
    // What remains is de-encapsulation, from the RTF inside a mail or from the document itself.
    Deencapsulated found;
    if (IsMailInput(bytes)) {
        const MailRtf mail = ReadMailRtf(bytes, settings, true);
        found = Deencapsulate(mail.rtf);
    } else {
        found = Deencapsulate(bytes);
    }
    if (found.kind == Encapsulation::kNone) {
        throw FormatError(
            "the document encapsulates no HTML or text (no \\fromhtml1 or \\fromtext at its "
            "start)");
    }
    // The extension follows what was found, so it can be ".txt" where OutputExtension gives
    // ".html" for the same target.
    return {std::move(found.content), found.kind == Encapsulation::kHtml ? ".html" : ".txt"};
}

void ExtractDocumentText(std::string_view bytes, const ConversionSettings& settings,
                         const std::function<bool(std::string_view)>& write) {
    TextWriter writer(settings.lineEnds, write);
    // Mail text is built whole and written as one piece, while the text of an RTF document arrives
    // in pieces; both paths have to end with Finish.
    if (IsMailInput(bytes)) {
        writer.Write(MailText(bytes, settings));
        writer.Finish();
        return;
    }
    bytes = WithoutUtf8Mark(bytes, settings);
    if (settings.encoding == InputEncoding::kUtf8) {
        ExtractPlainTextFromUtf8(bytes, writer);
    } else {
        ExtractPlainText(bytes, writer);
    }
    writer.Finish();
}

const char* OutputExtension(Target target) {
    switch (target) {
        case Target::kHtml:
        case Target::kHtml5:
        case Target::kDeencapsulate:
            return ".html";
        case Target::kDecompress:
            return ".rtf";
        case Target::kCompress:
            return ".lzfu";
        case Target::kText:
            break;
    }
    return ".txt";
}

std::string PageStart(std::string_view title) {
    std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    // File names need not be valid UTF-8; the page declares UTF-8, so it gets valid UTF-8, and
    // control characters (line ends and escapes of a name included) become U+FFFD.
    std::u16string text = DecodeUtf8(title);
    // Covers the control characters below U+0020 and those from U+007F to U+009F. The test works
    // on UTF-16 units because in UTF-8 the bytes 0x80 to 0x9F also occur inside ordinary
    // characters.
    for (char16_t& c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            c = u'\uFFFD';
        }
    }
    AppendEscaped(page, EncodeUtf8(text));
    page += "</title>\n</head>\n<body>\n";
    return page;
}

std::string_view FinalLineEnd(const ConversionSettings& settings) {
    // Text output has its own line-end setting; the other targets follow the +CR marker of the
    // HTML options.
    const bool crlf = settings.target == Target::kText
                          ? settings.lineEnds == LineEnds::kCrLf
                          : settings.options.find("+CR") != std::string::npos;
    return crlf ? "\r\n" : "\n";
}

// Closes the elements PageStart leaves open, and starts with a line end so that the body needs
// none.
std::string_view PageEnd() {
    return "\n</body>\n</html>\n";
}

DocumentKind ClassifyDocument(std::string_view bytes, InputEncoding encoding) {
    bool marked = false;
    if (bytes.starts_with(kUtf8Mark)) {
        bytes.remove_prefix(kUtf8Mark.size());
        marked = true;
    }
    // Captures `bytes` by reference, so its indexes count from after the mark removed above.
    const auto skipBlanks = [&bytes](size_t i) {
        while (i < bytes.size() && IsBlank(bytes[i])) {
            ++i;
        }
        return i;
    };
    const size_t start = skipBlanks(0);
    if (start == bytes.size()) {
        // Blanks alone count as empty, but a byte order mark followed by nothing else does not.
        return marked ? DocumentKind::kNotRtf : DocumentKind::kEmpty;
    }
    // Readers take blanks between the brace and \rtf, and some writers put a line break there.
    if (bytes[start] == '{' && bytes.substr(skipBlanks(start + 1)).starts_with("\\rtf")) {
        // Only a marked document that is to be read as Windows-1252 is singled out; read as UTF-8,
        // the mark is removed before conversion.
        return marked && encoding == InputEncoding::kWindows1252 ? DocumentKind::kUtf8MarkedRtf
                                                                 : DocumentKind::kRtf;
    }
    return DocumentKind::kNotRtf;
}

}  // namespace plenq::cli
