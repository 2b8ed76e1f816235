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
#include <plenq/plaintext.h>
#include <plenq/version.h>

namespace {

// Returns the number it was given, so each exit of Deliver fills in the optional error and sets
// the status in one expression. The message is never left null: success gives "".
int Report(plenq_error* error, int number) {
    if (error != nullptr) {
        error->number = number;
        error->message = number == 0 ? "" : plenq::ErrorDescription(number);
    }
    return number;
}

// Runs `convert` (which returns the result as a std::string) when the arguments are valid and
// hands the result over in a buffer of malloc, NUL-terminated.
template <typename Convert>
int Deliver(bool valid, char** out, size_t* out_size, plenq_error* error, Convert&& convert) {
    // Both outputs are cleared before any check, so every failing path below leaves NULL and 0
    // without code of its own.
    if (out != nullptr) {
        *out = nullptr;
    }
    if (out_size != nullptr) {
        *out_size = 0;
    }
    // A null result pointer is refused before the conversion runs, since nobody could release the
    // buffer.
    if (!valid || out == nullptr) {
        return Report(error, plenq::kInvalidProcedureCall);
    }
    try {
        const std::string result = convert();
        // The extra byte holds the final NUL. It also keeps the request above zero for an empty
        // result, where malloc(0) may return null and would read as out of memory.
        char* buffer = static_cast<char*>(std::malloc(result.size() + 1));
        if (buffer == nullptr) {
            return Report(error, plenq::kOutOfMemory);
        }
        // Copied by size, not as a C string, so a NUL inside the result survives and out_size
        // still counts what follows it.
        std::memcpy(buffer, result.data(), result.size());
        buffer[result.size()] = '\0';
        *out = buffer;
        if (out_size != nullptr) {
            *out_size = result.size();
        }
        return Report(error, 0);
    } catch (const plenq::RunTimeError& e) {
        return Report(error, e.number());
    } catch (const std::bad_alloc&) {
        // Covers a failed allocation inside the conversion; the malloc above reports its own
        // failure. The catch-all has to stay last.
        return Report(error, plenq::kOutOfMemory);
    } catch (...) {
        return Report(error, plenq::kInternalError);
    }
}

// A null pointer is acceptable only together with size 0.
bool ValidInput(const char* data, size_t size) {
    return data != nullptr || size == 0;
}

bool ValidEncoding(int encoding) {
    return encoding == PLENQ_WINDOWS_1252 || encoding == PLENQ_UTF8;
}

std::string_view InputView(const char* data, size_t size) {
    return size == 0 ? std::string_view() : std::string_view(data, size);
}

}  // namespace

extern "C" {

int plenq_rtf_to_html(const char* rtf, size_t rtf_size, int encoding, const char* options,
                      char** html, size_t* html_size, plenq_error* error) {
    // An encoding other than the two listed values ends as error 5, without a fallback to
    // Windows-1252.
    const bool valid = ValidInput(rtf, rtf_size) && ValidEncoding(encoding);
    return Deliver(valid, html, html_size, error, [&] {
        const std::string_view document = InputView(rtf, rtf_size);
        // A string_view built from a null pointer would measure its length through that pointer,
        // so NULL becomes "" first. Parsing the markers happens inside the lambda, so its errors
        // are caught too.
        const std::string_view markers = options != nullptr ? options : "";
        return encoding == PLENQ_UTF8 ? plenq::ConvertRtfToHtmlFromUtf8(document, markers)
                                      : plenq::ConvertRtfToHtml(document, markers);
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

// Has to pair with the malloc in Deliver. Callers use this instead of their own free, because a
// program and a library can have different C runtimes with separate heaps.
void plenq_free(char* buffer) {
    std::free(buffer);
}

const char* plenq_version(void) {
    return PLENQ_VERSION_STRING;
}

}  // extern "C"
