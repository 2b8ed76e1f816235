// A single pass over the RTF bytes with a stack of group states. Every step consumes input,
// and nothing is ever re-read, so the time is linear in the input.
#include "plaintext/rtf_reader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "common/text_encoding.h"
#include "common/code_pages.h"

namespace plenq::detail {
namespace {

// Hard caps against hostile input: deeper groups share the state of the deepest kept one,
// longer names can match no keyword, and longer numbers saturate.
constexpr size_t kMaxGroupDepth = 4096;
constexpr size_t kMaxWordLength = 32;
constexpr size_t kMaxDigits = 10;
constexpr int kMaxTableLevel = 64;

enum class Kind : uint8_t {
    kText,               // inserts `text`
    kParagraph,          // a paragraph mark
    kSkip,               // a destination whose content is not text
    kFontTable,          // the font table: read for the character sets
    kFont,               // \fN
    kFontCharset,        // \fcharsetN
    kFontCodePage,       // \cpgN
    kDefaultFont,        // \deffN
    kAnsiCodePage,       // \ansicpgN
    kDocumentPage,       // \ansi, \mac, \pc, \pca: `value` is the code page
    kUnicode,            // \uN
    kUnicodeSkip,        // \ucN
    kBinary,             // \binN
    kIgnorableMark,      // \*
    kLineBreak,          // \line
    kPicture,            // \pict
    kMetafile,           // \wmetafile, \emfblip
    kObject,             // \object
    kInTable,            // \intbl: the paragraph belongs to a table row
    kTableLevel,         // \itapN
    kParagraphDefaults,  // \pard
    kCell,               // \cell, \nestcell
    kRow,                // \row, \nestrow
    kRowDefaults,        // \trowd
    kCellBoundary,       // \cellx
    kFieldResult,        // \fldrslt, \result
};

struct Keyword {
    std::string_view name;
    Kind kind;
    char16_t text = 0;
    int value = 0;
};

// Sorted by name for the binary search.
constexpr Keyword kKeywords[] = {
    {"annotation", Kind::kSkip},
    {"ansi", Kind::kDocumentPage, 0, 1252},
    {"ansicpg", Kind::kAnsiCodePage},
    {"atnauthor", Kind::kSkip},
    {"atndate", Kind::kSkip},
    {"atnicn", Kind::kSkip},
    {"atnid", Kind::kSkip},
    {"atnparent", Kind::kSkip},
    {"atnref", Kind::kSkip},
    {"atntime", Kind::kSkip},
    {"author", Kind::kSkip},
    {"bin", Kind::kBinary},
    {"bkmkend", Kind::kSkip},
    {"bkmkstart", Kind::kSkip},
    {"bullet", Kind::kText, u'\u2022'},
    {"buptim", Kind::kSkip},
    {"cell", Kind::kCell},
    {"cellx", Kind::kCellBoundary},
    {"colortbl", Kind::kSkip},
    {"comment", Kind::kSkip},
    {"cpg", Kind::kFontCodePage},
    {"creatim", Kind::kSkip},
    {"deff", Kind::kDefaultFont},
    {"doccomm", Kind::kSkip},
    {"emdash", Kind::kText, u'\u2014'},
    {"emfblip", Kind::kMetafile},
    {"emspace", Kind::kText, u' '},
    {"endash", Kind::kText, u'\u2013'},
    {"enspace", Kind::kText, u' '},
    {"f", Kind::kFont},
    {"fcharset", Kind::kFontCharset},
    {"field", Kind::kText},
    {"fldinst", Kind::kSkip},
    {"fldrslt", Kind::kFieldResult},
    {"fonttbl", Kind::kFontTable},
    {"footer", Kind::kSkip},
    {"footerf", Kind::kSkip},
    {"footerl", Kind::kSkip},
    {"footerr", Kind::kSkip},
    {"footnote", Kind::kSkip},
    {"ftncn", Kind::kSkip},
    {"ftnsep", Kind::kSkip},
    {"ftnsepc", Kind::kSkip},
    {"generator", Kind::kSkip},
    {"header", Kind::kSkip},
    {"headerf", Kind::kSkip},
    {"headerl", Kind::kSkip},
    {"headerr", Kind::kSkip},
    {"info", Kind::kSkip},
    {"intbl", Kind::kInTable},
    {"itap", Kind::kTableLevel},
    {"keywords", Kind::kSkip},
    {"ldblquote", Kind::kText, u'\u201C'},
    {"line", Kind::kLineBreak},
    {"listoverridetable", Kind::kSkip},
    {"listtable", Kind::kSkip},
    {"lquote", Kind::kText, u'\u2018'},
    {"ltrmark", Kind::kText, u'\u200E'},
    {"mac", Kind::kDocumentPage, 0, 1252},  // the control reads these bytes as 1252 too
    {"nestcell", Kind::kCell},
    {"nestrow", Kind::kRow},
    {"nesttableprops", Kind::kText},
    {"nonesttables", Kind::kSkip},
    {"nonshppict", Kind::kSkip},
    {"objdata", Kind::kSkip},
    {"object", Kind::kObject},
    {"operator", Kind::kSkip},
    {"page", Kind::kParagraph},
    {"par", Kind::kParagraph},
    {"pard", Kind::kParagraphDefaults},
    {"pc", Kind::kDocumentPage, 0, 437},
    {"pca", Kind::kDocumentPage, 0, 850},
    {"pict", Kind::kPicture},
    {"pntext", Kind::kSkip},
    {"pntxta", Kind::kSkip},
    {"pntxtb", Kind::kSkip},
    {"printim", Kind::kSkip},
    {"rdblquote", Kind::kText, u'\u201D'},
    {"result", Kind::kFieldResult},
    {"revtbl", Kind::kSkip},
    {"revtim", Kind::kSkip},
    {"row", Kind::kRow},
    {"rquote", Kind::kText, u'\u2019'},
    {"rtlmark", Kind::kText, u'\u200F'},
    {"sect", Kind::kParagraph},
    {"shppict", Kind::kText},
    {"stylesheet", Kind::kSkip},
    {"subject", Kind::kSkip},
    {"tab", Kind::kText, u'\t'},
    {"tc", Kind::kSkip},
    {"title", Kind::kSkip},
    {"trowd", Kind::kRowDefaults},
    {"txe", Kind::kSkip},
    {"u", Kind::kUnicode},
    {"uc", Kind::kUnicodeSkip},
    {"wmetafile", Kind::kMetafile},
    {"xe", Kind::kSkip},
    {"zwj", Kind::kText, u'\u200D'},
    {"zwnj", Kind::kText, u'\u200C'},
};

static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords),
                             [](const Keyword& a, const Keyword& b) { return a.name < b.name; }),
              "keywords must stay sorted for the binary search");

const Keyword* FindKeyword(std::string_view name) {
    const auto* end = std::end(kKeywords);
    const auto* it =
        std::lower_bound(std::begin(kKeywords), end, name,
                         [](const Keyword& k, std::string_view n) { return k.name < n; });
    return it != end && it->name == name ? it : nullptr;
}

// kObject: an object's own words are skipped, but its \result shows.
enum class Destination : uint8_t { kText, kSkip, kFontTable, kObject };

struct GroupState {
    Destination destination = Destination::kText;
    int unicode_skip = 1;
    int font = -1;  // -1: the default font
    // Set on the group that holds a \pict: 1 any picture, 2 a metafile (Wine shows only those).
    uint8_t picture = 0;
    bool in_picture = false;  // inside a \pict group, at any depth
    // Nesting level of the paragraph's table (\intbl, \itapN), 0 outside tables; paragraph
    // properties are saved with the group too.
    int table_level = 0;
};

class Reader {
  public:
    Reader(std::string_view rtf, ControlModel model) : in_(rtf), model_(model) {}

    std::u16string Run();

  private:
    void OpenGroup();
    bool CloseGroup();  // false once the outermost group has closed
    void ReadControl();
    void ApplyWord(std::string_view name, bool has_value, int value);
    void ApplySymbol(char c);
    void TextByte(uint8_t b);
    void Emit(char16_t c);
    void Paragraph();
    void FlushLead();
    void Utf8Byte(uint8_t b);
    void BeginContent();
    void EndCell();
    void EndRow();
    int& RowBoundaries();            // \cellx count of the current level's row definition
    bool LooksLikeMetafile() const;  // Wine shows only pictures it can load
    int CurrentCodePage() const;
    bool Skipping() const { return state_.destination != Destination::kText; }
    // Consumes one fallback character of a \u; true when one was consumed.
    bool ConsumeFallback();

    std::string_view in_;
    ControlModel model_;
    size_t pos_ = 0;
    std::u16string out_;

    GroupState state_;
    std::vector<GroupState> stack_;
    size_t depth_ = 0;  // may exceed the stack once the cap is reached

    int fallback_left_ = 0;
    bool ignorable_pending_ = false;

    int document_page_ = 1252;
    int default_font_ = 0;  // \deffN, font 0 when the document names none
    int table_font_ = -1;   // the font entry being read in the font table
    std::map<int, int> font_pages_;
    uint8_t pending_lead_ = 0;  // first byte of a two-byte character
    std::string picture_head_;  // the first hex digits of the last picture's data
    uint32_t utf8_value_ = 0;   // code page 65001: the character being read
    int utf8_left_ = 0;         // and its continuation bytes still to come
    bool group_start_ = false;  // nothing read yet in the current group

    // Tables as the control keeps them: a row opens with a paragraph mark put before the
    // paragraph that starts it (one per nesting level), each cell ends with a tab, the row
    // ends with a paragraph mark. A row still open at the end of the document is dropped.
    struct OpenRow {
        size_t start;
        int cells;
    };
    std::vector<OpenRow> rows_;
    int cell_boundaries_[kMaxTableLevel + 1] = {};
    size_t paragraph_start_ = 0;
    size_t paragraph_mark_end_ = std::u16string::npos;
};

void Reader::OpenGroup() {
    fallback_left_ = 0;
    ++depth_;
    if (depth_ <= kMaxGroupDepth) {
        stack_.push_back(state_);
        state_.picture = 0;
    }
}

bool Reader::CloseGroup() {
    fallback_left_ = 0;
    ignorable_pending_ = false;
    if (depth_ == 0) {
        return false;
    }
    if (depth_ <= kMaxGroupDepth) {
        const uint8_t picture = state_.picture;
        state_ = stack_.back();
        stack_.pop_back();
        // Windows shows a picture as the object character U+FFFC; Wine shows a metafile as
        // a space and other pictures not at all.
        if (model_ == ControlModel::kWindows && picture != 0) {
            Emit(u'\uFFFC');
        } else if (model_ == ControlModel::kWine && picture == 2 && LooksLikeMetafile()) {
            Emit(u' ');
        }
    }
    --depth_;
    return depth_ > 0;
}

bool Reader::LooksLikeMetafile() const {
    // A Windows metafile header (plain or placeable), or an enhanced metafile record.
    return picture_head_ == "01000900" || picture_head_ == "02000900" ||
           picture_head_ == "d7cdc69a" || picture_head_ == "01000000";
}

int Reader::CurrentCodePage() const {
    const int font = state_.font >= 0 ? state_.font : default_font_;
    const auto it = font_pages_.find(font);
    if (it != font_pages_.end() && it->second != 0) {
        return it->second;
    }
    return document_page_;
}

void Reader::BeginContent() {
    const size_t level = static_cast<size_t>(state_.table_level);
    if (rows_.size() >= level) {
        return;
    }
    const size_t opening = level - rows_.size();
    out_.insert(paragraph_start_, opening * 2, u'\r');
    for (size_t i = 0; i < opening; ++i) {
        out_[paragraph_start_ + 2 * i + 1] = u'\n';
        rows_.push_back(OpenRow{paragraph_start_ + 2 * i, 0});
    }
    paragraph_start_ += opening * 2;
}

void Reader::Emit(char16_t c) {
    if (Skipping()) {
        return;
    }
    BeginContent();
    out_.push_back(c);
}

void Reader::Paragraph() {
    if (Skipping()) {
        return;
    }
    BeginContent();
    out_ += u"\r\n";
    paragraph_start_ = out_.size();
    paragraph_mark_end_ = out_.size();
}

// \cell and \nestcell both end a cell of the innermost open row.
void Reader::EndCell() {
    if (Skipping() || state_.table_level == 0) {
        return;
    }
    BeginContent();
    out_.push_back(u'\t');
    ++rows_.back().cells;
    paragraph_start_ = out_.size();
}

void Reader::EndRow() {
    if (Skipping() || rows_.empty()) {
        return;
    }
    // The control completes a row to its defined cells, and adds one to a row without any.
    const int boundaries =
        cell_boundaries_[rows_.size() < kMaxTableLevel ? rows_.size() : kMaxTableLevel];
    int missing = boundaries == 0 ? 1 : boundaries - rows_.back().cells;
    for (; missing > 0; --missing) {
        out_.push_back(u'\t');
    }
    out_ += u"\r\n";
    rows_.pop_back();
    paragraph_start_ = out_.size();
}

int& Reader::RowBoundaries() {
    return cell_boundaries_[state_.table_level > 0 ? state_.table_level : 1];
}

bool Reader::ConsumeFallback() {
    if (fallback_left_ <= 0) {
        return false;
    }
    --fallback_left_;
    return true;
}

// What the code page gives for a byte sequence it cannot read.
char16_t DefaultCharacter(int page) {
    return page == 932 ? u'\u30FB' : u'?';
}

// A lead byte that no trail byte follows still shows, as the code page's default character.
void Reader::FlushLead() {
    utf8_left_ = 0;
    if (pending_lead_ != 0) {
        pending_lead_ = 0;
        Emit(DefaultCharacter(CurrentCodePage()));
    }
}

// A broken sequence shows nothing; stray continuation bytes are dropped.
void Reader::Utf8Byte(uint8_t b) {
    if (b < 0x80) {
        utf8_left_ = 0;
        if (b != 0) {
            Emit(static_cast<char16_t>(b));
        }
    } else if ((b & 0xC0) == 0x80) {
        if (utf8_left_ > 0) {
            utf8_value_ = (utf8_value_ << 6) | (b & 0x3Fu);
            if (--utf8_left_ == 0) {
                if (utf8_value_ >= 0x10000) {
                    Emit(static_cast<char16_t>(0xD800 + ((utf8_value_ - 0x10000) >> 10)));
                    Emit(static_cast<char16_t>(0xDC00 + ((utf8_value_ - 0x10000) & 0x3FF)));
                } else {
                    Emit(static_cast<char16_t>(utf8_value_));
                }
            }
        }
    } else if (b >= 0xC2 && b <= 0xF4) {
        utf8_left_ = b >= 0xF0 ? 3 : (b >= 0xE0 ? 2 : 1);
        utf8_value_ = b & (0x3Fu >> utf8_left_);
    } else {
        utf8_left_ = 0;
    }
}

void Reader::TextByte(uint8_t b) {
    if (Skipping()) {
        return;
    }
    const int page = CurrentCodePage();
    if (page == kUtf8CodePage) {
        Utf8Byte(b);
        return;
    }
    if (page == kSymbolCodePage) {
        if (b != 0) {
            Emit(static_cast<char16_t>(0xF000 + b));
        }
        return;
    }
    if (const DoubleBytePage* dbcs = FindDoubleBytePage(page)) {
        if (pending_lead_ != 0) {
            const char16_t c = DecodeDoubleByte(*dbcs, pending_lead_, b);
            pending_lead_ = 0;
            Emit(c != 0 ? c : DefaultCharacter(page));
            return;
        }
        if (IsLeadByte(*dbcs, b)) {
            pending_lead_ = b;
            return;
        }
    }
    if (b < 0x80) {
        // The control keeps no NUL characters.
        if (b != 0) {
            Emit(static_cast<char16_t>(b));
        }
        return;
    }
    if (const char16_t* upper = FindSingleBytePage(page)) {
        Emit(upper[b - 0x80]);
        return;
    }
    const std::u16string decoded =
        DecodeWindows1252(std::string_view(reinterpret_cast<const char*>(&b), 1));
    Emit(decoded[0]);
}

void Reader::ApplyWord(std::string_view name, bool has_value, int value) {
    const bool ignorable = ignorable_pending_;
    ignorable_pending_ = false;
    const Keyword* keyword = FindKeyword(name);
    if (keyword == nullptr) {
        // A destination marked ignorable that this reader does not know is skipped whole.
        if (ignorable) {
            state_.destination = Destination::kSkip;
        }
        return;
    }
    switch (keyword->kind) {
        case Kind::kText:
            if (keyword->text != 0) {
                Emit(keyword->text);
            }
            break;
        case Kind::kParagraph:
            Paragraph();
            break;
        case Kind::kPicture:
            if (state_.destination == Destination::kText) {
                state_.picture = 1;
            }
            state_.in_picture = true;
            picture_head_.clear();
            state_.destination = Destination::kSkip;
            break;
        case Kind::kMetafile:
            if (state_.picture == 1) {
                state_.picture = 2;
            }
            break;
        case Kind::kLineBreak:
            Emit(model_ == ControlModel::kWine ? u' ' : u'\v');
            break;
        case Kind::kSkip:
            state_.destination = Destination::kSkip;
            break;
        case Kind::kFontTable:
            state_.destination = Destination::kFontTable;
            break;
        case Kind::kFont:
            if (state_.destination == Destination::kFontTable) {
                table_font_ = value;
                font_pages_.emplace(value, 1252);  // a font without \fcharset is ANSI
            } else {
                state_.font = value;
            }
            break;
        case Kind::kFontCharset:
            if (state_.destination == Destination::kFontTable && table_font_ >= 0) {
                font_pages_[table_font_] = CodePageOfCharset(value);
            }
            break;
        case Kind::kFontCodePage:
            if (state_.destination == Destination::kFontTable && table_font_ >= 0 && has_value) {
                font_pages_[table_font_] = value;
            }
            break;
        case Kind::kDefaultFont:
            default_font_ = value;
            break;
        case Kind::kAnsiCodePage:
            if (has_value && value > 0) {
                document_page_ = value;
            }
            break;
        case Kind::kDocumentPage:
            document_page_ = keyword->value;
            break;
        case Kind::kUnicode: {
            // \u takes a signed 16-bit number; negative values stand for 32768..65535.
            const int unit = value < 0 ? value + 65536 : value;
            if ((unit & 0xFFFF) != 0) {  // no NUL, as for \'00
                Emit(static_cast<char16_t>(unit & 0xFFFF));
            }
            fallback_left_ = state_.unicode_skip;
            break;
        }
        case Kind::kUnicodeSkip:
            state_.unicode_skip = value < 0 ? 0 : value;
            break;
        case Kind::kBinary: {
            // Wine's control reads a picture's \bin data as if it were RTF.
            if (model_ == ControlModel::kWine && state_.in_picture) {
                break;
            }
            // The data is never text; a length past the end takes the rest of the input.
            const size_t n = value < 0 ? 0 : static_cast<size_t>(value);
            pos_ += std::min(n, in_.size() - pos_);
            break;
        }
        case Kind::kIgnorableMark:
            break;
        case Kind::kObject:
            if (state_.destination == Destination::kText) {
                state_.destination = Destination::kObject;
            }
            break;
        case Kind::kInTable:
            if (state_.table_level == 0) {
                state_.table_level = 1;
            }
            break;
        case Kind::kTableLevel:
            state_.table_level = std::clamp(value, 0, kMaxTableLevel);
            break;
        case Kind::kParagraphDefaults:
            state_.table_level = 0;
            break;
        case Kind::kCell:
            EndCell();
            break;
        case Kind::kRow:
            EndRow();
            break;
        case Kind::kRowDefaults:
            RowBoundaries() = 0;
            break;
        case Kind::kCellBoundary:
            ++RowBoundaries();
            break;
        case Kind::kFieldResult:
            if (model_ == ControlModel::kWine && name == "fldrslt") {
                state_.destination = Destination::kSkip;
            } else if (state_.destination == Destination::kObject) {
                state_.destination = Destination::kText;
            }
            break;
    }
}

void Reader::ApplySymbol(char c) {
    switch (c) {
        case '*':
            // Only a destination's first word can be marked ignorable.
            ignorable_pending_ = group_start_;
            return;
        case '\\':
        case '{':
        case '}':
            Emit(static_cast<char16_t>(c));
            break;
        case '~':
            Emit(u'\u00A0');
            break;
        case '_':
            Emit(u'\u2011');
            break;
        case '\r':
        case '\n':
            Paragraph();
            break;
        case '\t':
            Emit(u'\t');
            break;
        default:  // \- (optional hyphen), \: and the rest show nothing
            break;
    }
    ignorable_pending_ = false;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Called with pos_ just past the backslash.
void Reader::ReadControl() {
    if (pos_ >= in_.size()) {
        return;
    }
    const char first = in_[pos_];
    if (first == '\'') {
        ++pos_;
        int byte = 0;
        for (int i = 0; i < 2 && pos_ < in_.size(); ++i) {
            const int h = HexValue(in_[pos_]);
            if (h < 0) {
                break;
            }
            byte = byte * 16 + h;
            ++pos_;
        }
        ignorable_pending_ = false;
        if (!ConsumeFallback()) {
            TextByte(static_cast<uint8_t>(byte));
        }
        return;
    }
    FlushLead();
    // A control word or symbol ends the fallback of a \u: only text and \'hh are skipped.
    fallback_left_ = 0;
    if (!IsLetter(first)) {
        ++pos_;
        ApplySymbol(first);
        return;
    }
    const size_t name_start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) {
        ++pos_;
    }
    std::string_view name = in_.substr(name_start, pos_ - name_start);
    if (name.size() > kMaxWordLength) {
        name = std::string_view();  // matches no keyword
    }
    bool negative = false;
    if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigitChar(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    bool has_value = false;
    int64_t value = 0;
    size_t digits = 0;
    while (pos_ < in_.size() && IsDigitChar(in_[pos_])) {
        if (digits < kMaxDigits) {
            value = value * 10 + (in_[pos_] - '0');
        }
        ++digits;
        ++pos_;
        has_value = true;
    }
    value = std::min<int64_t>(value, INT32_MAX);
    if (negative) {
        value = -value;
    }
    if (pos_ < in_.size() && in_[pos_] == ' ') {
        ++pos_;
    }
    ApplyWord(name, has_value, has_value ? static_cast<int>(value) : (name == "uc" ? 1 : 0));
}

std::u16string Reader::Run() {
    while (pos_ < in_.size()) {
        const char c = in_[pos_++];
        switch (c) {
            case '{':
                FlushLead();
                OpenGroup();
                group_start_ = true;
                continue;
            case '}':
                FlushLead();
                if (!CloseGroup()) {
                    pos_ = in_.size();
                }
                break;
            case '\\':
                ReadControl();
                break;
            case '\r':
            case '\n':
                continue;
            default:
                ignorable_pending_ = false;
                if (state_.picture != 0 && picture_head_.size() < 8 && HexValue(c) >= 0) {
                    picture_head_.push_back(static_cast<char>(c | 0x20));
                }
                if (c == '\t') {
                    fallback_left_ = 0;  // a literal tab counts as \tab
                }
                if (!ConsumeFallback()) {
                    TextByte(static_cast<uint8_t>(c));
                }
                break;
        }
        group_start_ = false;
    }
    FlushLead();
    if (!rows_.empty()) {
        out_.resize(rows_.front().start);
    }
    // The control joins paragraphs with CR LF: the last paragraph mark adds none.
    if (paragraph_mark_end_ == out_.size() && out_.size() >= 2) {
        out_.resize(out_.size() - 2);
    }
    return std::move(out_);
}

}  // namespace

std::u16string ReadRtfText(std::string_view rtf, ControlModel model) {
    return Reader(rtf, model).Run();
}

std::u16string ShowPlainText(std::u16string_view text, ControlModel model) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            // CR CR LF is the control's soft line break; CR LF, CR and LF end paragraphs.
            if (c == u'\r' && i + 2 < text.size() && text[i + 1] == u'\r' && text[i + 2] == u'\n') {
                out.push_back(model == ControlModel::kWine ? u' ' : u'\v');
                i += 2;
                continue;
            }
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            out += u"\r\n";
            continue;
        }
        if (c != u'\0') {  // as in RTF, the control keeps no NUL
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace plenq::detail
