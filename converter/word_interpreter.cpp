#include "converter/word_interpreter.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "common/text_encoding.h"
#include "converter/char_entities.h"
#include "converter/code_lists.h"
#include "converter/escape_code_pages.h"
#include "converter/text_operations.h"
#include "converter/tokenizer.h"

namespace plenq::converter {

namespace {

// ---- the keyword table ----

// A control word's letters, and what it does with nothing after them, with exactly "0" after
// them, and with any other text after them (a parameter, checked by the operation). Full
// words come before the parameter forms ("\\cf0" is not "\\cf" with 0).
struct Keyword {
    std::string_view letters;
    Op plain;
    Op zero;
    Op parameter;
    std::string_view reply = {};  // of kCharacter
};

constexpr Op kNo = Op::kIgnore;

// Sorted by letters.
constexpr Keyword kKeywords[] = {
    {"b", Op::kBoldOn, Op::kBoldOff, kNo},
    {"bullet", Op::kBullet, kNo, kNo},
    {"cell", Op::kTab, kNo, kNo},
    {"cf", kNo, Op::kColorOff, Op::kColor},
    {"emdash", Op::kCharacter, kNo, kNo, "&mdash;"},
    {"emspace", Op::kCharacter, kNo, kNo, "&emsp;"},
    {"endash", Op::kCharacter, kNo, kNo, "&ndash;"},
    {"enspace", Op::kCharacter, kNo, kNo, "&ensp;"},
    {"f", kNo, Op::kFontFace, Op::kFontFace},
    {"fs", kNo, Op::kFontSize, Op::kFontSize},
    {"i", Op::kItalicOn, Op::kItalicOff, kNo},
    {"ldblquote", Op::kCharacter, kNo, kNo, "&ldquo;"},
    {"line", Op::kLineBreak, kNo, kNo},
    {"lquote", Op::kCharacter, kNo, kNo, "&lsquo;"},
    {"nestcell", Op::kTab, kNo, kNo},
    {"nestrow", Op::kLineBreak, kNo, kNo},
    {"nosupersub", Op::kNoSuperSub, kNo, kNo},
    {"par", Op::kParagraph, kNo, kNo},
    {"pard", Op::kParagraphReset, kNo, kNo},
    {"pict", Op::kPicture, kNo, kNo},
    {"plain", Op::kPlain, kNo, kNo},
    {"pnlvlblt", Op::kListLevelBullet, kNo, kNo},
    {"pntext", Op::kListText, kNo, kNo},
    {"pntxta", Op::kListNumberText, kNo, kNo},
    {"pntxtb", Op::kListNumberText, kNo, kNo},
    {"qc", Op::kAlignCenter, kNo, kNo},
    {"qmspace", Op::kCharacter, kNo, kNo, "&#8197;"},
    {"qr", Op::kAlignRight, kNo, kNo},
    {"rdblquote", Op::kCharacter, kNo, kNo, "&rdquo;"},
    {"row", Op::kLineBreak, kNo, kNo},
    {"rquote", Op::kCharacter, kNo, kNo, "&rsquo;"},
    {"strike", Op::kStrikeOn, Op::kStrikeOff, kNo},
    {"sub", Op::kSubOn, kNo, kNo},
    {"super", Op::kSuperOn, kNo, kNo},
    {"tab", Op::kTab, kNo, kNo},
    {"u", kNo, Op::kUnicode, Op::kUnicode},
    {"uc", kNo, Op::kUnicodeSkip, Op::kUnicodeSkip},
    {"ul", Op::kUnderlineOn, kNo, kNo},
    {"ulnone", Op::kUnderlineOff, kNo, kNo},
    {"zwj", Op::kCharacter, kNo, kNo, "&zwj;"},
    {"zwnj", Op::kCharacter, kNo, kNo, "&zwnj;"},
};

constexpr bool Sorted() {
    for (size_t k = 0; k + 1 < std::size(kKeywords); ++k) {
        if (!(kKeywords[k].letters < kKeywords[k + 1].letters)) {
            return false;
        }
    }
    return true;
}
static_assert(Sorted(), "keywords must stay sorted");

constexpr size_t kLongestLetters = 10;  // "nosupersub"

// The keywords by a hash of their letters (how many, the first two and the last), one keyword
// to a slot.
constexpr size_t kSlotCount = 128;
constexpr size_t SlotOf(size_t letters, uint32_t first, uint32_t second, uint32_t last) {
    return (letters + 6 * first + 9 * second + 9 * last) & (kSlotCount - 1);
}

struct KeywordSlots {
    uint8_t keyword[kSlotCount] = {};  // 1 + the index in kKeywords, 0 for none
    bool distinct = true;
    constexpr KeywordSlots() {
        for (size_t k = 0; k < std::size(kKeywords); ++k) {
            const std::string_view w = kKeywords[k].letters;
            const size_t slot = SlotOf(w.size(), static_cast<unsigned char>(w[0]),
                                       w.size() > 1 ? static_cast<unsigned char>(w[1]) : 0u,
                                       static_cast<unsigned char>(w.back()));
            distinct = distinct && keyword[slot] == 0;
            keyword[slot] = static_cast<uint8_t>(k + 1);
        }
    }
};
constexpr KeywordSlots kKeywordSlots;
static_assert(kKeywordSlots.distinct, "two keywords share a slot: change SlotOf");

// ASCII letters.
struct Letters {
    bool is[128] = {};
    constexpr Letters() {
        for (int c = 'a'; c <= 'z'; ++c) {
            is[c] = is[c - 'a' + 'A'] = true;
        }
    }
};
constexpr Letters kLetters;

bool IsLetter(uint32_t c) {
    return c < 128 && kLetters.is[c];
}

}  // namespace

template <class Unit>
Op LookUpControlWord(View<Unit> word, View<Unit>* parameter, std::string_view* reply) {
    return LookUpControlWord(word, 0, parameter, reply);
}

template <class Unit>
Op LookUpControlWord(View<Unit> word, size_t letters, View<Unit>* parameter,
                     std::string_view* reply) {
    // word[0] is the backslash; the letters follow, then the rest of the word.
    const size_t n = word.size();
    if (letters == 0) {
        while (1 + letters < n && IsLetter(Code(word[1 + letters]))) {
            ++letters;
        }
    }
    const size_t end = 1 + letters;
    if (letters == 0 || letters > kLongestLetters) {
        return Op::kIgnore;
    }
    const size_t slot =
        SlotOf(letters, Code(word[1]), letters > 1 ? Code(word[2]) : 0u, Code(word[end - 1]));
    const uint8_t k = kKeywordSlots.keyword[slot];
    if (k == 0) {
        return Op::kIgnore;
    }
    const Keyword& keyword = kKeywords[k - 1];
    if (keyword.letters.size() != letters) {
        return Op::kIgnore;
    }
    for (size_t i = 0; i < letters; ++i) {
        if (Code(word[1 + i]) != static_cast<unsigned char>(keyword.letters[i])) {
            return Op::kIgnore;
        }
    }
    if (end == n) {
        if (reply != nullptr) {
            *reply = keyword.reply;
        }
        return keyword.plain;
    }
    if (end + 1 == n && Code(word[end]) == '0' && keyword.zero != keyword.parameter) {
        return keyword.zero;
    }
    *parameter = word.substr(end);
    return keyword.parameter;
}

namespace {

template <class Unit>
bool IsEscapedCharacter(View<Unit> word) {
    return word.size() >= 2 && Code(word[0]) == '\\' &&
           (Code(word[1]) == '\\' || Code(word[1]) == '{' || Code(word[1]) == '}');
}

template <class Unit>
bool IsControlWord(View<Unit> word) {
    const uint32_t c = Code(word[0]);
    return (c == '\\' || c == '{' || c == '}') && !IsEscapedCharacter(word);
}

// Puts a reply in front of the line: ASCII is markup written as it is, other characters are
// document characters.
template <class Unit>
void PutBackMixedReply(LineCursor<Unit>& line, View<Unit> reply) {
    bool ascii = true;
    for (Unit u : reply) {
        ascii = ascii && Code(u) < 0x80;
    }
    if (ascii) {
        line.PutBack(reply, true);
        return;
    }
    std::string flags(reply.size(), 0);
    for (size_t i = 0; i < reply.size(); ++i) {
        flags[i] = Code(reply[i]) < 0x80 ? 1 : 0;
    }
    line.PutBack(Word<Unit>{reply, flags.data()});
}

// ---- text ----

template <class Unit>
void WriteWord(HtmlOutput<Unit>& out, const Word<Unit>& word, bool escape) {
    if (word.markup == nullptr) {
        AppendSource(out, word.text, escape, false);
        return;
    }
    size_t i = 0;
    while (i < word.size()) {
        const char flag = word.markup[i];
        size_t j = i + 1;
        while (j < word.size() && word.markup[j] == flag) {
            ++j;
        }
        if (flag != 0) {
            out.Append(word.text.substr(i, j - i));
        } else {
            AppendSource(out, word.text.substr(i, j - i), escape, false);
        }
        i = j;
    }
}

// Whether the reconciliation before a text run would change nothing and write nothing: no
// code killed, queued or waiting to be opened, and the open font (whose codes are all open
// already) is the current one.
template <class Unit>
bool NothingToReconcile(const ConversionState<Unit>& st) {
    const CodeList& codes = st.Codes;
    return st.NextCodes.Empty() && !codes.HasAny(CodeStatus::kKilled, CodeStatus::kEmpty) &&
           !codes.HasAny(CodeStatus::kPending, CodeStatus::kPendingStructural) &&
           codes.AllHave(CodeTag::kFont, CodeStatus::kOpen) &&
           GetOpenFontTag(st) == st.strFontString;
}

template <class Unit>
void WriteBreaks(ConversionState<Unit>& st) {
    if (st.lPendingBreaks == 0) {
        return;
    }
    const std::string_view lineBreak =
        st.settings->bCR ? std::string_view("<br>\r\n") : std::string_view("<br>");
    for (int32_t i = 0; i < st.lPendingBreaks; ++i) {
        st.strHTML.AppendAscii(lineBreak);
    }
    st.lPendingBreaks = 0;
}

// Writes a text run that is not blank: first what is due before it (the closing tags, the
// breaks, the opening tags), then the run itself through write(output).
template <class Unit, class Write>
void WriteTextRun(ConversionState<Unit>& st, Write&& write) {
    if (NothingToReconcile(st)) {
        // Nothing to close, merge or open: only the breaks and the text are written.
        WriteBreaks(st);
        write(st.strHTML);
        st.bParPending = false;
        st.bLineStart = false;
        return;
    }
    CloseKilledCodes(st, st.settings->bCR, st.strHTML);
    MergeNextCodes(st);
    WriteBreaks(st);
    if (st.bParPending) {
        OpenPendingCodes(st, st.Tags, st.strHTML);
        st.bParPending = false;
    } else {
        OpenPendingCodesInside(st, CodeTag::kAlignTable, st.Tags, st.strHTML);
    }
    CompactCodes(st);
    write(st.strHTML);
    st.bLineStart = false;
}

template <class Unit>
void WriteText(ConversionState<Unit>& st, Word<Unit> word) {
    if (word.size() == 2 && IsEscapedCharacter(word.text)) {
        word.text = word.text.substr(1);
        if (word.markup != nullptr) {
            ++word.markup;
        }
    }
    bool blank = true;
    for (Unit u : word.text) {
        if (u != static_cast<Unit>(' ')) {
            blank = false;
            break;
        }
    }
    if (blank) {
        if (st.bLineStart) {
            for (size_t i = 0; i < word.size(); ++i) {
                st.strHTML.AppendAscii("&nbsp;");
            }
        } else {
            st.strHTML.Append(word.text);
        }
        return;
    }
    const bool escape = st.settings->bEscapeText;
    WriteTextRun(st, [&](HtmlOutput<Unit>& out) { WriteWord(out, word, escape); });
}

// Whether text put in front of the line joins the text run that follows it whatever that is:
// it has no unit that ends a word or makes it blank.
template <class Unit>
bool JoinsTextRun(View<Unit> text) {
    for (Unit u : text) {
        if (EndsWord(u, 3)) {
            return false;
        }
    }
    return true;
}

// How much of the rest of the line a text run put in front of it takes along: up to the first
// "\\", "{" or "}" (the last unit of the line is never taken for one), and without a brace
// that ends the line.
template <class Unit>
size_t TakenAlong(View<Unit> rest) {
    const size_t n = rest.size();
    if (n <= 1) {
        return n == 1 && IsBrace(rest[0]) ? 0 : n;
    }
    const size_t end = FindTextRunEnd(rest.data(), 0, n - 1);
    if (end != n - 1) {
        return end;
    }
    return IsBrace(rest[n - 1]) ? n - 1 : n;
}

// A reply put in front of the line: `markup` written as it is, then `text` (document text).
// Where nothing else was put back and the two join the text run that follows, that run is
// written at once (the same run the next word would be), with the text of the line it takes
// along; returns true then.
// `markupJoins`: JoinsTextRun(markup), known beforehand.
template <class Unit>
bool PutBackReply(ConversionState<Unit>& st, View<Unit> markup, bool markupJoins, View<Unit> text) {
    LineCursor<Unit>& line = st.strLine;
    if (markup.size() + text.size() > 0 && line.Contiguous() && markupJoins && JoinsTextRun(text)) {
        const View<Unit> rest = line.Rest();
        const View<Unit> along = rest.substr(0, TakenAlong(rest));
        line.Drop(along.size());
        const bool escape = st.settings->bEscapeText;
        WriteTextRun(st, [&](HtmlOutput<Unit>& out) {
            out.Append(markup);
            AppendSource(out, text, escape, false);
            AppendSource(out, along, escape, false);
        });
        return true;
    }
    line.PutBack(text, false);
    line.PutBack(markup, true);
    return false;
}

template <class Unit>
bool PutBackReply(ConversionState<Unit>& st, View<Unit> markup, View<Unit> text) {
    return PutBackReply(st, markup, JoinsTextRun(markup), text);
}

// ASCII text (a reply) in the code unit of the converter.
template <class Unit>
class AsciiText {
  public:
    explicit AsciiText(std::string_view ascii) {
        if constexpr (std::is_same_v<Unit, char>) {
            view_ = ascii;
        } else {
            const size_t n = std::min(ascii.size(), sizeof buffer_ / sizeof buffer_[0]);
            for (size_t i = 0; i < n; ++i) {
                buffer_[i] = static_cast<Unit>(static_cast<unsigned char>(ascii[i]));
            }
            view_ = View<Unit>(buffer_, n);
        }
    }
    AsciiText(const AsciiText&) = delete;
    AsciiText& operator=(const AsciiText&) = delete;
    View<Unit> view() const { return view_; }

  private:
    Unit buffer_[16];
    View<Unit> view_;
};

// "&#N;" for a character number.
template <class Unit>
class CharacterReference {
  public:
    explicit CharacterReference(int32_t value) {
        char digits[12];
        size_t n = 0;
        uint32_t v = static_cast<uint32_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        size_t k = 0;
        text_[k++] = static_cast<Unit>('&');
        text_[k++] = static_cast<Unit>('#');
        while (n > 0) {
            text_[k++] = static_cast<Unit>(digits[--n]);
        }
        text_[k++] = static_cast<Unit>(';');
        size_ = k;
    }
    View<Unit> view() const { return View<Unit>(text_, size_); }

  private:
    Unit text_[16];
    size_t size_;
};

// ---- character formatting ----

struct Format {
    CodeTag tag;
    TagId open;
};

struct Formats {
    static constexpr Format kBold{CodeTag::kBold, FixedTagIds::kBold};
    static constexpr Format kItalic{CodeTag::kItalic, FixedTagIds::kItalic};
    static constexpr Format kUnderline{CodeTag::kUnderline, FixedTagIds::kUnderline};
    static constexpr Format kStrike{CodeTag::kStrike, FixedTagIds::kStrike};
    static constexpr Format kSuper{CodeTag::kSuper, FixedTagIds::kSuper};
    static constexpr Format kSub{CodeTag::kSub, FixedTagIds::kSub};
};

// "\b", "\i", "\ul": queued unless the format is open and active.
void SwitchOn(CodeLists& st, const Format& f) {
    if (!IsActiveCode(st, f.tag)) {
        PushNextCode(st, f.tag, f.open);
    }
}

// "\strike", "\super", "\sub": only the outermost open code is looked at.
void SwitchOnUnlessOutermost(CodeLists& st, const Format& f) {
    const CodeEntry outermost = st.Codes.At(st.Codes.Count());
    if (st.Codes.Count() > 0 && outermost.Tag == f.tag && outermost.BegTag != FixedTagIds::kNone) {
        return;
    }
    PushNextCode(st, f.tag, f.open);
}

void SwitchOff(CodeLists& st, CodeTag tag, bool activeOnly) {
    if (activeOnly ? IsActiveCode(st, tag) : IsOpenCode(st, tag)) {
        RequeueCodesInside(st, tag);
        KillCodesOf(st, tag);
    }
    if (IsNextCode(st, tag)) {
        RemoveNextCode(st, tag);
    }
}

template <class Unit>
void RebuildFontString(ConversionState<Unit>& st) {
    const DocumentSettings<Unit>& settings = *st.settings;
    // The size is left out when it is the default one.
    const int32_t size = st.lFontSize != settings.iDefaultSize ? st.lFontSize : 0;
    const uint64_t key = FontTagCache::Key(st.lColor, size, st.lFace);
    if (const TagId* tag = st.FontTags.Find(key)) {
        st.strFontString = *tag;
        return;
    }
    Text<Unit> color;
    if (st.lColor != 0) {
        color.push_back(static_cast<Unit>('#'));
        color.append(settings.ColorTable[static_cast<size_t>(st.lColor)]);
    }
    Text<Unit> sizeText;
    if (size != 0) {
        AppendDecimal(sizeText, size);
    }
    const View<Unit> face = st.lFace >= 0
                                ? View<Unit>(settings.FontTable[static_cast<size_t>(st.lFace)])
                                : View<Unit>();
    const TagId tag =
        st.Tags.Intern(BuildFontTag(settings, View<Unit>(color), View<Unit>(sizeText), face));
    st.FontTags.Add(key, tag);
    st.strFontString = tag;
}

template <class Unit>
void SetColor(ConversionState<Unit>& st, int32_t n) {
    const auto& colors = st.settings->ColorTable;
    if (n >= 1 && n < static_cast<int64_t>(colors.size())) {
        st.lColor = n;
    }
    if (st.lColor != 0 && colors[static_cast<size_t>(st.lColor)].empty()) {
        return;  // an empty entry: the colour is just "#"
    }
    RebuildFontString(st);
    if (IsNextCode(st, CodeTag::kFont)) {
        SetNextBegCode(st, CodeTag::kFont, st.strFontString);
        return;
    }
    PushNextCode(st, CodeTag::kFont, st.strFontString);
    if (IsOpenCode(st, CodeTag::kFont)) {
        RequeueCodesInside(st, CodeTag::kFont);
        KillCodesOf(st, CodeTag::kFont);
    }
}

template <class Unit>
void SetFontSize(ConversionState<Unit>& st, int32_t n) {
    // floor(n / 7) on the 1 to 8 scale.
    const int64_t q = n >= 0 ? n / 7 : -((-static_cast<int64_t>(n) + 6) / 7);
    st.lFontSize = static_cast<int32_t>(q > 8 ? 8 : (q < 1 ? 1 : q));
    RebuildFontString(st);
}

// The font whose code page the escapes are read in.
template <class Unit>
void SelectCodePageFont(ConversionState<Unit>& st, int32_t n) {
    st.bCodePageFont = true;
    st.lCodePageFont = n;
}

// "\fN" while faces are off: only the code page follows the font. A number beyond 32 bits names
// no font of the table (with faces on it is an overflow).
template <class Unit>
void SelectFontWithoutFace(ConversionState<Unit>& st, View<Unit> parameter) {
    bool overflow = false;
    if (const auto n = ParseNumericParameter(parameter, overflow)) {
        SelectCodePageFont(st, *n);
    } else if (overflow) {
        SelectCodePageFont(st, INT32_MAX);
    }
}

template <class Unit>
void SetFontFace(ConversionState<Unit>& st, int32_t n) {
    SelectCodePageFont(st, n);
    // A number beyond the table (tables with gaps are common) gives no face.
    const auto& fonts = st.settings->FontTable;
    st.lFace = (n >= 0 && n < static_cast<int64_t>(fonts.size())) ? n : -1;
    RebuildFontString(st);
}

// ---- paragraphs, alignment, lists ----

void EndListItem(CodeLists& st) {
    KillCodesOf(st, CodeTag::kListItem);
    RemoveNextCode(st, CodeTag::kListItem);
}

template <class Unit>
void Paragraph(ConversionState<Unit>& st) {
    if (IsOpenCode(st, CodeTag::kListItem)) {
        EndListItem(st);
    } else {
        ++st.lPendingBreaks;
    }
    st.bLineStart = true;
    st.bParPending = true;
}

template <class Unit>
void ParagraphReset(ConversionState<Unit>& st) {
    KillStructuralCodes(st);
    if (!st.settings->bListTable && IsOpenCode(st, CodeTag::kListItem)) {
        EndListItem(st);
    }
    st.bParPending = true;
}

void Align(CodeLists& st, TagId table) {
    st.strAlignTag = table;
    if (IsNextCode(st, CodeTag::kAlignTable)) {
        SetNextBegCode(st, CodeTag::kAlignTable, st.strAlignTag);
        return;
    }
    const bool open = IsOpenCode(st, CodeTag::kAlignTable);
    PushNextCode(st, CodeTag::kAlignTable, st.strAlignTag);
    if (open) {
        RequeueCodesInside(st, CodeTag::kAlignTable);
    }
}

void ListText(CodeLists& st) {
    if (IsNextCode(st, CodeTag::kListItem)) {
        return;
    }
    PushNextCode(st, CodeTag::kListItem, FixedTagIds::kListItem);
    RequeueAllCodes(st);
    KillAllCodes(st);
}

template <class Unit>
void CloseGroup(ConversionState<Unit>& st) {
    KillAllExceptOpenStructural(st);
    ClearNextCodesBefore(st, CodeTag::kListItem);
    ResetFontState(st);
}

// ---- escapes ----

// "\~", "\_" and "\-": the tokenizer delivers the text after the symbol in the same word, so
// the reply is followed by that text.
template <class Unit>
void SymbolWord(ConversionState<Unit>& st, std::string_view reply, View<Unit> word) {
    PutBackReply(st, AsciiText<Unit>(reply).view(), word.substr(2));
}

// The code page of the current font, of a font outside the table the document's, and with no
// font selected the default one.
template <class Unit>
const EscapeCodePage& CurrentCodePage(const ConversionState<Unit>& st) {
    const DocumentSettings<Unit>& settings = *st.settings;
    if (!st.bCodePageFont) {
        return settings.DefaultCodePage;
    }
    return FontCodePageOf(settings, st.lCodePageFont);
}

// The line as characters for FindTrailByte: bytes read as Windows-1252, as a host reads them.
template <class Unit>
struct LineCharacters {
    const LineCursor<Unit>& line;
    size_t Length() const { return line.Length(); }
    char16_t At(size_t i) const {
        if constexpr (std::is_same_v<Unit, char>) {
            return Windows1252Char(static_cast<uint8_t>(line.At(i)));
        } else {
            return line.At(i);
        }
    }
};

// An escape in a code page other than Windows-1252: the character as a decimal reference. A
// lead byte takes the trail byte that follows it in the line; a byte or pair without a
// character (or one without its trail) gives U+FFFD.
template <class Unit>
void CodePageEscape(ConversionState<Unit>& st, const EscapeCodePage& page, View<Unit> code) {
    const int hi = code.size() == 2 ? HexDigitValue(code[0]) : -1;
    const int lo = code.size() == 2 ? HexDigitValue(code[1]) : -1;
    if (hi < 0 || lo < 0) {
        return;  // like an escape without a reply
    }
    const uint8_t byte = static_cast<uint8_t>(hi * 16 + lo);
    char16_t c;
    if (page.IsLeadByte(byte)) {
        const std::optional<TrailByte> trail = FindTrailByte(LineCharacters<Unit>{st.strLine}, 0);
        if (trail) {
            st.strLine.Drop(trail->length);
            c = page.Decode(byte, trail->byte);
        } else {
            c = 0xFFFD;
        }
    } else {
        c = page.Decode(byte);
    }
    PutBackReply(st, CharacterReference<Unit>(c != 0 ? c : 0xFFFD).view(), View<Unit>());
}

// An escape of a printable ASCII character in a Windows-1252 document: the character, as the
// document's text; a backslash or brace as a reference, so that it is not read as RTF again.
template <class Unit>
void AsciiEscape(ConversionState<Unit>& st, View<Unit> code) {
    const int hi = code.size() == 2 ? HexDigitValue(code[0]) : -1;
    const int lo = code.size() == 2 ? HexDigitValue(code[1]) : -1;
    const int c = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    if (c < 0x20 || c > 0x7E) {
        return;  // no character, or a control character: no trace
    }
    if (c == '\\' || c == '{' || c == '}') {
        PutBackReply(st, CharacterReference<Unit>(c).view(), View<Unit>());
        return;
    }
    const Unit text = static_cast<Unit>(c);
    PutBackReply(st, View<Unit>(), View<Unit>(&text, 1));
}

template <class Unit>
void HexEscape(ConversionState<Unit>& st, View<Unit> word) {
    if (const EscapeCodePage& page = CurrentCodePage(st); !page.IsWindows1252()) {
        CodePageEscape(st, page, word.substr(2));
        return;
    }
    const CharReply<Unit> reply = GetCharReply(word.substr(2));
    switch (reply.form) {
        case ReplyForm::kNone:
            AsciiEscape(st, word.substr(2));
            return;
        case ReplyForm::kRtf: {
            Text<Unit> rtf(reply.text.substr(kRtfReplyPrefix.size()));
            rtf.push_back(static_cast<Unit>(' '));
            st.strLine.PutBack(View<Unit>(rtf), true);
            return;
        }
        case ReplyForm::kMarkup:
            PutBackReply(st, reply.text, reply.joinsTextRun, View<Unit>());
            return;
        case ReplyForm::kMixed:
            PutBackMixedReply(st.strLine, reply.text);
            return;
    }
}

// "\uN" with an optionally signed decimal N: the number and the text after its digits.
template <class Unit>
struct UnicodeWord {
    int64_t value;  // N, or N + 65536 when N is negative
    View<Unit> rest;
};

// `text` is what follows "\u".
template <class Unit>
std::optional<UnicodeWord<Unit>> ParseUnicodeParameter(View<Unit> text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (Code(text[i]) == '+' || Code(text[i]) == '-')) {
        negative = Code(text[i]) == '-';
        ++i;
    }
    const size_t digits = i;
    int64_t n = 0;
    while (i < text.size() && IsDigit(text[i])) {
        if (n < 1000000000000LL) {  // beyond any character; keeps the arithmetic in range
            n = n * 10 + (Code(text[i]) - '0');
        }
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    if (negative) {
        n = 65536 - n;
    }
    return UnicodeWord<Unit>{n, text.substr(i)};
}

template <class Unit>
void BeginUnicode(ConversionState<Unit>& st, const UnicodeWord<Unit>& u) {
    // Fallback characters left in the word itself come first.
    int32_t skip = st.lUnicodeSkip > 0 ? st.lUnicodeSkip : 0;
    const size_t fromWord = std::min<size_t>(static_cast<size_t>(skip), u.rest.size());
    skip -= static_cast<int32_t>(fromWord);
    // A number beyond any character gives the replacement character.
    st.lUnicodeValue =
        (u.value >= 0 && u.value <= 0x10FFFF) ? static_cast<int32_t>(u.value) : 0xFFFD;
    st.strUnicodeExtra.assign(u.rest.substr(fromWord));
    st.lFallbackLeft = skip;
    st.bUnicodePending = true;
}

// A control word (without the spaces that end its line), with what the keyword table says of
// it.
template <class Unit>
void ControlWord(ConversionState<Unit>& st, View<Unit> word, Op op, View<Unit> parameter,
                 std::string_view reply) {
    if (word.size() == 1) {
        return;  // a lone backslash
    }
    switch (Code(word[1])) {
        case '~':
            SymbolWord(st, "&nbsp;", word);
            return;
        case '_':
            SymbolWord(st, "&#8209;", word);
            return;
        case '-':
            SymbolWord(st, "", word);
            return;
        case '\r':
        case '\n':
            Paragraph(st);  // a backslash before a line end
            return;
        default:
            break;
    }
    using F = Formats;
    switch (op) {
        case Op::kIgnore:
        case Op::kPicture:
            return;
        case Op::kBoldOn:
            SwitchOn(st, F::kBold);
            return;
        case Op::kBoldOff:
            SwitchOff(st, CodeTag::kBold, false);
            return;
        case Op::kItalicOn:
            SwitchOn(st, F::kItalic);
            return;
        case Op::kItalicOff:
            SwitchOff(st, CodeTag::kItalic, false);
            return;
        case Op::kUnderlineOn:
            SwitchOn(st, F::kUnderline);
            return;
        case Op::kUnderlineOff:
            SwitchOff(st, CodeTag::kUnderline, false);
            return;
        case Op::kStrikeOn:
            SwitchOnUnlessOutermost(st, F::kStrike);
            return;
        case Op::kStrikeOff:
            SwitchOff(st, CodeTag::kStrike, false);
            return;
        case Op::kSuperOn:
            SwitchOnUnlessOutermost(st, F::kSuper);
            return;
        case Op::kSubOn:
            SwitchOnUnlessOutermost(st, F::kSub);
            return;
        case Op::kNoSuperSub:
            SwitchOff(st, CodeTag::kSub, true);
            SwitchOff(st, CodeTag::kSuper, true);
            return;
        case Op::kColorOff:
            st.lColor = 0;
            RebuildFontString(st);
            return;
        case Op::kColor:
            if (const auto n = ParseNumericParameter(parameter)) {
                SetColor(st, *n);
            }
            return;
        case Op::kFontSize:
            if (const auto n = ParseNumericParameter(parameter)) {
                SetFontSize(st, *n);
            }
            return;
        case Op::kFontFace:
            if (!st.settings->bUseFaces) {
                SelectFontWithoutFace(st, parameter);
            } else if (const auto n = ParseNumericParameter(parameter)) {
                SetFontFace(st, *n);
            }
            return;
        case Op::kPlain:
            KillAllExceptOpenStructural(st);
            ResetFontState(st);
            return;
        case Op::kParagraph:
            Paragraph(st);
            return;
        case Op::kParagraphReset:
            ParagraphReset(st);
            return;
        case Op::kAlignCenter:
            Align(st, FixedTagIds::kAlignCenter);
            return;
        case Op::kAlignRight:
            Align(st, FixedTagIds::kAlignRight);
            return;
        case Op::kBullet:
            PushNextCode(st, CodeTag::kListItem, FixedTagIds::kListItem);
            return;
        case Op::kListLevelBullet:
            if (!IsNextCode(st, CodeTag::kListItem)) {
                PushNextCode(st, CodeTag::kListItem, FixedTagIds::kListItem);
            }
            return;
        case Op::kListNumberText:
            st.SkipCount = 1;
            return;
        case Op::kListText:
            ListText(st);
            return;
        case Op::kTab:
            PutBackReply(st, AsciiText<Unit>("\t").view(), View<Unit>());
            return;
        case Op::kCharacter:
            PutBackReply(st, AsciiText<Unit>(reply).view(), View<Unit>());
            return;
        case Op::kLineBreak:
            PutBackReply(st, AsciiText<Unit>(st.settings->bCR ? "<br>\r\n" : "<br>").view(),
                         View<Unit>());
            return;
        case Op::kUnicodeSkip:
            if (const auto count = ParseNumericParameter(parameter)) {
                st.lUnicodeSkip = *count;
            }
            return;
        case Op::kUnicode:
            if (const auto u = ParseUnicodeParameter(parameter)) {
                BeginUnicode(st, *u);
            }
            return;
    }
}

bool IsHighSurrogate(int32_t v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
bool IsLowSurrogate(int64_t v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

// Skips fallback characters from the front of the line; false when a brace ended the skipping.
template <class Unit>
bool SkipFallback(ConversionState<Unit>& st) {
    LineCursor<Unit>& line = st.strLine;
    while (st.lFallbackLeft > 0 && !line.Empty()) {
        if (line.Contiguous() && !EndsWord(line.Rest()[0], 1)) {
            // The first character of a text run of the line's own text: the word would be
            // that run, of which one character is skipped and the rest given back.
            line.Drop(1);
            --st.lFallbackLeft;
            continue;
        }
        const uint32_t first = Code(line.At(0));
        if (first == '{' || first == '}') {
            st.lFallbackLeft = 0;
            return false;
        }
        const Word<Unit> word = GetNextWord(line);
        if (Code(word[0]) == '\\') {
            --st.lFallbackLeft;  // a control word, an escape or an escaped character
            continue;
        }
        // A text run: one character each.
        const size_t skip = std::min<size_t>(static_cast<size_t>(st.lFallbackLeft), word.size());
        st.lFallbackLeft -= static_cast<int32_t>(skip);
        if (skip < word.size() &&
            (word.markup != nullptr || !line.Unread(word.text, word.size() - skip))) {
            Word<Unit> rest{word.text.substr(skip),
                            word.markup == nullptr ? nullptr : word.markup + skip};
            const Text<Unit> copy(rest.text);
            const std::string flags =
                rest.markup == nullptr ? std::string() : std::string(rest.markup, rest.size());
            line.PutBack(Word<Unit>{copy, rest.markup == nullptr ? nullptr : flags.data()});
        }
    }
    return true;
}

}  // namespace

template <class Unit>
bool ContinueUnicodeFallback(ConversionState<Unit>& st) {
    for (;;) {
        const bool uninterrupted = SkipFallback(st);
        if (!st.bUnicodePending) {
            return false;
        }
        if (st.lFallbackLeft > 0) {
            // The line ended first: the reply is written here, the skipping goes on next line.
            break;
        }
        // A high surrogate directly followed by a "\u" word for a low one: one character.
        if (uninterrupted && IsHighSurrogate(st.lUnicodeValue) && st.strUnicodeExtra.empty()) {
            if (st.strLine.Empty()) {
                return false;  // the low half may start the next line; a line end is no text
            }
            if (Code(st.strLine.At(0)) != '\\') {
                break;
            }
            LineCursor<Unit> saved = st.strLine;
            const View<Unit> word = TrimSpaces(GetNextWord(st.strLine).text);
            View<Unit> parameter;
            if (word.size() >= 2 && LookUpControlWord(word, &parameter) == Op::kUnicode) {
                const auto low = ParseUnicodeParameter(parameter);
                if (low && IsLowSurrogate(low->value)) {
                    const int32_t high = st.lUnicodeValue;
                    BeginUnicode(st, *low);
                    st.lUnicodeValue = 0x10000 + ((high - 0xD800) << 10) +
                                       static_cast<int32_t>(low->value - 0xDC00);
                    continue;
                }
            }
            st.strLine = std::move(saved);
        }
        break;
    }
    return PutBackUnicodeReply(st);
}

template <class Unit>
bool PutBackUnicodeReply(ConversionState<Unit>& st) {
    // No character: 0, or half of a surrogate pair on its own.
    const int32_t value = st.lUnicodeValue;
    const bool character = value != 0 && !(value >= 0xD800 && value <= 0xDFFF);
    const CharacterReference<Unit> reply(character ? value : 0xFFFD);
    Text<Unit> extra;
    extra.swap(st.strUnicodeExtra);
    st.bUnicodePending = false;
    const bool written = PutBackReply(st, reply.view(), View<Unit>(extra));
    extra.clear();
    extra.swap(st.strUnicodeExtra);  // keeps its buffer
    return written;
}

template <class Unit>
void ProcessWord(ConversionState<Unit>& st, const Word<Unit>& word) {
    if (st.SkipDepth > 0) {
        if (word.kind == WordKind::kBrace) {
            st.SkipDepth += Code(word.text[0]) == '{' ? 1 : -1;
        }
        return;
    }
    View<Unit> text = word.text;
    const bool groupStart = st.bGroupStart;
    st.bGroupStart = word.kind == WordKind::kBrace && Code(text[0]) == '{';
    if (word.kind == WordKind::kControl) {
        // The group of "\\pict" and of "\\*" right after its "{" is skipped, and so is the rest
        // of the "\\pntext" group after the word does its work, where the word stands as it is
        // (not at the end of a line with spaces behind it). A "\\*" elsewhere marks nothing.
        while (text.size() > 1 && text.back() == static_cast<Unit>(' ')) {
            text.remove_suffix(1);
        }
        const bool exact = text.size() == word.size();
        if (exact && text.size() == 2 && Code(text[1]) == '*' && groupStart) {
            st.SkipDepth = 1;
            return;
        }
        View<Unit> parameter;
        std::string_view reply;
        const Op op = text.size() >= 2 ? LookUpControlWord(text, word.letters, &parameter, &reply)
                                       : Op::kIgnore;
        if (exact && op == Op::kPicture) {
            st.SkipDepth = 1;
            return;
        }
        if (exact && op == Op::kListText) {
            st.SkipDepth = 1;
        }
        if (st.SkipCount > 0) {
            --st.SkipCount;
            return;
        }
        ControlWord(st, text, op, parameter, reply);
        return;
    }
    if (st.SkipCount > 0) {
        --st.SkipCount;
        return;
    }
    switch (word.kind) {
        case WordKind::kText:
        case WordKind::kEscapedCharacter:
            WriteText(st, word);
            return;
        case WordKind::kBrace:
            if (Code(text[0]) == '}') {
                CloseGroup(st);
            }
            return;
        case WordKind::kEscape:
            while (text.back() == static_cast<Unit>(' ')) {
                text.remove_suffix(1);
            }
            HexEscape(st, text);
            return;
        case WordKind::kControl:
            return;
    }
}

#define PLENQ_INTERPRETER(Unit)                                                        \
    template Op LookUpControlWord(View<Unit>, View<Unit>*, std::string_view*);         \
    template Op LookUpControlWord(View<Unit>, size_t, View<Unit>*, std::string_view*); \
    template bool PutBackUnicodeReply(ConversionState<Unit>&);                         \
    template void ProcessWord(ConversionState<Unit>&, const Word<Unit>&);              \
    template bool ContinueUnicodeFallback(ConversionState<Unit>&);

PLENQ_INTERPRETER(char)
PLENQ_INTERPRETER(char16_t)

}  // namespace plenq::converter
