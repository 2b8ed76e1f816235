#include "converter/convert_rtf.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "common/run_time_error.h"
#include "converter/code_lists.h"
#include "converter/conversion_state.h"
#include "converter/escape_code_pages.h"
#include "converter/tables.h"
#include "converter/text_operations.h"
#include "converter/tokenizer.h"
#include "converter/word_interpreter.h"

using namespace std::literals;

namespace plenq {

using namespace converter;

namespace {

bool Contains(std::u16string_view text, std::u16string_view marker) {
    return FindText(text, marker, 0) != std::u16string_view::npos;
}

void ReadOptions(ConversionState& st, std::u16string_view options) {
    if (Contains(options, u"+CR"sv)) {
        st.strCR.assign(u"\r\n"sv);
    }
    const size_t f = options.find(u"+F=");
    if (f != std::u16string_view::npos) {
        int32_t size = 0;  // held to 16 bits
        for (size_t i = f + 3; i < options.size() && IsDigit(options[i]); ++i) {
            size = size * 10;
            if (size > INT16_MAX) {
                RaiseError(kOverflow);
            }
            size += options[i] - u'0';
            if (size > INT16_MAX) {
                RaiseError(kOverflow);
            }
        }
        st.iDefaultSize = static_cast<int16_t>(size);
    }
    st.bUseFaces = !Contains(options, u"-FF"sv);
    st.bEscapeText = !Contains(options, u"-ESC"sv);
}

// The groups cut out before the text is read, in this order.
constexpr std::u16string_view kHeaderKeywords[] = {u"\\colortbl",   u"\\fonttbl",
                                                   u"\\stylesheet", u"\\info",
                                                   u"\\listtable",  u"\\listoverridetable"};
constexpr size_t kHeaderCount = std::size(kHeaderKeywords);
constexpr size_t kColorTable = 0;
constexpr size_t kFontTable = 1;

// Cuts the header groups out of the document, each around the first occurrence of its keyword.
// One pass tells which keywords occur at all; a keyword that does not can only appear later
// where a cut joins text, so only the joins are searched for it.
class HeaderCutter {
  public:
    explicit HeaderCutter(DocumentBuffer& doc) : doc_(doc) {
        const std::u16string_view text = doc.View();
        const char16_t* data = text.data();
        const size_t n = text.size();
        for (size_t p = 0; p + 1 < n; ++p) {
            if (p + 4 <= n) {
                uint64_t four;
                std::memcpy(&four, data + p, sizeof four);
                if (LanesEqual(four, u'\\') == 0) {
                    p += 3;
                    continue;
                }
            }
            if (data[p] != u'\\') {
                continue;
            }
            const char16_t next = data[p + 1];
            if (next != u'c' && next != u'f' && next != u's' && next != u'i' && next != u'l') {
                continue;
            }
            const std::u16string_view at = text.substr(p, 20);
            for (size_t k = 0; k < kHeaderCount; ++k) {
                if (kHeaderKeywords[k][1] == next && at.starts_with(kHeaderKeywords[k])) {
                    present_[k] = true;
                }
            }
        }
    }

    // Cuts the group of keyword k; false when the keyword does not occur.
    bool Cut(size_t k, std::u16string* group) {
        if (!present_[k]) {
            return false;
        }
        const size_t at = FindText(doc_.View(), kHeaderKeywords[k], 0);
        if (at == std::u16string_view::npos) {
            present_[k] = false;
            return false;
        }
        size_t cutAt = 0;
        std::u16string cut = ExtractGroup(doc_, at, &cutAt);
        if (group != nullptr) {
            *group = std::move(cut);
        }
        const std::u16string_view text = doc_.View();
        for (size_t j = k + 1; j < kHeaderCount; ++j) {
            if (!present_[j]) {
                const size_t len = kHeaderKeywords[j].size();
                const size_t from = cutAt >= len ? cutAt - len + 1 : 0;
                const std::u16string_view window =
                    text.substr(0, std::min(text.size(), cutAt + len));
                present_[j] =
                    FindText(window, kHeaderKeywords[j], from) != std::u16string_view::npos;
            }
        }
        return true;
    }

  private:
    DocumentBuffer& doc_;
    bool present_[kHeaderCount] = {};
};

// "&", "<" and ">" of the document text as entities, so that text cannot become markup.
// Expands in place, from the end backwards.
void EscapeDocumentText(std::u16string& doc, size_t begin) {
    size_t extra = 0;
    const std::u16string_view text = std::u16string_view(doc).substr(begin);
    for (size_t i = 0; i < text.size(); ++i) {
        if (i + 4 <= text.size()) {
            uint64_t four;
            std::memcpy(&four, text.data() + i, sizeof four);
            if ((LanesEqual(four, u'&') | LanesEqual(four, u'<') | LanesEqual(four, u'>')) == 0) {
                i += 3;
                continue;
            }
        }
        const char16_t c = text[i];
        if (c == u'&') {
            extra += 4;
        } else if (c == u'<' || c == u'>') {
            extra += 3;
        }
    }
    if (extra == 0) {
        return;
    }
    size_t read = doc.size();
    doc.resize(doc.size() + extra);
    char16_t* data = doc.data();
    size_t write = doc.size();
    auto put = [&](std::u16string_view entity) {
        write -= entity.size();
        std::char_traits<char16_t>::copy(data + write, entity.data(), entity.size());
    };
    while (read > begin && write > read) {
        const char16_t c = data[--read];
        switch (c) {
            case u'&':
                put(u"&amp;");
                break;
            case u'<':
                put(u"&lt;");
                break;
            case u'>':
                put(u"&gt;");
                break;
            default:
                data[--write] = c;
        }
    }
}

void RunWordLoop(ConversionState& st) {
    LineCursor& line = st.strLine;
    for (;;) {
        if (st.bUnicodePending || st.lFallbackLeft > 0) {
            ContinueUnicodeFallback(st);
        }
        if (line.Empty()) {
            return;
        }
        const std::u16string_view word = GetNextWord(line);
        if (st.SkipDepth > 0) {
            if (word == u"{"sv) {
                ++st.SkipDepth;
            } else if (word == u"}"sv) {
                --st.SkipDepth;
            }
            continue;
        }
        if (word == u"\\pict"sv || word == u"\\*"sv) {
            st.SkipDepth = 1;
            continue;
        }
        if (word == u"\\pntext"sv) {
            st.SkipDepth = 1;
        }
        if (!word.empty()) {
            ProcessWord(st, word);
        }
    }
}

}  // namespace

std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions) {
    // The copy is untrimmed: the trim is not idempotent, so it is made once, below.
    return ConvertRTF(std::u16string(strRTF), strOptions);
}

std::u16string ConvertRTF(std::u16string&& strRTF, std::u16string_view strOptions) {
    ConversionState& st = ThreadConversionState();
    InitConversionState(st);
    ReadOptions(st, strOptions);

    // The document is worked on in the caller's buffer, which it takes over.
    DocumentBuffer doc;
    doc.buf = std::move(strRTF);
    const std::u16string_view trimmed = TrimLineBreaks(doc.buf);
    doc.begin = static_cast<size_t>(trimmed.data() - doc.buf.data());
    doc.buf.resize(doc.begin + trimmed.size());
    if (doc.Size() >= 2 && doc.buf[doc.begin] == u'{' && doc.buf.back() == u'}') {
        doc.buf.pop_back();
        ++doc.begin;
    }
    st.bListTable = Contains(doc.View(), u"\\list\\"sv);
    // Escapes are read in the document's code page where no font names one.
    const EscapeCodePage documentPage =
        EscapeCodePage::Find(NumberAfter(doc.View(), u"\\ansicpg"sv).value_or(1252));
    const std::optional<int64_t> defaultFont = NumberAfter(doc.View(), u"\\deff"sv);
    st.DocumentCodePage = documentPage;
    st.DefaultCodePage = documentPage;
    st.FontCodePages.assign(1, documentPage);

    {
        HeaderCutter cutter(doc);
        std::u16string group;
        if (cutter.Cut(kColorTable, &group)) {
            ParseColorTable(group, st.ColorTable);
        }
        if (cutter.Cut(kFontTable, &group)) {
            ParseFontTable(group, documentPage, st.FontTable, st.FontCodePages);
        }
        for (size_t k = kFontTable + 1; k < kHeaderCount; ++k) {
            cutter.Cut(k, nullptr);
        }
    }
    if (defaultFont && *defaultFont < static_cast<int64_t>(st.FontCodePages.size())) {
        st.DefaultCodePage = st.FontCodePages[static_cast<size_t>(*defaultFont)];
    }
    if (st.bEscapeText) {
        EscapeDocumentText(doc.buf, doc.begin);
    }

    st.SkipDepth = 0;
    st.strLine.SetEscaped(st.bEscapeText);
    // Pages of the reserve that the output never reaches are never touched.
    st.strHTML.reserve(2 * doc.Size() + 64);
    DocumentText text{doc.View()};
    while (!text.Empty()) {
        st.strLine.Reset(GetNextLine(text));
        RunWordLoop(st);
    }
    if (st.bUnicodePending) {
        // A high surrogate that ended the document.
        st.strLine.Clear();
        PutBackUnicodeReply(st);
        RunWordLoop(st);
    }
    st.strLine.Clear();

    const std::u16string closing = CloseAllCodes(st);
    // Breaks that no text follows leave no trace.
    st.strBreaks = ReplaceText(ReplaceText(st.strBreaks, u"<br>"sv, u""sv), u"\r\n"sv, u""sv);
    WritePending(st, u""sv, closing);
    std::u16string result;
    result.swap(st.strHTML);
    ResetFontState(st);
    return result;
}

}  // namespace plenq
