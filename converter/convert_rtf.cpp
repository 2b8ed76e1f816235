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
DocumentSettings<Unit> SettingsOf(const HtmlOptions& options) {
    if (options.default_font_size < 0) {
        RaiseError(kInvalidProcedureCall);
    }
    if (options.default_font_size > INT16_MAX) {
        RaiseError(kOverflow);
    }
    DocumentSettings<Unit> settings;
    settings.lCodeListStepLimit = ThreadConversionLimits().lCodeListStepLimit;
    settings.stop = ThreadConversionLimits().stop;
    settings.bCR = options.line_breaks;
    settings.iDefaultSize = static_cast<int16_t>(options.default_font_size);
    settings.bUseFaces = options.font_faces;
    settings.bEscapeText = options.escape_text;
    return settings;
}

// The end of the document: breaks that no text follows leave no trace, the codes still open
// are closed.
template <class Unit>
void Finish(ConversionState<Unit>& st) {
    AppendAllClosingTags(st, st.strHTML);
}

// The prepared document in one pass.
template <class Unit>
Text<Unit> ConvertPrepared(const DocumentSettings<Unit>& settings,
                           const DocumentPieces<Unit>& doc) {
    DocumentRun<Unit> run(settings, DocumentLines<Unit>(doc.Pieces()));
    ConversionState<Unit>& st = run.st;
    // The work of the code lists goes to the thread's record, also when the conversion fails.
    struct RecordWork {
        const ConversionState<Unit>& st;
        ~RecordWork() { ThreadConversionLimits().lCodeListWork = CodeListWork(st); }
    } record{st};
    // Pages of the reserve that the output never reaches are never touched.
    st.strHTML.Reserve(2 * doc.Size() + 64);
    NoStops stops;
    RunLines(run, stops);
    Finish(st);
    return st.strHTML.Take();
}

template <class Unit>
Text<Unit> Convert(View<Unit> rtf, DocumentSettings<Unit> settings, unsigned threads,
                   size_t chunkSize = 0) {
    const DocumentPieces<Unit> doc = PrepareDocument(rtf, settings);
    if (chunkSize > 0) {
        return ConvertInChunks(settings, doc, threads, chunkSize);
    }
    if (threads > 1 && doc.Size() >= kChunkedConversionMinimum) {
        return ConvertInChunks(settings, doc, threads);
    }
    return ConvertPrepared(settings, doc);
}

// The stops of a conversion handed out in pieces: none, but the HTML goes out whenever a
// megabyte of it is there.
struct FlushingStops {
    HtmlSink& sink;
    void Flush(DocumentRun<char>& run) {
        HtmlOutput<char>& html = run.st.strHTML;
        if (html.size() >= (1u << 20)) {
            sink.Write(html.view());
            html.clear();
        }
    }
    bool StopAt(DocumentRun<char>& run, const char*) {
        Flush(run);
        return false;
    }
};

// Hands the chunks' pieces to the sink.
struct ChunkSink final : PieceSink<char> {
    explicit ChunkSink(HtmlSink& s) : sink(s) {}
    void Write(View<char> piece) override { sink.Write(piece); }
    HtmlSink& sink;
};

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

}  // namespace

HtmlOptions ParseHtmlOptions(std::string_view legacy_options) {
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
        for (size_t i = f + 3; i < legacy_options.size(); ++i) {
            const char c = legacy_options[i];
            if (c < '0' || c > '9') {
                break;
            }
            size = size * 10 + (c - '0');
            if (size > INT16_MAX) {
                RaiseError(kOverflow);
            }
        }
        options.default_font_size = size;
    }
    return options;
}

std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions) {
    return Convert<char16_t>(strRTF, SettingsOf<char16_t>(ParseHtmlOptions(EncodeUtf8(strOptions))),
                             1);
}

std::u16string ConvertRTF(std::u16string&& strRTF, std::u16string_view strOptions) {
    return ConvertRTF(std::u16string_view(strRTF), strOptions);
}

std::string ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options) {
    return Convert<char>(rtf_bytes, SettingsOf<char>(options), ThreadsOf(options));
}

std::string ConvertRtfToHtml(std::string_view rtf_bytes, std::string_view legacy_options) {
    return ConvertRtfToHtml(rtf_bytes, ParseHtmlOptions(legacy_options));
}

std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options) {
    // ASCII reads the same as Windows-1252; anything else is converted as UTF-16.
    if (IsAscii(rtf_utf8)) {
        return ConvertRtfToHtml(rtf_utf8, options);
    }
    return EncodeUtf8(
        Convert<char16_t>(DecodeUtf8(rtf_utf8), SettingsOf<char16_t>(options), ThreadsOf(options)));
}

std::string ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, std::string_view legacy_options) {
    return ConvertRtfToHtmlFromUtf8(rtf_utf8, ParseHtmlOptions(legacy_options));
}

namespace converter {

void ConvertRtfToHtml(std::string_view rtf_bytes, const HtmlOptions& options, HtmlSink& sink) {
    DocumentSettings<char> settings = SettingsOf<char>(options);
    const DocumentPieces<char> doc = PrepareDocument(rtf_bytes, settings);
    const unsigned threads = ThreadsOf(options);
    if (TextMayRaiseError(doc.Pieces(), settings, threads)) {
        Text<char> html = threads > 1 && doc.Size() >= kChunkedConversionMinimum
                              ? ConvertInChunks(settings, doc, threads)
                              : ConvertPrepared(settings, doc);
        sink.Write(html);
        return;
    }
    if (threads > 1 && doc.Size() >= kChunkedConversionMinimum) {
        ChunkSink chunks(sink);
        ConvertInChunks(settings, doc, threads, 1u << 20, &chunks);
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

bool ConvertsWholeFirst(std::string_view rtf_bytes, const HtmlOptions& options) {
    try {
        DocumentSettings<char> settings = SettingsOf<char>(options);
        const DocumentPieces<char> doc = PrepareDocument(rtf_bytes, settings);
        return TextMayRaiseError(doc.Pieces(), settings);
    } catch (const RunTimeError&) {
        return true;  // fails before its text is read
    }
}

void ConvertRtfToHtmlFromUtf8(std::string_view rtf_utf8, const HtmlOptions& options,
                              HtmlSink& sink) {
    if (IsAscii(rtf_utf8)) {
        ConvertRtfToHtml(rtf_utf8, options, sink);
        return;
    }
    sink.Write(plenq::ConvertRtfToHtmlFromUtf8(rtf_utf8, options));
}

std::string ConvertBytesInChunks(std::string_view rtf, std::string_view options, unsigned threads,
                                 size_t chunkSize) {
    return Convert<char>(rtf, SettingsOf<char>(ParseHtmlOptions(options)), threads, chunkSize);
}

std::u16string ConvertUnitsInChunks(std::u16string_view rtf, std::u16string_view options,
                                    unsigned threads, size_t chunkSize) {
    return Convert<char16_t>(rtf, SettingsOf<char16_t>(ParseHtmlOptions(EncodeUtf8(options))),
                             threads, chunkSize);
}

}  // namespace converter

}  // namespace plenq
