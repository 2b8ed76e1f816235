#include "converter/convert_rtf.h"

#include "common/run_time_error.h"
#include "converter/code_lists.h"
#include "converter/conversion_state.h"
#include "converter/tables.h"
#include "converter/text_operations.h"
#include "converter/tokenizer.h"
#include "converter/word_interpreter.h"

namespace plenq {

using namespace converter;

namespace {

bool Contains(std::u16string_view text, std::u16string_view marker) {
    return text.find(marker) != std::u16string_view::npos;
}

void ReadOptions(ConversionState& st, std::u16string_view options) {
    if (Contains(options, u"+CR")) {
        st.strCR.assign(u"\r\n");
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
    st.bUseFaces = !Contains(options, u"-FF");
    st.bEscapeText = !Contains(options, u"-ESC");
}

// Cuts the group around the first occurrence of `keyword` out of the document, if any.
bool CutGroup(std::u16string& doc, std::u16string_view keyword, std::u16string* group) {
    const size_t k = doc.find(keyword);
    if (k == std::u16string::npos) {
        return false;
    }
    std::u16string cut = ExtractGroup(doc, k);
    if (group != nullptr) {
        *group = std::move(cut);
    }
    return true;
}

// "&", "<" and ">" of the document text as entities, so that text cannot become markup.
void EscapeDocumentText(std::u16string& doc) {
    size_t extra = 0;
    for (char16_t c : doc) {
        extra += c == u'&' ? 4 : (c == u'<' || c == u'>') ? 3 : 0;
    }
    if (extra == 0) {
        return;
    }
    std::u16string escaped;
    escaped.reserve(doc.size() + extra);
    AppendEscaped(escaped, doc, false);
    doc.swap(escaped);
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
            if (word == u"{") {
                ++st.SkipDepth;
            } else if (word == u"}") {
                --st.SkipDepth;
            }
            continue;
        }
        if (word == u"\\pict" || word == u"\\*") {
            st.SkipDepth = 1;
            continue;
        }
        if (word == u"\\pntext") {
            st.SkipDepth = 1;
        }
        if (!word.empty()) {
            ProcessWord(st, word);
        }
    }
}

}  // namespace

std::u16string ConvertRTF(std::u16string_view strRTF, std::u16string_view strOptions) {
    ConversionState& st = ThreadConversionState();
    InitConversionState(st);
    ReadOptions(st, strOptions);

    std::u16string doc(TrimLineBreaks(strRTF));
    if (doc.size() >= 2 && doc.front() == u'{' && doc.back() == u'}') {
        doc.pop_back();
        doc.erase(0, 1);
    }
    st.bListTable = Contains(doc, u"\\list\\");

    std::u16string group;
    if (CutGroup(doc, u"\\colortbl", &group)) {
        ParseColorTable(group, st.ColorTable);
    }
    if (CutGroup(doc, u"\\fonttbl", &group)) {
        ParseFontTable(group, st.FontTable);
    }
    for (std::u16string_view header :
         {u"\\stylesheet", u"\\info", u"\\listtable", u"\\listoverridetable"}) {
        CutGroup(doc, header, nullptr);
    }
    group = std::u16string();
    if (st.bEscapeText) {
        EscapeDocumentText(doc);
    }

    st.SkipDepth = 0;
    DocumentText text{doc};
    while (!text.Empty()) {
        st.strLine.Reset(GetNextLine(text));
        RunWordLoop(st);
    }
    st.strLine.Clear();

    const std::u16string closing = CloseAllCodes(st);
    // Breaks that no text follows leave no trace.
    st.strBreaks = ReplaceText(ReplaceText(st.strBreaks, u"<br>", u""), u"\r\n", u"");
    st.strHTML.append(st.strCloseTags);
    st.strHTML.append(st.strBreaks);
    st.strHTML.append(closing);
    st.strCloseTags.clear();
    st.strBreaks.clear();
    st.strBeforeText.clear();
    std::u16string result;
    result.swap(st.strHTML);
    ResetFontState(st);
    return result;
}

}  // namespace plenq
