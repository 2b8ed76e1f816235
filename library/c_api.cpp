// The C interface: the C++ entry points behind a boundary that no exception crosses.
#include <plenq/plenq.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <plenq/barcode.h>
#include <plenq/converter.h>
#include <plenq/error.h>
#include <plenq/html5.h>
#include <plenq/mail.h>
#include <plenq/plaintext.h>
#include <plenq/version.h>

namespace {

// Fills the caller's error record when there is one and hands the number back, so a call can end
// with "return Report(...)". For 0 the message is an empty string rather than null, so a C caller
// may read message[0] after success as well as after failure.
int Report(plenq_error* error, int number) {
    if (error != nullptr) {
        error->number = number;
        error->message = number == 0 ? "" : plenq::ErrorDescription(number);
    }
    return number;
}

// FillMessage and plenq_deencapsulate pass these enumerators to C by a plain cast to int, without
// a translation table. Renumbering one of the three compared here on one side only stops the build
// instead of giving C callers a wrong kind.
static_assert(static_cast<int>(plenq::BodyKind::kText) == PLENQ_BODY_TEXT &&
              static_cast<int>(plenq::BodyKind::kRtf) == PLENQ_BODY_RTF &&
              static_cast<int>(plenq::Encapsulation::kText) == PLENQ_ENCAPSULATES_TEXT);

// A fault of the data, described in storage of the thread.
int ReportDetail(plenq_error* error, const plenq::FormatError& e) {
    // The text of e.what() dies with the exception, so it is copied to storage that outlives the
    // call. The pointer given out holds until the next fault of this kind is reported on the same
    // thread, which overwrites the string.
    thread_local std::string message;
    if (error != nullptr) {
        message = e.what();
        error->number = e.number();
        error->message = message.c_str();
    }
    return e.number();
}

// A copy in a buffer of malloc, NUL-terminated; null when there is no memory.
char* CopyOut(const std::string& text) {
    // The extra byte holds the NUL and also keeps an empty text from asking malloc for 0 bytes,
    // where null would be a legal answer. Null here therefore means one thing only, that memory
    // ran out.
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer != nullptr) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
    }
    return buffer;
}

// Runs `work` (which reports its own status and returns it); an exception becomes its error.
template <typename Work>
int Guarded(plenq_error* error, Work&& work) {
    // Handlers are tried in order. A FormatError keeps its own detailed text, while a RunTimeError
    // passes on its number and gets the general description of that number.
    try {
        return work();
    } catch (const plenq::FormatError& e) {
        return ReportDetail(error, e);
    } catch (const plenq::RunTimeError& e) {
        return Report(error, e.number());
    } catch (const std::bad_alloc&) {
        return Report(error, plenq::kOutOfMemory);
    } catch (...) {
        return Report(error, plenq::kInternalError);
    }
}

// Runs `convert` (which returns the result as a std::string) when the arguments are valid and
// hands the result over in a buffer of malloc, NUL-terminated.
template <typename Convert>
int Deliver(bool valid, char** out, size_t* outSize, plenq_error* error, Convert&& convert) {
    // The outputs are reset before the arguments are judged, so after any failure the caller holds
    // null and 0 and may pass the pointer to plenq_free without looking at the status.
    if (out != nullptr) {
        *out = nullptr;
    }
    if (outSize != nullptr) {
        *outSize = 0;
    }
    if (!valid || out == nullptr) {
        return Report(error, plenq::kInvalidProcedureCall);
    }
    // The conversion runs inside Guarded, so what it throws becomes a status. The caller's pointer
    // is set only once the copy exists, and a failed copy leaves it null.
    return Guarded(error, [&] {
        const std::string result = convert();
        char* buffer = CopyOut(result);
        if (buffer == nullptr) {
            return Report(error, plenq::kOutOfMemory);
        }
        *out = buffer;
        if (outSize != nullptr) {
            *outSize = result.size();
        }
        return Report(error, 0);
    });
}

// A null pointer is accepted together with size 0 and stands for an empty input; null with a size
// such as 3 is refused.
bool ValidInput(const char* data, size_t size) {
    return data != nullptr || size == 0;
}

bool ValidEncoding(int encoding) {
    return encoding == PLENQ_WINDOWS_1252 || encoding == PLENQ_UTF8;
}

// Size 0 gives an empty view without using the pointer, which matches ValidInput letting null
// through in that case.
std::string_view InputView(const char* data, size_t size) {
    return size == 0 ? std::string_view() : std::string_view(data, size);
}

// Frees what the message points to but not the message itself: embedded messages lie inside their
// parent's array, and the outermost one is freed by plenq_free_message. It relies on zeroed
// fields, since free(NULL) does nothing and a count of 0 skips the loop, so a half-filled message
// can be released too.
void ReleaseMessage(plenq_message& m) {
    std::free(m.subject);
    std::free(m.html);
    std::free(m.text);
    std::free(m.rtf);
    for (size_t i = 0; i < m.embedded_count; ++i) {
        ReleaseMessage(m.embedded[i]);
    }
    // The array goes last, because the loop above still reads its elements.
    std::free(m.embedded);
}

// Fills `out` (zeroed) from `body`; false when memory runs out (what was filled stays, for
// ReleaseMessage).
bool FillMessage(plenq_message& out, const plenq::MessageBody& body) {
    out.kind = static_cast<int>(body.kind);
    // An empty text is still copied to a buffer of one NUL, so the four strings of a complete
    // message are never null. All four copies are tried before the one test below; those that
    // failed stay null for ReleaseMessage.
    out.subject = CopyOut(body.subject);
    out.html = CopyOut(body.html);
    out.html_size = body.html.size();
    out.text = CopyOut(body.text);
    out.text_size = body.text.size();
    out.rtf = CopyOut(body.rtf);
    out.rtf_size = body.rtf.size();
    if (!out.subject || !out.html || !out.text || !out.rtf) {
        return false;
    }
    if (!body.embedded.empty()) {
        // Zeroed memory matters here: if filling stops at the second of three messages, the third
        // has only null pointers and a count of 0, and releasing all three is harmless.
        out.embedded =
            static_cast<plenq_message*>(std::calloc(body.embedded.size(), sizeof(plenq_message)));
        if (out.embedded == nullptr) {
            return false;
        }
        // Set before the elements are filled, so that a failure halfway still lets ReleaseMessage
        // reach the ones already filled.
        out.embedded_count = body.embedded.size();
        for (size_t i = 0; i < body.embedded.size(); ++i) {
            if (!FillMessage(out.embedded[i], body.embedded[i])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" {

int plenq_rtf_to_html(const char* rtf, size_t rtf_size, int encoding, const char* options,
                      char** html, size_t* html_size, plenq_error* error) {
    const bool valid = ValidInput(rtf, rtf_size) && ValidEncoding(encoding);
    return Deliver(valid, html, html_size, error, [&] {
        const std::string_view document = InputView(rtf, rtf_size);
        // Null options mean the same as an empty options string.
        const std::string_view markers = options != nullptr ? options : "";
        return encoding == PLENQ_UTF8 ? plenq::ConvertRtfToHtmlFromUtf8(document, markers)
                                      : plenq::ConvertRtfToHtml(document, markers);
    });
}

int plenq_rtf_to_html5(const char* rtf, size_t rtf_size, int encoding, int flags, char** html,
                       size_t* html_size, plenq_error* error) {
    // A bit outside the two known flags refuses the call rather than being ignored.
    const bool valid = ValidInput(rtf, rtf_size) && ValidEncoding(encoding) &&
                       (flags & ~(PLENQ_HTML5_STANDALONE | PLENQ_HTML5_NO_IMAGES)) == 0;
    return Deliver(valid, html, html_size, error, [&] {
        plenq::Html5Options options;
        options.standalone = (flags & PLENQ_HTML5_STANDALONE) != 0;
        options.images = (flags & PLENQ_HTML5_NO_IMAGES) != 0 ? plenq::Html5Images::kNone
                                                              : plenq::Html5Images::kInline;
        const std::string_view document = InputView(rtf, rtf_size);
        return encoding == PLENQ_UTF8 ? plenq::ConvertRtfToHtml5FromUtf8(document, options)
                                      : plenq::ConvertRtfToHtml5(document, options);
    });
}

int plenq_rtf_to_text(const char* rtf, size_t rtf_size, int encoding, char** text,
                      size_t* text_size, plenq_error* error) {
    const bool valid = ValidInput(rtf, rtf_size) && ValidEncoding(encoding);
    return Deliver(valid, text, text_size, error, [&] {
        const std::string_view document = InputView(rtf, rtf_size);
        return encoding == PLENQ_UTF8 ? plenq::ExtractPlainTextFromUtf8(document)
                                      : plenq::ExtractPlainText(document);
    });
}

int plenq_code128(const char* text, size_t text_size, char** result, size_t* result_size,
                  plenq_error* error) {
    const bool valid = ValidInput(text, text_size);
    return Deliver(valid, result, result_size, error,
                   [&] { return plenq::EncodeCode128(InputView(text, text_size)); });
}

int plenq_decompress_rtf(const char* stream, size_t stream_size, int flags, char** rtf,
                         size_t* rtf_size, plenq_error* error) {
    const bool valid = ValidInput(stream, stream_size) && (flags & ~PLENQ_LENIENT) == 0;
    return Deliver(valid, rtf, rtf_size, error, [&] {
        return plenq::DecompressRtf(InputView(stream, stream_size), (flags & PLENQ_LENIENT) != 0);
    });
}

int plenq_compress_rtf(const char* rtf, size_t rtf_size, char** stream, size_t* stream_size,
                       plenq_error* error) {
    return Deliver(ValidInput(rtf, rtf_size), stream, stream_size, error,
                   [&] { return plenq::CompressRtf(InputView(rtf, rtf_size)); });
}

int plenq_deencapsulate(const char* rtf, size_t rtf_size, int* kind, char** content,
                        size_t* content_size, plenq_error* error) {
    // Set ahead of the checks, so a refused call leaves a defined kind. Unlike the size, kind is
    // required: a null pointer makes the arguments invalid.
    if (kind != nullptr) {
        *kind = PLENQ_ENCAPSULATES_NOTHING;
    }
    return Deliver(ValidInput(rtf, rtf_size) && kind != nullptr, content, content_size, error, [&] {
        plenq::Deencapsulated found = plenq::Deencapsulate(InputView(rtf, rtf_size));
        *kind = static_cast<int>(found.kind);
        // A member of a local object is not moved by a plain return, so without std::move the
        // content would be copied.
        return std::move(found.content);
    });
}

int plenq_read_msg(const char* file, size_t file_size, int flags, plenq_message** message,
                   plenq_error* error) {
    // The result is a structure and not a text buffer, so Deliver does not fit; the same order is
    // kept by hand: reset the output, judge the arguments, then work under Guarded.
    if (message != nullptr) {
        *message = nullptr;
    }
    if (!ValidInput(file, file_size) || message == nullptr ||
        (flags & ~(PLENQ_LENIENT | PLENQ_EMBEDDED)) != 0) {
        return Report(error, plenq::kInvalidProcedureCall);
    }
    return Guarded(error, [&] {
        plenq::MessageOptions options;
        options.lenient = (flags & PLENQ_LENIENT) != 0;
        options.embedded = (flags & PLENQ_EMBEDDED) != 0;
        const plenq::MessageBody body = plenq::ReadMessage(InputView(file, file_size), options);
        auto* out = static_cast<plenq_message*>(std::calloc(1, sizeof(plenq_message)));
        if (out == nullptr) {
            return Report(error, plenq::kOutOfMemory);
        }
        // On failure the partly filled tree is released here, and the caller's pointer keeps the
        // null set at the start.
        if (!FillMessage(*out, body)) {
            plenq_free_message(out);
            return Report(error, plenq::kOutOfMemory);
        }
        *message = out;
        return Report(error, 0);
    });
}

void plenq_free_message(plenq_message* message) {
    if (message != nullptr) {
        ReleaseMessage(*message);
        std::free(message);
    }
}

// Buffers must come back through this function because a caller may be linked with another C
// runtime, whose free does not know this heap.
void plenq_free(char* buffer) {
    std::free(buffer);
}

const char* plenq_version(void) {
    return PLENQ_VERSION_STRING;
}

}  // extern "C"
