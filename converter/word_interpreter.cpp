#include "converter/word_interpreter.h"

#include <optional>

#include "converter/char_entities.h"
#include "converter/code_lists.h"
#include "converter/text_operations.h"
#include "converter/tokenizer.h"

using namespace std::literals;

namespace plenq::converter {

namespace {

constexpr std::u16string_view kAlignTableStart = u"<table width=100%><tr><td align=\"";

bool IsEscapedCharacter(std::u16string_view word) {
    return word.size() >= 2 && word[0] == u'\\' &&
           (word[1] == u'\\' || word[1] == u'{' || word[1] == u'}');
}

bool IsControlWord(std::u16string_view word) {
    const char16_t c = word[0];
    return (c == u'\\' || c == u'{' || c == u'}') && !IsEscapedCharacter(word);
}

bool StartsWith(std::u16string_view word, std::u16string_view prefix) {
    return word.substr(0, prefix.size()) == prefix;
}

// The numeric parameter after a prefix, when the word has that prefix and the rest is a number.
std::optional<int32_t> Parameter(std::u16string_view word, std::u16string_view prefix) {
    if (!StartsWith(word, prefix)) {
        return std::nullopt;
    }
    return ParseNumericParameter(word.substr(prefix.size()));
}

// ---- character formatting ----

struct Format {
    CodeTag tag;
    std::u16string_view open;
};

constexpr Format kBold{CodeTag::kBold, u"<b>"};
constexpr Format kItalic{CodeTag::kItalic, u"<i>"};
constexpr Format kUnderline{CodeTag::kUnderline, u"<u>"};
constexpr Format kStrike{CodeTag::kStrike, u"<s>"};
constexpr Format kSuper{CodeTag::kSuper, u"<sup>"};
constexpr Format kSub{CodeTag::kSub, u"<sub>"};

// "\b", "\i", "\ul": queued unless the format is open and active.
void SwitchOn(ConversionState& st, const Format& f) {
    if (!IsOpenCode(st, f.tag, true)) {
        PushNextCode(st, f.tag, f.open);
    }
}

// "\strike", "\super", "\sub": only the outermost open code is looked at.
void SwitchOnUnlessOutermost(ConversionState& st, const Format& f) {
    const CodeEntry& outermost = st.Codes.At(st.Codes.Count());
    if (st.Codes.Count() > 0 && outermost.Tag == f.tag && !outermost.BegTag.empty()) {
        return;
    }
    PushNextCode(st, f.tag, f.open);
}

void SwitchOff(ConversionState& st, CodeTag tag, bool activeOnly) {
    if (IsOpenCode(st, tag, activeOnly)) {
        RequeueCodes(st, tag);
        MarkCodesKilled(st, false, tag, CodeStatus::kEmpty);
    }
    if (IsNextCode(st, tag)) {
        RemoveNextCode(st, tag);
    }
}

void RebuildFontString(ConversionState& st) {
    if (!st.bFontTagBuilt || !SameText(st.strColor, st.strBuiltColor) ||
        !SameText(st.strSize, st.strBuiltSize) || !SameText(st.strFace, st.strBuiltFace)) {
        st.bFontTagBuilt = true;
        st.strBuiltTag = BuildFontTag(st, st.strColor, st.strSize, st.strFace);
        st.strBuiltColor = st.strColor;
        st.strBuiltSize = st.strSize;
        st.strBuiltFace = st.strFace;
    }
    st.strFontString = st.strBuiltTag;
}

void SetColor(ConversionState& st, int32_t n) {
    if (n >= 1 && n < static_cast<int64_t>(st.ColorTable.size())) {
        st.strColor.assign(u"#"sv);
        st.strColor.append(st.ColorTable[static_cast<size_t>(n)]);
    }
    if (st.strColor == u"#"sv) {
        return;
    }
    RebuildFontString(st);
    if (IsNextCode(st, CodeTag::kFont)) {
        SetNextBegCode(st, CodeTag::kFont, st.strFontString);
        return;
    }
    PushNextCode(st, CodeTag::kFont, st.strFontString);
    if (IsOpenCode(st, CodeTag::kFont, false)) {
        RequeueCodes(st, CodeTag::kFont);
        MarkCodesKilled(st, false, CodeTag::kFont, CodeStatus::kEmpty);
    }
}

void SetFontSize(ConversionState& st, int32_t n) {
    // floor(n / 7) on the 1 to 8 scale.
    const int64_t q = n >= 0 ? n / 7 : -((-static_cast<int64_t>(n) + 6) / 7);
    st.lFontSize = static_cast<int32_t>(q > 8 ? 8 : (q < 1 ? 1 : q));
    st.strSize.clear();
    if (st.lFontSize != st.iDefaultSize) {
        AppendDecimal(st.strSize, st.lFontSize);
    }
    RebuildFontString(st);
}

// The font whose code page the escapes are read in.
void SelectCodePageFont(ConversionState& st, int32_t n) {
    st.bCodePageFont = true;
    st.lCodePageFont = n;
}

// "\fN" while faces are off: only the code page follows the font. A number beyond 32 bits names
// no font of the table (with faces on it is an overflow).
void SelectFontWithoutFace(ConversionState& st, std::u16string_view word) {
    if (!StartsWith(word, u"\\f")) {
        return;
    }
    bool overflow = false;
    if (const auto n = ParseNumericParameter(word.substr(2), overflow)) {
        SelectCodePageFont(st, *n);
    } else if (overflow) {
        SelectCodePageFont(st, INT32_MAX);
    }
}

void SetFontFace(ConversionState& st, int32_t n) {
    SelectCodePageFont(st, n);
    // A number beyond the table (tables with gaps are common) gives no face.
    if (n >= 0 && n < static_cast<int64_t>(st.FontTable.size())) {
        st.strFace = st.FontTable[static_cast<size_t>(n)];
    } else {
        st.strFace.clear();
    }
    RebuildFontString(st);
}

// ---- paragraphs, alignment, lists ----

void EndListItem(ConversionState& st) {
    MarkCodesKilled(st, false, CodeTag::kListItem, CodeStatus::kEmpty);
    RemoveNextCode(st, CodeTag::kListItem);
}

void Paragraph(ConversionState& st) {
    if (IsOpenCode(st, CodeTag::kListItem, false)) {
        EndListItem(st);
    } else {
        st.strBreaks.append(u"<br>"sv);
        st.strBreaks.append(st.strCR);
    }
    st.bLineStart = true;
    st.bParPending = true;
}

void ParagraphReset(ConversionState& st) {
    CodeList& codes = st.Codes;
    int32_t left = codes.CountOf(CodeStatus::kPG) + codes.CountOf(CodeStatus::kG);
    for (int32_t i = 1; left > 0 && i <= codes.Count(); ++i) {
        const CodeStatus s = codes.StatusAt(i);
        if (s == CodeStatus::kPG || s == CodeStatus::kG) {
            codes.SetStatus(i, CodeStatus::kK);
            --left;
        }
    }
    if (!st.bListTable && IsOpenCode(st, CodeTag::kListItem, false)) {
        EndListItem(st);
    }
    st.bParPending = true;
}

void Align(ConversionState& st, std::u16string_view alignment) {
    st.strAlignTag.assign(kAlignTableStart);
    st.strAlignTag.append(alignment);
    st.strAlignTag.append(u"\">"sv);
    if (IsNextCode(st, CodeTag::kAlignTable)) {
        SetNextBegCode(st, CodeTag::kAlignTable, st.strAlignTag);
        return;
    }
    const bool open = IsOpenCode(st, CodeTag::kAlignTable, false);
    PushNextCode(st, CodeTag::kAlignTable, st.strAlignTag);
    if (open) {
        RequeueCodes(st, CodeTag::kAlignTable);
    }
}

void ListText(ConversionState& st) {
    if (IsNextCode(st, CodeTag::kListItem)) {
        return;
    }
    PushNextCode(st, CodeTag::kListItem, u"<li>"sv);
    RequeueCodes(st, CodeTag::kNoSuchTag);
    MarkCodesKilled(st, true, CodeTag::kNoSuchTag, CodeStatus::kEmpty);
}

void CloseGroup(ConversionState& st) {
    MarkCodesKilled(st, true, CodeTag::kNoSuchTag, CodeStatus::kG);
    const CodeTag listItem = CodeTag::kListItem;
    ClearNextCodes(st, &listItem);
    ResetFontState(st);
}

// ---- escapes ----

// The code page of the current font, of a font outside the table the document's, and with no
// font selected the default one.
const EscapeCodePage& CurrentCodePage(const ConversionState& st) {
    if (!st.bCodePageFont) {
        return st.DefaultCodePage;
    }
    if (st.lCodePageFont >= 0 && st.lCodePageFont < static_cast<int64_t>(st.FontCodePages.size())) {
        return st.FontCodePages[static_cast<size_t>(st.lCodePageFont)];
    }
    return st.DocumentCodePage;
}

void AppendReference(std::u16string& out, int32_t c) {
    out.append(u"&#"sv);
    AppendDecimal(out, c);
    out.push_back(u';');
}

// An escape in a code page other than Windows-1252: the character as a decimal reference. A
// lead byte takes the trail byte that follows it in the line; a byte or pair without a
// character (or one without its trail) gives U+FFFD.
void CodePageEscape(ConversionState& st, const EscapeCodePage& page, std::u16string_view code) {
    const int hi = code.size() == 2 ? HexDigitValue(code[0]) : -1;
    const int lo = code.size() == 2 ? HexDigitValue(code[1]) : -1;
    if (hi < 0 || lo < 0) {
        return;  // like an escape without a reply
    }
    const uint8_t byte = static_cast<uint8_t>(hi * 16 + lo);
    char16_t c;
    if (page.IsLeadByte(byte)) {
        const std::optional<TrailByte> trail = FindTrailByte(st.strLine, 0);
        if (trail) {
            st.strLine.Drop(trail->length);
            c = page.Decode(byte, trail->byte);
        } else {
            c = 0xFFFD;
        }
    } else {
        c = page.Decode(byte);
    }
    std::u16string reply;
    AppendReference(reply, c != 0 ? c : 0xFFFD);
    st.strLine.PutBack(reply);
}

void HexEscape(ConversionState& st, std::u16string_view word) {
    if (const EscapeCodePage& page = CurrentCodePage(st); !page.IsWindows1252()) {
        CodePageEscape(st, page, word.substr(2));
        return;
    }
    const std::u16string_view reply = GetCharEntity(word.substr(2));
    if (StartsWith(reply, kRtfReplyPrefix)) {
        std::u16string rtf(reply.substr(kRtfReplyPrefix.size()));
        rtf.push_back(kSpace);
        st.strLine.PutBack(rtf);
    } else {
        st.strLine.PutBack(reply);
    }
}

// ---- words that stand for characters ----

// Their replies go in front of the line like the reply of an escape, so that they become text.
struct CharacterWord {
    std::u16string_view word;
    std::u16string_view reply;
    bool lineBreak;  // followed by strCR
};

constexpr CharacterWord kCharacterWords[] = {
    {u"\\lquote", u"&lsquo;", false},    {u"\\rquote", u"&rsquo;", false},
    {u"\\ldblquote", u"&ldquo;", false}, {u"\\rdblquote", u"&rdquo;", false},
    {u"\\endash", u"&ndash;", false},    {u"\\emdash", u"&mdash;", false},
    {u"\\enspace", u"&ensp;", false},    {u"\\emspace", u"&emsp;", false},
    {u"\\qmspace", u"&#8197;", false},   {u"\\zwj", u"&zwj;", false},
    {u"\\zwnj", u"&zwnj;", false},       {u"\\cell", u"\t", false},
    {u"\\line", u"<br>", true},          {u"\\row", u"<br>", true},
};

void PutCharacterWord(ConversionState& st, std::u16string_view word) {
    for (const CharacterWord& w : kCharacterWords) {
        if (word == w.word) {
            if (w.lineBreak && !st.strCR.empty()) {
                std::u16string reply(w.reply);
                reply.append(st.strCR);
                st.strLine.PutBack(reply);
            } else {
                st.strLine.PutBack(w.reply);
            }
            return;
        }
    }
}

// "\~", "\_" and "\-": the tokenizer delivers the text after the symbol in the same word, so
// the reply is followed by that text.
void SymbolWord(ConversionState& st, std::u16string_view reply, std::u16string_view word) {
    std::u16string text(reply);
    text.append(word.substr(2));
    st.strLine.PutBack(text);
}

// "\uN" with an optionally signed decimal N: the number and the text after its digits.
struct UnicodeWord {
    int64_t value;  // N, or N + 65536 when N is negative
    std::u16string_view rest;
};

std::optional<UnicodeWord> ParseUnicodeWord(std::u16string_view word) {
    if (!StartsWith(word, u"\\u")) {
        return std::nullopt;
    }
    size_t i = 2;
    bool negative = false;
    if (i < word.size() && (word[i] == u'+' || word[i] == u'-')) {
        negative = word[i] == u'-';
        ++i;
    }
    const size_t digits = i;
    int64_t n = 0;
    while (i < word.size() && IsDigit(word[i])) {
        if (n < 1000000000000LL) {  // beyond any character; keeps the arithmetic in range
            n = n * 10 + (word[i] - u'0');
        }
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    if (negative) {
        n = 65536 - n;
    }
    return UnicodeWord{n, word.substr(i)};
}

void BeginUnicode(ConversionState& st, const UnicodeWord& u) {
    // Fallback characters left in the word itself come first.
    int32_t skip = st.lUnicodeSkip > 0 ? st.lUnicodeSkip : 0;
    size_t fromWord = 0;
    while (skip > 0 && fromWord < u.rest.size()) {
        fromWord += UnitLength(u.rest.substr(fromWord), st.bEscapeText);
        --skip;
    }
    // A number beyond any character gives the replacement character.
    st.lUnicodeValue =
        (u.value >= 0 && u.value <= 0x10FFFF) ? static_cast<int32_t>(u.value) : 0xFFFD;
    st.strUnicodeExtra.assign(u.rest.substr(std::min(fromWord, u.rest.size())));
    st.lFallbackLeft = skip;
    st.bUnicodePending = true;
}

void UnicodeControl(ConversionState& st, std::u16string_view word) {
    if (word == u"\\ul"sv) {
        SwitchOn(st, kUnderline);
    } else if (word == u"\\ulnone"sv) {
        SwitchOff(st, CodeTag::kUnderline, false);
    } else if (const auto count = Parameter(word, u"\\uc")) {
        st.lUnicodeSkip = *count;
    } else if (const auto u = ParseUnicodeWord(word)) {
        BeginUnicode(st, *u);
    }
}

// ---- text ----

void WriteText(ConversionState& st, std::u16string_view word) {
    if (IsEscapedCharacter(word) && word.size() == 2) {
        word = word.substr(1);
    }
    const bool blank = word.find_first_not_of(kSpace) == std::u16string_view::npos;
    if (blank) {
        if (st.bLineStart) {
            for (size_t i = 0; i < word.size(); ++i) {
                st.strHTML.append(u"&nbsp;"sv);
            }
        } else {
            st.strHTML.append(word);
        }
        return;
    }
    CloseKilledCodes(st, st.strCloseTags);
    MergeNextCodes(st);
    if (st.bParPending) {
        OpenPendingCodes(st, st.strBeforeText);
        st.bParPending = false;
    } else {
        OpenPendingCodesUntil(st, CodeTag::kAlignTable, st.strBeforeText);
    }
    CompactCodes(st);
    WritePending(st, st.strBeforeText, word);
    st.bLineStart = false;
}

void ControlWord(ConversionState& st, std::u16string_view word) {
    word = TrimSpaces(word);
    if (word == u"}"sv) {
        CloseGroup(st);
        return;
    }
    if (word.size() < 2) {
        return;  // "{", or a lone backslash
    }
    switch (word[1]) {
        case u'\'':
            HexEscape(st, word);
            return;
        case u'b':
            if (word == u"\\b"sv) {
                SwitchOn(st, kBold);
            } else if (word == u"\\bullet"sv) {
                PushNextCode(st, CodeTag::kListItem, u"<li>"sv);
            } else if (word == u"\\b0"sv) {
                SwitchOff(st, CodeTag::kBold, false);
            }
            return;
        case u'c':
            if (word == u"\\cf0"sv) {
                st.strColor.clear();
                RebuildFontString(st);
            } else if (const auto n = Parameter(word, u"\\cf")) {
                SetColor(st, *n);
            } else {
                PutCharacterWord(st, word);  // "\cell"
            }
            return;
        case u'f':
            if (const auto n = Parameter(word, u"\\fs")) {
                SetFontSize(st, *n);
            } else if (!st.bUseFaces) {
                SelectFontWithoutFace(st, word);
            } else if (const auto face = Parameter(word, u"\\f")) {
                SetFontFace(st, *face);
            }
            return;
        case u'i':
            if (word == u"\\i"sv) {
                SwitchOn(st, kItalic);
            } else if (word == u"\\i0"sv) {
                SwitchOff(st, CodeTag::kItalic, false);
            }
            return;
        case u'n':
            if (word == u"\\nosupersub"sv) {
                SwitchOff(st, CodeTag::kSub, true);
                SwitchOff(st, CodeTag::kSuper, true);
            }
            return;
        case u'p':
            if (word == u"\\par"sv) {
                Paragraph(st);
            } else if (word == u"\\pard"sv) {
                ParagraphReset(st);
            } else if (word == u"\\plain"sv) {
                MarkCodesKilled(st, true, CodeTag::kNoSuchTag, CodeStatus::kG);
                ResetFontState(st);
            } else if (word == u"\\pnlvlblt"sv) {
                if (!IsNextCode(st, CodeTag::kListItem)) {
                    PushNextCode(st, CodeTag::kListItem, u"<li>"sv);
                }
            } else if (word == u"\\pntxta"sv || word == u"\\pntxtb"sv) {
                st.SkipCount = 1;
            } else if (word == u"\\pntext"sv) {
                ListText(st);
            }
            return;
        case u'q':
            if (word == u"\\qc"sv) {
                Align(st, u"center"sv);
            } else if (word == u"\\qr"sv) {
                Align(st, u"right"sv);
            } else {
                PutCharacterWord(st, word);
            }
            return;
        case u'e':
        case u'l':
        case u'r':
        case u'z':
            PutCharacterWord(st, word);
            return;
        case u'~':
            SymbolWord(st, u"&nbsp;"sv, word);
            return;
        case u'_':
            SymbolWord(st, u"&#8209;"sv, word);
            return;
        case u'-':
            SymbolWord(st, u""sv, word);
            return;
        case u's':
            if (word == u"\\strike"sv) {
                SwitchOnUnlessOutermost(st, kStrike);
            } else if (word == u"\\strike0"sv) {
                SwitchOff(st, CodeTag::kStrike, false);
            } else if (word == u"\\super"sv) {
                SwitchOnUnlessOutermost(st, kSuper);
            } else if (word == u"\\sub"sv) {
                SwitchOnUnlessOutermost(st, kSub);
            }
            return;
        case u't':
            if (word == u"\\tab"sv) {
                st.strLine.PutBack(u"\t"sv);
            }
            return;
        case u'u':
            UnicodeControl(st, word);
            return;
        default:
            return;
    }
}

// One fallback unit of a word, or its characters for a text run.
bool IsHighSurrogate(int32_t v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
bool IsLowSurrogate(int64_t v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

// Skips fallback characters from the front of the line; false when a brace ended the skipping.
bool SkipFallback(ConversionState& st) {
    LineCursor& line = st.strLine;
    while (st.lFallbackLeft > 0 && !line.Empty()) {
        const char16_t first = line.At(0);
        if (first == u'{' || first == u'}') {
            st.lFallbackLeft = 0;
            return false;
        }
        const std::u16string_view word = GetNextWord(line);
        if (word[0] == u'\\') {
            --st.lFallbackLeft;  // a control word, an escape or an escaped character
            continue;
        }
        // A text run: one unit per character; an entity written for "&", "<" or ">" is one.
        size_t i = 0;
        while (i < word.size() && st.lFallbackLeft > 0) {
            i += UnitLength(word.substr(i), st.bEscapeText);
            --st.lFallbackLeft;
        }
        if (i < word.size()) {
            const std::u16string rest(word.substr(i));
            line.PutBack(rest);
        }
    }
    return true;
}

}  // namespace

void WritePending(ConversionState& st, std::u16string_view openingTags, std::u16string_view text) {
    st.strHTML.append(st.strCloseTags);
    st.strHTML.append(st.strBreaks);
    st.strHTML.append(openingTags);
    st.strHTML.append(text);
    st.strCloseTags.clear();
    st.strBreaks.clear();
    st.strBeforeText.clear();
}

void ContinueUnicodeFallback(ConversionState& st) {
    for (;;) {
        const bool uninterrupted = SkipFallback(st);
        if (!st.bUnicodePending) {
            return;
        }
        if (st.lFallbackLeft > 0) {
            // The line ended first: the reply is written here, the skipping goes on next line.
            break;
        }
        // A high surrogate directly followed by a "\u" word for a low one: one character.
        if (uninterrupted && IsHighSurrogate(st.lUnicodeValue) && st.strUnicodeExtra.empty()) {
            if (st.strLine.Empty()) {
                return;  // the low half may start the next line; a line end is no text
            }
            if (st.strLine.At(0) == u'\\') {
                LineCursor saved = st.strLine;
                const std::u16string_view word = TrimSpaces(GetNextWord(st.strLine));
                const auto low = ParseUnicodeWord(word);
                if (low && IsLowSurrogate(low->value)) {
                    const int32_t high = st.lUnicodeValue;
                    BeginUnicode(st, *low);
                    st.lUnicodeValue = 0x10000 + ((high - 0xD800) << 10) +
                                       static_cast<int32_t>(low->value - 0xDC00);
                    continue;
                }
                st.strLine = std::move(saved);
            }
        }
        break;
    }
    PutBackUnicodeReply(st);
}

void PutBackUnicodeReply(ConversionState& st) {
    // No character: 0, or half of a surrogate pair on its own.
    const int32_t value = st.lUnicodeValue;
    const bool character = value != 0 && !(value >= 0xD800 && value <= 0xDFFF);
    std::u16string reply;
    AppendReference(reply, character ? value : 0xFFFD);
    reply.append(st.strUnicodeExtra);
    st.strUnicodeExtra.clear();
    st.bUnicodePending = false;
    st.strLine.PutBack(reply);
}

void ProcessWord(ConversionState& st, std::u16string_view word) {
    if (st.SkipCount > 0) {
        --st.SkipCount;
        return;
    }
    if (word.empty()) {
        return;
    }
    if (IsControlWord(word)) {
        ControlWord(st, word);
    } else {
        WriteText(st, word);
    }
}

}  // namespace plenq::converter
