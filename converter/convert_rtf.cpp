#include "converter/convert_rtf.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/run_time_error.h"
#include "common/scan.h"
#include "common/scan_block.h"
#include "common/text_encoding.h"
#include "converter/body_errors.h"
#include "converter/chunks.h"
#include "converter/code_lists.h"
#include "converter/conversion_state.h"
#include "converter/document_run.h"
#include "converter/header_groups.h"
#include "converter/text_operations.h"
#include "converter/tokenizer.h"
#include "converter/word_interpreter.h"

namespace plenq {

using namespace converter;

namespace {

// The settings that the options ask for.
template <class Unit>
DocumentSettings<Unit> SettingsOf(const HtmlOptions& options, const ConversionControl& control) {
    if (options.default_font_size < 0) {
        RaiseError(kInvalidProcedureCall);
    }
    if (options.default_font_size > INT16_MAX) {
        RaiseError(kOverflow);
    }
    DocumentSettings<Unit> settings;
    settings.lCodeListStepLimit = control.codeListStepLimit;
    settings.stop = control.stop;
    settings.bCR = options.line_breaks;
    settings.iDefaultSize = static_cast<int16_t>(options.default_font_size);
    settings.bUseFaces = options.font_faces;
    settings.bEscapeText = options.escape_text;
    return settings;
}

// The least length of a chunk.
constexpr size_t kChunkSize = 1u << 20;

// How a prepared document of `size` units is converted: in chunks of at least the length
// returned, on several threads, or (0) in one pass on the calling thread. A length asked for
// (tests) makes chunks whatever the size.
size_t ChunkSizeOf(size_t size, unsigned threads, size_t asked = 0) {
    if (asked > 0) {
        return asked;
    }
    return threads > 1 && size >= kChunkedConversionMinimum ? kChunkSize : 0;
}

// The end of the document: breaks that no text follows leave no trace, the codes still open
// are closed.
template <class Unit>
void Finish(ConversionState<Unit>& st) {
    AppendAllClosingTags(st, st.strHTML);
}

// The HTML of the prepared document, in chunks of `chunkSize` or (0) in one pass.
template <class Unit>
Text<Unit> ConvertPrepared(const DocumentSettings<Unit>& settings, const DocumentPieces<Unit>& doc,
                           unsigned threads, size_t chunkSize, uint64_t* work = nullptr) {
    if (chunkSize > 0) {
        return ConvertInChunks(settings, doc, threads, chunkSize);
    }
    DocumentRun<Unit> run(settings, DocumentLines<Unit>(doc.Pieces()));
    ConversionState<Unit>& st = run.st;
    // The work of the code lists is recorded also when the conversion fails.
    struct RecordWork {
        const ConversionState<Unit>& st;
        uint64_t* work;
        ~RecordWork() {
            if (work != nullptr) {
                *work = CodeListWork(st);
            }
        }
    } record{st, work};
    // Pages of the reserve that the output never reaches are never touched.
    st.strHTML.Reserve(2 * doc.Size() + 64);
    NoStops stops;
    RunLines(run, stops);
    Finish(st);
    return st.strHTML.Take();
}

template <class Unit>
Text<Unit> Convert(View<Unit> rtf, DocumentSettings<Unit> settings, unsigned threads,
                   size_t chunkSize = 0, uint64_t* work = nullptr) {
    const DocumentPieces<Unit> doc = PrepareDocument(rtf, settings);
    return ConvertPrepared(settings, doc, threads, ChunkSizeOf(doc.Size(), threads, chunkSize),
                           work);
}

// The stops of a conversion handed out in pieces: none, but the HTML goes out whenever a
// megabyte of it is there.
struct FlushingStops {
    Sink& sink;
    void Flush(DocumentRun<char>& run) {
        HtmlOutput<char>& html = run.st.strHTML;
        if (html.size() >= (1u << 20)) {
            // The view shows the buffer that is emptied next and filled again by later output, so
            // the sink must be done with it when Write returns.
            sink.Write(html.view());
            html.clear();
        }
    }
    // Used only as a regular occasion to flush; the false result lets the run go on to the end.
    bool StopAt(DocumentRun<char>& run, const char*) {
        Flush(run);
        return false;
    }
};

// The HTML of the document handed to `sink` in pieces as they become final; whole, in one
// piece, when its text could still raise an error.
void ConvertStreamed(std::string_view rtf, DocumentSettings<char> settings, unsigned threads,
                     Sink& sink) {
    const DocumentPieces<char> doc = PrepareDocument(rtf, settings);
    const size_t chunkSize = ChunkSizeOf(doc.Size(), threads);
    if (TextMayRaiseError(doc.Pieces(), settings, threads)) {
        sink.Write(ConvertPrepared(settings, doc, threads, chunkSize));
        return;
    }
    if (chunkSize > 0) {
        ConvertInChunks(settings, doc, threads, chunkSize, &sink);
        return;
    }
    DocumentRun<char> run(settings, DocumentLines<char>(doc.Pieces()));
    ConversionState<char>& st = run.st;
    st.strHTML.Reserve((2u << 20) + 64);
    FlushingStops stops{sink};
    RunLines(run, stops);
    Finish(st);
    sink.Write(st.strHTML.view());
}

unsigned ThreadsOf(const HtmlOptions& options) {
    return options.threads > 0 ? options.threads : ProcessorCount();
}

bool IsAscii(std::string_view text) {
    size_t i = 0;
    for (; i + scan::Block16::kSize <= text.size(); i += scan::Block16::kSize) {
        if (scan::Block16(text.data() + i).High() != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

constexpr ConversionControl kNoControl{};

}  // namespace

HtmlOptions ParseHtmlOptions(std::string_view legacy_options) {
    // Markers are found anywhere in the text and in any order, matching case; text that fits no
    // marker is ignored.
    const auto has = [&](std::string_view marker) {
        return legacy_options.find(marker) != std::string_view::npos;
    };
    HtmlOptions options;
    options.line_breaks = has("+CR");
    options.font_faces = !has("-FF");
    options.escape_text = !has("-ESC");
    const size_t f = legacy_options.find("+F=");
    if (f != std::string_view::npos) {
        int32_t size = 0;  // a 16-bit number
        // Reads digits up to the first other character, so "+F=12pt" gives 12 and "+F=" without
        // digits gives 0.
        for (size_t i = f + 3; i < legacy_options.size(); ++i) {
            const char c = legacy_options[i];
            if (c < '0' || c > '9') {
                break;
            }
            size = size * 10 + (c - '0');
            // Checked after each digit: the size is at most 32767 before the next one, so the
            // multiplication cannot overflow 32 bits however many digits follow.
            if (size > INT16_MAX) {
                RaiseError(kOverflow);
            }
        }
        options.default_font_size = size;
    }
    return options;
}

std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions) {
    return converter::ConvertRTF(strRTF, strOptions, kNoControl);
}

// Programs built against 1.0.0 may call the form that took the document as an rvalue (and only
// forwarded it): it stays exported, no longer declared, since a temporary std::u16string now
// goes to the view form, which reads the document where it is.
PLENQ_API std::u16string ConvertRTF(std::u16string&& strRTF, std::u16string_view strOptions);
std::u16string ConvertRTF(std::u16string&& strRTF, std::u16string_view strOptions) {
    return ConvertRTF(std::u16string_view(strRTF), strOptions);
}

std::string ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options) {
    return converter::ConvertRtfToHtml(rtf_bytes, options, kNoControl);
}

std::string ConvertRtfToHtml(std::string_view rtf_bytes, std::string_view legacy_options) {
    return ConvertRtfToHtml(rtf_bytes, ParseHtmlOptions(legacy_options));
}

std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options) {
    return converter::ConvertRtfToHtmlFromUtf8(rtf_utf8, options, kNoControl);
}

std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, std::string_view legacy_options) {
    return ConvertRtfToHtmlFromUtf8(rtf_utf8, ParseHtmlOptions(legacy_options));
}

void ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options, Sink& sink) {
    ConvertStreamed(rtf_bytes, SettingsOf<char>(options, kNoControl), ThreadsOf(options), sink);
}

void ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options, Sink& sink) {
    // ASCII reads the same as Windows-1252; anything else is converted as UTF-16, whole.
    if (IsAscii(rtf_utf8)) {
        ConvertRtfToHtml(rtf_utf8, options, sink);
        return;
    }
    sink.Write(ConvertRtfToHtmlFromUtf8(rtf_utf8, options));
}

namespace converter {

void ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options, Sink& sink,
                      const ConversionControl& control) {
    ConvertStreamed(rtf_bytes, SettingsOf<char>(options, control), ThreadsOf(options), sink);
}

std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions,
                          const ConversionControl& control) {
    return Convert<char16_t>(
        strRTF, SettingsOf<char16_t>(ParseHtmlOptions(EncodeUtf8(strOptions)), control), 1, 0,
        control.codeListWork);
}

std::string ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options,
                             const ConversionControl& control) {
    return Convert<char>(rtf_bytes, SettingsOf<char>(options, control), ThreadsOf(options), 0,
                         control.codeListWork);
}

std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options,
                                     const ConversionControl& control) {
    // ASCII reads the same as Windows-1252; anything else is converted as UTF-16.
    if (IsAscii(rtf_utf8)) {
        return ConvertRtfToHtml(rtf_utf8, options, control);
    }
    return EncodeUtf8(Convert<char16_t>(DecodeUtf8(rtf_utf8),
                                        SettingsOf<char16_t>(options, control), ThreadsOf(options),
                                        0, control.codeListWork));
}

bool ConvertsWholeFirst(std::string_view rtf_bytes, const HtmlOptions& options) {
    try {
        DocumentSettings<char> settings = SettingsOf<char>(options, kNoControl);
        const DocumentPieces<char> doc = PrepareDocument(rtf_bytes, settings);
        return TextMayRaiseError(doc.Pieces(), settings);
    } catch (const RunTimeError&) {
        return true;  // fails before its text is read
    }
}

std::string ConvertBytesInChunks(std::string_view rtf, std::string_view options, unsigned threads,
                                 size_t chunkSize) {
    return Convert<char>(rtf, SettingsOf<char>(ParseHtmlOptions(options), kNoControl), threads,
                         chunkSize);
}

std::u16string ConvertUnitsInChunks(std::u16string_view rtf, std::u16string_view options,
                                    unsigned threads, size_t chunkSize) {
    return Convert<char16_t>(
        rtf, SettingsOf<char16_t>(ParseHtmlOptions(EncodeUtf8(options)), kNoControl), threads,
        chunkSize);
}

}  // namespace converter

}  // namespace plenq
