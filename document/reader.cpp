// One pass over the document with a stack of group states. Text goes into the paragraph
// being read; paragraph ends, cells and rows place the paragraph into the open tables or hand
// it to the sink. Nothing is read twice, so the time is linear in the input.
#include "document/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <plenq/error.h>

#include "common/chars.h"
#include "common/code_pages.h"
#include "common/scan.h"
#include "common/text_encoding.h"

namespace plenq::document {
namespace {

using detail::CodePageOfCharset;
using detail::DecodeDoubleByte;
using detail::DoubleBytePage;
using detail::FindDoubleBytePage;
using detail::FindSingleBytePage;
using detail::IsLeadByte;
using detail::kSymbolCodePage;
using detail::kUtf8CodePage;

constexpr size_t kMaxWordLength = 32;
constexpr size_t kMaxInstruction = 4096;  // field instructions and bookmark names
constexpr size_t kMaxTitle = 1024;
constexpr size_t kMaxHref = 2048;
constexpr int kMaxTableLevel = 64;
constexpr int kMaxFontNumber = 1 << 16;
constexpr int kMaxColors = 1 << 14;
constexpr int kMaxListLevel = 8;

enum class Dest : uint8_t {
    kBody,
    kSkip,
    kFontTable,
    kColorTable,
    kStyleSheet,
    kInfo,
    kTitle,
    kListTable,
    kListOverrides,
    kPicture,
    kInstruction,
    kBookmark,
    kPn,
    kListText,
    kShape,  // a shape's instructions: no text, but its picture and its text box
};

// What a control word does.
enum class W : uint8_t {
    kNone,
    // destinations
    kSkipDest,
    kFontTable,
    kColorTable,
    kStyleSheet,
    kInfo,
    kTitle,
    kListTable,
    kListOverrides,
    kList,
    kListLevel,
    kListOverride,
    kPict,
    kShpPict,
    kNonShpPict,
    kField,
    kFldInst,
    kFldRslt,
    kFootnote,
    kBkmkStart,
    kPn,
    kNestTableProps,
    kShpInst,
    kShpTxt,
    kShpRslt,
    kListText,
    // characters
    kChar,
    kPar,
    kSect,
    kPage,
    kLine,
    kTab,
    kCell,
    kNestCell,
    kRow,
    kNestRow,
    kU,
    kUc,
    kBin,
    kChftn,
    // character formatting
    kPlain,
    kB,
    kI,
    kUl,
    kUlNone,
    kUlDb,
    kUlD,
    kUlDash,
    kUlWave,
    kUlTh,
    kUlW,
    kStrike,
    kStrikeD,
    kSuper,
    kSub,
    kNoSuperSub,
    kUp,
    kDn,
    kCaps,
    kScaps,
    kV,
    kF,
    kFs,
    kCf,
    kHighlight,
    kCb,
    kLang,
    // paragraph formatting
    kPard,
    kQl,
    kQc,
    kQr,
    kQj,
    kLi,
    kRi,
    kFi,
    kSb,
    kSa,
    kSl,
    kSlMult,
    kPageBb,
    kRtlPar,
    kLtrPar,
    kS,
    kOutline,
    kInTbl,
    kItap,
    kLs,
    kIlvl,
    // older numbering
    kPnLvlBlt,
    kPnLvlBody,
    kPnLvl,
    kPnLvlCont,
    kPnDec,
    kPnUcLtr,
    kPnLcLtr,
    kPnUcRm,
    kPnLcRm,
    kPnStart,
    // tables
    kTrowd,
    kCellx,
    kTrhdr,
    kTrqc,
    kTrqr,
    kTrleft,
    kClmgf,
    kClmrg,
    kClvmgf,
    kClvmrg,
    kClvertalc,
    kClvertalb,
    kClvertalt,
    kClcbpat,
    kClbrdrt,
    kClbrdrl,
    kClbrdrb,
    kClbrdrr,
    kBrdrs,
    kBrdrdb,
    kBrdrdot,
    kBrdrdash,
    kBrdrth,
    kBrdrnil,
    kBrdrw,
    kBrdrcf,
    kOtherBorder,
    // document
    kAnsi,
    kMac,
    kPc,
    kPca,
    kAnsiCpg,
    kDeff,
    kDefLang,
    kFcharset,
    kCpg,
    kRed,
    kGreen,
    kBlue,
    kLevelNfc,
    kLevelStartAt,
    kListId,
    kPngBlip,
    kJpegBlip,
    kOtherBlip,
    kPicW,
    kPicH,
    kPicWGoal,
    kPicHGoal,
    kPicScaleX,
    kPicScaleY,
};

struct Keyword {
    std::string_view name;
    W word;
    char32_t character = 0;
};

constexpr Keyword kKeywords[] = {
    {"aftncn", W::kSkipDest},
    {"aftnsep", W::kSkipDest},
    {"aftnsepc", W::kSkipDest},
    {"annotation", W::kSkipDest},
    {"ansi", W::kAnsi},
    {"ansicpg", W::kAnsiCpg},
    {"atnauthor", W::kSkipDest},
    {"atndate", W::kSkipDest},
    {"atnicn", W::kSkipDest},
    {"atnid", W::kSkipDest},
    {"atnparent", W::kSkipDest},
    {"atnref", W::kSkipDest},
    {"atntime", W::kSkipDest},
    {"author", W::kSkipDest},
    {"b", W::kB},
    {"bin", W::kBin},
    {"bkmkend", W::kSkipDest},
    {"bkmkstart", W::kBkmkStart},
    {"blue", W::kBlue},
    {"brdrcf", W::kBrdrcf},
    {"brdrdash", W::kBrdrdash},
    {"brdrdb", W::kBrdrdb},
    {"brdrdot", W::kBrdrdot},
    {"brdrnil", W::kBrdrnil},
    {"brdrnone", W::kBrdrnil},
    {"box", W::kOtherBorder},
    {"brdrb", W::kOtherBorder},
    {"brdrl", W::kOtherBorder},
    {"brdrr", W::kOtherBorder},
    {"brdrt", W::kOtherBorder},
    {"brdrs", W::kBrdrs},
    {"brdrth", W::kBrdrth},
    {"brdrw", W::kBrdrw},
    {"buptim", W::kSkipDest},
    {"bullet", W::kChar, U'\u2022'},
    {"caps", W::kCaps},
    {"cb", W::kCb},
    {"cell", W::kCell},
    {"cellx", W::kCellx},
    {"cf", W::kCf},
    {"chatn", W::kNone},
    {"chcbpat", W::kCb},
    {"chftn", W::kChftn},
    {"clbrdrb", W::kClbrdrb},
    {"clbrdrl", W::kClbrdrl},
    {"clbrdrr", W::kClbrdrr},
    {"clbrdrt", W::kClbrdrt},
    {"clcbpat", W::kClcbpat},
    {"clmgf", W::kClmgf},
    {"clmrg", W::kClmrg},
    {"clvertalb", W::kClvertalb},
    {"clvertalc", W::kClvertalc},
    {"clvertalt", W::kClvertalt},
    {"clvmgf", W::kClvmgf},
    {"clvmrg", W::kClvmrg},
    {"colortbl", W::kColorTable},
    {"comment", W::kSkipDest},
    {"cpg", W::kCpg},
    {"creatim", W::kSkipDest},
    {"datafield", W::kSkipDest},
    {"deff", W::kDeff},
    {"deflang", W::kDefLang},
    {"dibitmap", W::kOtherBlip},
    {"dn", W::kDn},
    {"doccomm", W::kSkipDest},
    {"emdash", W::kChar, U'\u2014'},
    {"emfblip", W::kOtherBlip},
    {"emspace", W::kChar, U'\u2003'},
    {"endash", W::kChar, U'\u2013'},
    {"enspace", W::kChar, U'\u2002'},
    {"f", W::kF},
    {"fcharset", W::kFcharset},
    {"fi", W::kFi},
    {"field", W::kField},
    {"fldinst", W::kFldInst},
    {"fldrslt", W::kFldRslt},
    {"fonttbl", W::kFontTable},
    {"footer", W::kSkipDest},
    {"footerf", W::kSkipDest},
    {"footerl", W::kSkipDest},
    {"footerr", W::kSkipDest},
    {"footnote", W::kFootnote},
    {"fs", W::kFs},
    {"ftncn", W::kSkipDest},
    {"ftnsep", W::kSkipDest},
    {"ftnsepc", W::kSkipDest},
    {"generator", W::kSkipDest},
    {"green", W::kGreen},
    {"header", W::kSkipDest},
    {"headerf", W::kSkipDest},
    {"headerl", W::kSkipDest},
    {"headerr", W::kSkipDest},
    {"highlight", W::kHighlight},
    {"i", W::kI},
    {"ilvl", W::kIlvl},
    {"info", W::kInfo},
    {"intbl", W::kInTbl},
    {"itap", W::kItap},
    {"jpegblip", W::kJpegBlip},
    {"keywords", W::kSkipDest},
    {"lang", W::kLang},
    {"ldblquote", W::kChar, U'\u201C'},
    {"levelnfc", W::kLevelNfc},
    {"levelnfcn", W::kLevelNfc},
    {"levelnumbers", W::kSkipDest},
    {"levelstartat", W::kLevelStartAt},
    {"leveltext", W::kSkipDest},
    {"li", W::kLi},
    {"line", W::kLine},
    {"list", W::kList},
    {"listid", W::kListId},
    {"listlevel", W::kListLevel},
    {"listname", W::kSkipDest},
    {"listoverride", W::kListOverride},
    {"listoverridetable", W::kListOverrides},
    {"listpicture", W::kSkipDest},
    {"listtable", W::kListTable},
    {"listtext", W::kListText},
    {"lquote", W::kChar, U'\u2018'},
    {"ls", W::kLs},
    {"ltrmark", W::kChar, U'\u200E'},
    {"ltrpar", W::kLtrPar},
    {"mac", W::kMac},
    {"macpict", W::kOtherBlip},
    {"nestcell", W::kNestCell},
    {"nestrow", W::kNestRow},
    {"nesttableprops", W::kNestTableProps},
    {"nonesttables", W::kSkipDest},
    {"nonshppict", W::kNonShpPict},
    {"nosupersub", W::kNoSuperSub},
    {"objdata", W::kSkipDest},
    {"operator", W::kSkipDest},
    {"outlinelevel", W::kOutline},
    {"page", W::kPage},
    {"pagebb", W::kPageBb},
    {"par", W::kPar},
    {"pard", W::kPard},
    {"pc", W::kPc},
    {"pca", W::kPca},
    {"pich", W::kPicH},
    {"pichgoal", W::kPicHGoal},
    {"picscalex", W::kPicScaleX},
    {"picscaley", W::kPicScaleY},
    {"pict", W::kPict},
    {"picw", W::kPicW},
    {"picwgoal", W::kPicWGoal},
    {"plain", W::kPlain},
    {"pmmetafile", W::kOtherBlip},
    {"pn", W::kPn},
    {"pndec", W::kPnDec},
    {"pnlcltr", W::kPnLcLtr},
    {"pnlcrm", W::kPnLcRm},
    {"pnlvl", W::kPnLvl},
    {"pnlvlblt", W::kPnLvlBlt},
    {"pnlvlbody", W::kPnLvlBody},
    {"pnlvlcont", W::kPnLvlCont},
    {"pnstart", W::kPnStart},
    {"pntext", W::kSkipDest},
    {"pntxta", W::kSkipDest},
    {"pntxtb", W::kSkipDest},
    {"pnucltr", W::kPnUcLtr},
    {"pnucrm", W::kPnUcRm},
    {"pngblip", W::kPngBlip},
    {"printim", W::kSkipDest},
    {"qc", W::kQc},
    {"qj", W::kQj},
    {"ql", W::kQl},
    {"qr", W::kQr},
    {"rdblquote", W::kChar, U'\u201D'},
    {"red", W::kRed},
    {"result", W::kFldRslt},
    {"revtbl", W::kSkipDest},
    {"revtim", W::kSkipDest},
    {"ri", W::kRi},
    {"row", W::kRow},
    {"rquote", W::kChar, U'\u2019'},
    {"rtlmark", W::kChar, U'\u200F'},
    {"rtlpar", W::kRtlPar},
    {"s", W::kS},
    {"sa", W::kSa},
    {"sb", W::kSb},
    {"scaps", W::kScaps},
    {"sect", W::kSect},
    {"shpinst", W::kShpInst},
    {"shppict", W::kShpPict},
    {"shprslt", W::kShpRslt},
    {"shptxt", W::kShpTxt},
    {"sl", W::kSl},
    {"slmult", W::kSlMult},
    {"strike", W::kStrike},
    {"striked", W::kStrikeD},
    {"stylesheet", W::kStyleSheet},
    {"sub", W::kSub},
    {"subject", W::kSkipDest},
    {"super", W::kSuper},
    {"tab", W::kTab},
    {"tc", W::kSkipDest},
    {"title", W::kTitle},
    {"trhdr", W::kTrhdr},
    {"trleft", W::kTrleft},
    {"trowd", W::kTrowd},
    {"trqc", W::kTrqc},
    {"trqr", W::kTrqr},
    {"txe", W::kSkipDest},
    {"u", W::kU},
    {"uc", W::kUc},
    {"ul", W::kUl},
    {"uld", W::kUlD},
    {"uldash", W::kUlDash},
    {"uldb", W::kUlDb},
    {"ulnone", W::kUlNone},
    {"ulth", W::kUlTh},
    {"ulw", W::kUlW},
    {"ulwave", W::kUlWave},
    {"up", W::kUp},
    {"v", W::kV},
    {"wbitmap", W::kOtherBlip},
    {"wmetafile", W::kOtherBlip},
    {"xe", W::kSkipDest},
    {"zwj", W::kChar, U'\u200D'},
    {"zwnj", W::kChar, U'\u200C'},
};

// Open addressing over a hash of the name's first eight letters (as one number) and its
// length, built when the program is compiled; a name of up to eight letters is found without
// comparing any text.
constexpr size_t kSlots = 1024;
constexpr size_t kKeyLetters = 8;

constexpr uint64_t NameKey(const char* p, size_t n) {
    uint64_t key = 0;
    for (size_t i = 0; i < n && i < kKeyLetters; ++i) {
        key |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return key;
}

constexpr size_t SlotOf(uint64_t key, size_t n) {
    return static_cast<size_t>(((key ^ (uint64_t{n} << 59)) * 0x9E3779B97F4A7C15u) >> 54) % kSlots;
}

struct KeywordTable {
    std::array<int16_t, kSlots> slots{};
    std::array<uint64_t, std::size(kKeywords)> keys{};
    constexpr KeywordTable() {
        for (auto& s : slots) {
            s = -1;
        }
        for (size_t k = 0; k < std::size(kKeywords); ++k) {
            const std::string_view name = kKeywords[k].name;
            keys[k] = NameKey(name.data(), name.size());
            size_t slot = SlotOf(keys[k], name.size());
            while (slots[slot] >= 0) {
                slot = (slot + 1) % kSlots;
            }
            slots[slot] = static_cast<int16_t>(k);
        }
    }
};
constexpr KeywordTable kKeywordTable;
static_assert(std::size(kKeywords) < kSlots / 2);

const Keyword* FindKeyword(const char* p, size_t n) {
    const uint64_t key = NameKey(p, n);
    for (size_t slot = SlotOf(key, n);; slot = (slot + 1) % kSlots) {
        const int k = kKeywordTable.slots[slot];
        if (k < 0) {
            return nullptr;
        }
        const std::string_view name = kKeywords[k].name;
        if (kKeywordTable.keys[static_cast<size_t>(k)] == key && name.size() == n &&
            (n <= kKeyLetters ||
             name.substr(kKeyLetters) == std::string_view(p + kKeyLetters, n - kKeyLetters))) {
            return &kKeywords[k];
        }
    }
}

struct HexTable {
    int8_t value[256];
    constexpr HexTable() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                              : int8_t{-1};
        }
    }
};
constexpr HexTable kHex;

// Bytes that go into the text as they are: printable ASCII other than RTF's own.
struct PlainTable {
    bool plain[256];
    constexpr PlainTable() : plain() {
        for (int c = 0x20; c < 0x7F; ++c) {
            plain[c] = c != '{' && c != '}' && c != '\\';
        }
    }
};
constexpr PlainTable kPlain;

// The Symbol font's letters and the few signs documents use it for, as Unicode.
char32_t SymbolChar(uint8_t b) {
    static constexpr char16_t kGreekUpper[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    static constexpr char16_t kGreekLower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    if (b >= 'A' && b <= 'Z') {
        return kGreekUpper[b - 'A'];
    }
    if (b >= 'a' && b <= 'z') {
        return kGreekLower[b - 'a'];
    }
    switch (b) {
        case 0xB7:
            return U'\u2022';
        case 0xA7:
            return U'\u2663';
        case 0xA8:
            return U'\u2666';
        case 0xA9:
            return U'\u2665';
        case 0xAA:
            return U'\u2660';
        case 0xB0:
            return U'\u00B0';
        case 0xB1:
            return U'\u00B1';
        case 0xB4:
            return U'\u00D7';
        case 0xB8:
            return U'\u00F7';
        case 0xA3:
            return U'\u2264';
        case 0xB3:
            return U'\u2265';
        case 0xB9:
            return U'\u2260';
        case 0xBB:
            return U'\u2248';
        case 0xAE:
            return U'\u2192';
        case 0xAC:
            return U'\u2190';
        case 0xD6:
            return U'\u221A';
        case 0xE5:
            return U'\u2211';
        case 0xA5:
            return U'\u221E';
        case 0xF2:
            return U'\u222B';
        case 0xD7:
            return U'\u22C5';
        case 0xE0:
            return U'\u25CA';
        default:
            return b < 0x80 ? char32_t{b} : char32_t{0xF000u + b};
    }
}

// Where the braces of a document go on after the backslash at pos - 1: past the \binN data
// (and its number), else past the one character after the backslash (an escaped brace or
// backslash, or the first letter of a word; the rest of a word holds no brace).
size_t PastEscape(const unsigned char* data, size_t size, size_t pos) {
    if (pos >= size) {
        return pos;
    }
    if (data[pos] == 'b' && size - pos > 3 && data[pos + 1] == 'i' && data[pos + 2] == 'n' &&
        (text::IsDigit(data[pos + 3]) || data[pos + 3] == '-')) {
        pos += 3;
        bool negative = false;
        if (data[pos] == '-') {
            negative = true;
            ++pos;
        }
        uint64_t n = 0;
        size_t digits = 0;
        while (pos < size && text::IsDigit(data[pos])) {
            if (digits++ < 10) {
                n = n * 10 + (data[pos] - '0');
            }
            ++pos;
        }
        if (pos < size && data[pos] == ' ') {
            ++pos;
        }
        if (!negative) {
            pos += static_cast<size_t>(std::min<uint64_t>(n, size - pos));
        }
        return pos;
    }
    return pos + 1;
}

// A code point as UTF-8; characters that an HTML page may not hold are left out.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xFDD0 && c <= 0xFDEF) ||
        (c & 0xFFFE) == 0xFFFE || c > 0x10FFFF) {
        return;
    }
    AppendUtf8(out, static_cast<uint32_t>(c));
}

ListStyle StyleOfNfc(int nfc) {
    switch (nfc) {
        case 1:
            return ListStyle::kUpperRoman;
        case 2:
            return ListStyle::kLowerRoman;
        case 3:
            return ListStyle::kUpperAlpha;
        case 4:
            return ListStyle::kLowerAlpha;
        case 23:
        case 255:
            return ListStyle::kBullet;
        default:
            return ListStyle::kDecimal;
    }
}

struct ListLevelDef {
    ListStyle style = ListStyle::kBullet;
    int start = 1;
};
struct ListDef {
    int id = 0;
    std::vector<ListLevelDef> levels;
};

struct StyleDef {
    int heading = 0;
};

// What a group opened, for the work done when it closes.
enum Opens : uint16_t {
    kOpensField = 1,
    kOpensNote = 2,
    kOpensPicture = 4,
    kOpensList = 8,
    kOpensListLevel = 16,
    kOpensListOverride = 32,
    kOpensStyle = 64,
    kOpensBookmark = 128,
    kOpensShpPict = 256,
    kOpensNonShpPict = 512,
};

struct State {
    Dest dest = Dest::kBody;
    bool ignorable = false;  // \* seen in this group and no word after it yet
    bool nestProps = false;
    bool inShppict = false;
    bool inNonshppict = false;
    uint16_t opens = 0;
    int8_t uc = 1;
    uint32_t link = 0;
    CharFormat chr;
    ParagraphFormat para;
};

struct OpenTable {
    Table table;
    Row row;
    Cell cell;
};

// The body, or a note: the paragraph being read and the tables open around it.
struct Flow {
    Paragraph paragraph;
    std::vector<OpenTable> tables;
    int note = -1;  // the index of the note it reads; -1: the body, to the sink
};

struct Field {
    std::string instruction;
    uint32_t link = 0;
};

// Where a picture of a \shppict went, for its \nonshppict alternative.
struct ShapePicture {
    bool pending = false;
    bool usable = false;     // PNG or JPEG
    uint64_t paragraph = 0;  // the serial number of the paragraph
    size_t index = 0;
};

char ToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (ToLower(s[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The heading level a style's name gives, 0 for none. Word writes the built-in names in
// English; a few translations are common in older files.
int HeadingOfStyleName(std::string_view name) {
    while (!name.empty() && name.front() == ' ') {
        name.remove_prefix(1);
    }
    static constexpr std::string_view kNames[] = {"heading ",
                                                  "\xc3\xbc"
                                                  "berschrift ",
                                                  "titre ",
                                                  "titolo ",
                                                  "kop ",
                                                  "rubrik "};
    for (std::string_view prefix : kNames) {
        if (StartsWithNoCase(name, prefix) && name.size() > prefix.size()) {
            const char d = name[prefix.size()];
            if (d >= '1' && d <= '6') {
                return d - '0';
            }
        }
    }
    // "Überschrift" starts with an upper-case umlaut in most files.
    if (name.starts_with("\xc3\x9c"
                         "berschrift ") &&
        name.size() > 13 && name[13] >= '1' && name[13] <= '6') {
        return name[13] - '0';
    }
    return 0;
}

std::string AsciiUpper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return s;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The arguments of a field instruction: quoted or bare words, switches as they are.
std::vector<std::string> InstructionWords(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size() && words.size() < 16) {
        while (i < s.size() && IsSpace(s[i])) {
            ++i;
        }
        if (i >= s.size()) {
            break;
        }
        std::string word;
        if (s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') {
                word.push_back(s[i++]);
            }
            ++i;
        } else {
            while (i < s.size() && !IsSpace(s[i])) {
                word.push_back(s[i++]);
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// An id made of the bookmark's name: white space becomes "_".
std::string AnchorId(std::string_view name) {
    std::string id;
    for (char c : name) {
        id.push_back(IsSpace(c) ? '_' : c);
    }
    return id;
}

// The href of a HYPERLINK field, or empty when it names no target a page may link to:
// http, https, mailto and ftp URLs and anchors in the page.
std::string LinkTarget(std::string_view instruction) {
    std::vector<std::string> words = InstructionWords(instruction);
    if (words.empty() || AsciiUpper(words[0]) != "HYPERLINK") {
        return {};
    }
    std::string url;
    std::string anchor;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() == 2 && w[0] == '\\') {
            const char sw = ToLower(w[1]);
            if (i + 1 < words.size() && (sw == 'l' || sw == 'o' || sw == 't')) {
                if (sw == 'l') {
                    anchor = words[i + 1];
                }
                ++i;
            }
        } else if (url.empty()) {
            url = w;
        }
    }
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return {};
        }
    }
    if (url.starts_with('#')) {
        anchor = url.substr(1);  // a place in the document, written as a URL
        url.clear();
    }
    if (url.empty()) {
        return anchor.empty() || anchor.size() >= kMaxHref ? std::string() : "#" + AnchorId(anchor);
    }
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "mailto:", "ftp://"};
    bool allowed = false;
    for (std::string_view scheme : kSchemes) {
        allowed = allowed || StartsWithNoCase(url, scheme);
    }
    if (!allowed) {
        return {};
    }
    std::string href;
    for (char c : url) {
        if (c == ' ') {
            href += "%20";
        } else {
            href.push_back(c);
        }
    }
    if (!anchor.empty()) {
        href += "#" + AnchorId(anchor);
    }
    // Longer targets are not links a page can use; their text stays.
    return href.size() <= kMaxHref ? href : std::string();
}

class Reader {
  public:
    Reader(std::string_view bytes, TextBytes textBytes, DocumentSink& sink)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
          size_(bytes.size()),
          utf8_(textBytes == TextBytes::kUtf8),
          sink_(sink) {
        flows_.emplace_back();
        states_.reserve(64);
        states_.emplace_back();
        UpdateDecoder();
    }

    void Run() {
        size_t pos = 0;
        while (pos < size_) {
            const unsigned char c = data_[pos];
            if (c == '{') {
                OpenGroup();
                ++pos;
            } else if (c == '}') {
                if (states_.size() == 2 && !TopFlow().paragraph.Empty()) {
                    // The document ends: its last paragraph keeps its properties.
                    EndParagraph();
                }
                ++pos;
                if (!CloseGroup()) {
                    break;
                }
            } else if (c == '\\') {
                pos = ReadControl(pos);
            } else if (c == '\r' || c == '\n') {
                ++pos;
            } else {
                pos = ReadText(pos);
            }
        }
        if (!TopFlow().paragraph.Empty()) {
            EndParagraph();
        }
        while (states_.size() > 1) {
            CloseGroup();
        }
        Finish();
    }

  private:
    State& TopState() { return states_.back(); }
    Flow& TopFlow() { return flows_.back(); }

    // ---- groups ----

    void OpenGroup() {
        if (states_.size() >= kMaxGroupDepth) {
            throw RunTimeError(kOverflow);
        }
        states_.push_back(states_.back());
        State& s = states_.back();
        s.opens = 0;
        s.ignorable = false;
        skip_ = 0;
        groupStart_ = true;
    }

    // False when the outermost group has closed.
    bool CloseGroup() {
        skip_ = 0;
        if (states_.size() <= 1) {
            return false;
        }
        if (states_.back().opens != 0) {
            Closed(states_.back());
        }
        states_.pop_back();
        UpdateDecoder();
        return states_.size() > 1;
    }

    void Closed(const State& s) {
        if (s.opens & kOpensPicture) {
            PlacePicture(s);
        }
        if (s.opens & kOpensShpPict) {
            shape_.pending = shapePlaced_;
        }
        if (s.opens & kOpensNonShpPict) {
            shape_.pending = false;
        }
        if (s.opens & kOpensBookmark) {
            PlaceAnchor();
        }
        if (s.opens & kOpensField) {
            if (!fields_.empty()) {
                fields_.pop_back();
            }
        }
        if (s.opens & kOpensNote) {
            EndNote();
        }
        if (s.opens & kOpensListLevel) {
            if (!lists_.empty() && lists_.back().levels.size() <= kMaxListLevel) {
                lists_.back().levels.push_back(level_);
            }
        }
        if (s.opens & kOpensList) {
            if (!lists_.empty()) {
                listIndex_[lists_.back().id] = lists_.size() - 1;
            }
        }
        if (s.opens & kOpensListOverride) {
            overrides_[overrideLs_] = overrideList_;
        }
        if (s.opens & kOpensStyle) {
            EndStyle();
        }
    }

    // ---- control words ----

    size_t ReadControl(size_t pos) {
        ++pos;  // the backslash
        if (pos >= size_) {
            return pos;
        }
        const unsigned char c = data_[pos];
        if (!IsLetter(c)) {
            return ReadSymbol(pos);
        }
        const size_t start = pos;
        while (pos < size_ && IsLetter(data_[pos])) {
            ++pos;
        }
        const size_t length = pos - start;
        bool has_value = false;
        bool negative = false;
        int64_t value = 0;
        if (pos < size_ && data_[pos] == '-' && pos + 1 < size_ && IsDigit(data_[pos + 1])) {
            negative = true;
            ++pos;
        }
        size_t digits = 0;
        while (pos < size_ && IsDigit(data_[pos])) {
            if (digits < 10) {
                value = value * 10 + (data_[pos] - '0');
            }
            ++digits;
            ++pos;
            has_value = true;
        }
        if (pos < size_ && data_[pos] == ' ') {
            ++pos;
        }
        value = std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX);
        const Keyword* keyword =
            length <= kMaxWordLength
                ? FindKeyword(reinterpret_cast<const char*>(data_ + start), length)
                : nullptr;
        if (keyword != nullptr && keyword->word == W::kBin) {
            return Binary(pos, has_value && value > 0 ? static_cast<size_t>(value) : 0);
        }
        const bool wasIgnorable = TopState().ignorable;
        TopState().ignorable = false;
        groupStart_ = false;
        if (skip_ > 0) {
            --skip_;
            return pos;
        }
        if (keyword == nullptr) {
            if (wasIgnorable) {
                return SkipGroup(pos);
            }
            return pos;
        }
        return Apply(*keyword, has_value, static_cast<int>(value), pos);
    }

    static bool IsLetter(unsigned char c) { return text::IsLetter(c); }
    static bool IsDigit(unsigned char c) { return text::IsDigit(c); }

    size_t ReadSymbol(size_t pos) {
        const unsigned char c = data_[pos];
        ++pos;
        if (c == '\'') {
            int value = -1;
            if (pos + 1 < size_ && kHex.value[data_[pos]] >= 0 && kHex.value[data_[pos + 1]] >= 0) {
                value = kHex.value[data_[pos]] * 16 + kHex.value[data_[pos + 1]];
                pos += 2;
            }
            if (skip_ > 0) {
                --skip_;
                return pos;
            }
            if (value >= 0) {
                EscapedByte(static_cast<uint8_t>(value));
            }
            return pos;
        }
        if (c == '*') {
            // Only at the start of a group: elsewhere Word and other writers leave it
            // without meaning.
            TopState().ignorable = groupStart_;
            groupStart_ = false;
            return pos;
        }
        groupStart_ = false;
        if (skip_ > 0) {
            --skip_;
            return pos;
        }
        switch (c) {
            case '\\':
            case '{':
            case '}':
                Character(c);
                break;
            case '~':
                Character(0xA0);
                break;
            case '_':
                Character(0x2011);
                break;
            case '\r':
            case '\n':
                if (TopState().dest == Dest::kBody) {
                    EndParagraph();
                }
                break;
            case '\t':
                Tab();
                break;
            default:
                break;  // \- (optional hyphen), \| \: and the others show nothing
        }
        return pos;
    }

    // \binN: N bytes of data, one unit of the text.
    size_t Binary(size_t pos, size_t n) {
        n = std::min(n, size_ - pos);
        if (skip_ > 0) {
            --skip_;
        } else if (TopState().dest == Dest::kPicture) {
            picture_.bytes.append(reinterpret_cast<const char*>(data_ + pos), n);
            nibble_ = -1;
        }
        return pos + n;
    }

    // Skips the rest of the group the reader is in, closing it.
    size_t SkipGroup(size_t pos) {
        size_t depth = 1;
        while (pos < size_) {
            const unsigned char c = data_[pos++];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0) {
                    CloseGroup();
                    return pos;
                }
            } else if (c == '\\') {
                pos = PastEscape(data_, size_, pos);
            }
        }
        return pos;
    }

    void EnterDest(Dest dest) { TopState().dest = dest; }

    size_t Apply(const Keyword& k, bool has_value, int value, size_t pos) {
        State& s = TopState();
        CharFormat& chr = s.chr;
        ParagraphFormat& para = s.para;
        const bool on = !has_value || value != 0;
        switch (k.word) {
            case W::kNone:
                break;
            case W::kSkipDest:
                return SkipGroup(pos);
            case W::kFontTable:
                EnterDest(Dest::kFontTable);
                break;
            case W::kColorTable:
                EnterDest(Dest::kColorTable);
                color_ = Color{};
                break;
            case W::kStyleSheet:
                EnterDest(Dest::kStyleSheet);
                break;
            case W::kInfo:
                EnterDest(Dest::kInfo);
                break;
            case W::kTitle:
                if (s.dest != Dest::kInfo || !info_.title.empty()) {
                    return SkipGroup(pos);
                }
                EnterDest(Dest::kTitle);
                break;
            case W::kListTable:
                EnterDest(Dest::kListTable);
                break;
            case W::kListOverrides:
                EnterDest(Dest::kListOverrides);
                break;
            case W::kList:
                if (s.dest == Dest::kListTable) {
                    lists_.emplace_back();
                    s.opens |= kOpensList;
                }
                break;
            case W::kListLevel:
                if (s.dest == Dest::kListTable) {
                    level_ = ListLevelDef{};
                    s.opens |= kOpensListLevel;
                }
                break;
            case W::kListOverride:
                if (s.dest == Dest::kListOverrides) {
                    overrideLs_ = 0;
                    overrideList_ = 0;
                    s.opens |= kOpensListOverride;
                }
                break;
            case W::kListId:
                if (s.dest == Dest::kListTable && !lists_.empty()) {
                    lists_.back().id = value;
                } else if (s.dest == Dest::kListOverrides) {
                    overrideList_ = value;
                }
                break;
            case W::kLs:
                if (s.dest == Dest::kListOverrides) {
                    overrideLs_ = value;
                } else {
                    para.list = value;
                }
                break;
            case W::kLevelNfc:
                level_.style = StyleOfNfc(value);
                break;
            case W::kLevelStartAt:
                level_.start = value;
                break;
            case W::kListText:
                if (s.dest != Dest::kBody) {
                    return SkipGroup(pos);
                }
                EnterDest(Dest::kListText);
                listText_.clear();
                break;
            case W::kShpInst:
                if (s.dest != Dest::kBody || flows_.size() > 1) {
                    return SkipGroup(pos);
                }
                EnterDest(Dest::kShape);
                shapeContent_ = false;
                break;
            case W::kShpTxt:
                if (s.dest != Dest::kShape) {
                    return SkipGroup(pos);
                }
                // A text box: its text stands where the shape is anchored.
                EnterDest(Dest::kBody);
                shapeContent_ = true;
                break;
            case W::kShpRslt:
                // What a reader that knows no shapes shows instead: only when the shape gave
                // nothing of its own.
                if (shapeContent_) {
                    shapeContent_ = false;
                    return SkipGroup(pos);
                }
                break;
            case W::kPict:
                if (s.dest == Dest::kShape && !chr.hidden) {
                    shapeContent_ = true;
                    s.dest = Dest::kBody;
                } else if (s.dest != Dest::kBody || chr.hidden || optionsImagesNone_) {
                    return SkipGroup(pos);
                }
                EnterDest(Dest::kPicture);
                s.opens |= kOpensPicture;
                picture_ = Picture{};
                pictureGoalW_ = pictureGoalH_ = pictureW_ = pictureH_ = 0;
                pictureScaleX_ = pictureScaleY_ = 100;
                nibble_ = -1;
                break;
            case W::kShpPict:
                s.inShppict = true;
                s.opens |= kOpensShpPict;
                shapePlaced_ = false;
                shape_.usable = false;
                break;
            case W::kNonShpPict:
                if (shape_.pending && shape_.usable) {
                    return SkipGroup(pos);
                }
                s.inNonshppict = true;
                s.opens |= kOpensNonShpPict;
                break;
            case W::kPngBlip:
                picture_.format = PictureFormat::kPng;
                break;
            case W::kJpegBlip:
                picture_.format = PictureFormat::kJpeg;
                break;
            case W::kOtherBlip:
                picture_.format = PictureFormat::kOther;
                metafile_ = k.name != "dibitmap" && k.name != "wbitmap";
                break;
            case W::kPicW:
                pictureW_ = value;
                break;
            case W::kPicH:
                pictureH_ = value;
                break;
            case W::kPicWGoal:
                pictureGoalW_ = value;
                break;
            case W::kPicHGoal:
                pictureGoalH_ = value;
                break;
            case W::kPicScaleX:
                pictureScaleX_ = value;
                break;
            case W::kPicScaleY:
                pictureScaleY_ = value;
                break;
            case W::kField:
                if (fields_.size() < 64) {
                    fields_.emplace_back();
                    s.opens |= kOpensField;
                }
                break;
            case W::kFldInst:
                if (fields_.empty()) {
                    return SkipGroup(pos);
                }
                EnterDest(Dest::kInstruction);
                break;
            case W::kFldRslt:
                if (!fields_.empty() && s.dest == Dest::kBody) {
                    Field& f = fields_.back();
                    if (s.link == 0) {
                        std::string href = LinkTarget(f.instruction);
                        if (!href.empty()) {
                            info_.links.push_back(std::move(href));
                            f.link = static_cast<uint32_t>(info_.links.size());
                        }
                        s.link = f.link;
                    }
                }
                break;
            case W::kFootnote:
                if (s.dest != Dest::kBody || flows_.size() > 1 || chr.hidden) {
                    return SkipGroup(pos);
                }
                BeginNote();
                break;
            case W::kChftn:
                break;  // the reference is written as a number of its own
            case W::kBkmkStart:
                if (s.dest != Dest::kBody) {
                    return SkipGroup(pos);
                }
                EnterDest(Dest::kBookmark);
                s.opens |= kOpensBookmark;
                bookmark_.clear();
                break;
            case W::kPn:
                EnterDest(Dest::kPn);
                // The group's paragraph properties are those of the paragraph outside it.
                pnTarget_ = states_.size() >= 2 ? states_.size() - 2 : SIZE_MAX;
                if (PnTarget() != nullptr) {
                    PnTarget()->pnLevel = 1;
                    PnTarget()->pnStyle = ListStyle::kDecimal;
                    PnTarget()->pnStart = 1;
                }
                break;
            case W::kNestTableProps:
                s.nestProps = true;
                break;
            case W::kChar:
                Character(k.character);
                break;
            case W::kPar:
            case W::kSect:
                if (s.dest == Dest::kBody) {
                    EndParagraph();
                }
                break;
            case W::kPage:
                if (s.dest == Dest::kBody) {
                    EndParagraph();
                    pageBreak_ = true;
                }
                break;
            case W::kLine:
                if (Visible()) {
                    PutInline(InlineKind::kLineBreak);
                }
                break;
            case W::kTab:
                Tab();
                break;
            case W::kCell:
                if (s.dest == Dest::kBody) {
                    EndCell(1);
                }
                break;
            case W::kNestCell:
                if (s.dest == Dest::kBody) {
                    EndCell(std::max(2, TableLevel()));
                }
                break;
            case W::kRow:
                if (s.dest == Dest::kBody) {
                    EndRow(1);
                }
                break;
            case W::kNestRow:
                if (s.dest == Dest::kBody) {
                    EndRow(std::max(2, TableLevel()));
                }
                break;
            case W::kU: {
                int v = value;
                if (v < 0) {
                    v += 65536;
                }
                UnicodeUnit(static_cast<char32_t>(v & 0xFFFF));
                skip_ = s.uc;
                break;
            }
            case W::kUc:
                s.uc = static_cast<int8_t>(std::clamp(value, 0, 16));
                break;
            case W::kBin:
                break;
            case W::kPlain:
                chr = CharFormat{};
                chr.font = info_.defaultFont;
                break;
            case W::kB:
                chr.bold = on;
                break;
            case W::kI:
                chr.italic = on;
                break;
            case W::kUl:
                chr.underline = on ? Underline::kSingle : Underline::kNone;
                break;
            case W::kUlNone:
                chr.underline = Underline::kNone;
                break;
            case W::kUlDb:
                chr.underline = on ? Underline::kDouble : Underline::kNone;
                break;
            case W::kUlD:
                chr.underline = on ? Underline::kDotted : Underline::kNone;
                break;
            case W::kUlDash:
                chr.underline = on ? Underline::kDashed : Underline::kNone;
                break;
            case W::kUlWave:
                chr.underline = on ? Underline::kWavy : Underline::kNone;
                break;
            case W::kUlTh:
                chr.underline = on ? Underline::kThick : Underline::kNone;
                break;
            case W::kUlW:
                chr.underline = on ? Underline::kWord : Underline::kNone;
                break;
            case W::kStrike:
                chr.strike = on;
                break;
            case W::kStrikeD:
                chr.doubleStrike = on;
                break;
            case W::kSuper:
                chr.vertical = on ? 1 : 0;
                break;
            case W::kSub:
                chr.vertical = on ? -1 : 0;
                break;
            case W::kNoSuperSub:
                chr.vertical = 0;
                break;
            case W::kUp:
                chr.vertical = value > 0 ? 1 : 0;
                break;
            case W::kDn:
                chr.vertical = value > 0 ? -1 : 0;
                break;
            case W::kCaps:
                chr.caps = on;
                break;
            case W::kScaps:
                chr.smallCaps = on;
                break;
            case W::kV:
                chr.hidden = on;
                break;
            case W::kF:
                if (s.dest == Dest::kFontTable) {
                    fontEntry_ = FontIndex(value, true);
                } else {
                    chr.font = FontIndex(value, false);
                    UpdateDecoder();
                }
                break;
            case W::kFs:
                chr.size = static_cast<int16_t>(std::clamp(has_value ? value : 24, 1, 3276));
                break;
            case W::kCf:
                chr.color = ColorIndex(value);
                break;
            case W::kHighlight:
            case W::kCb:
                chr.background = ColorIndex(value);
                break;
            case W::kLang:
                if (info_.language == 0 && value > 0 && value != 1024) {
                    info_.language = value;
                }
                break;
            case W::kPard:
                para = ParagraphFormat{};
                break;
            case W::kQl:
                para.alignment = Alignment::kLeft;
                break;
            case W::kQc:
                para.alignment = Alignment::kCenter;
                break;
            case W::kQr:
                para.alignment = Alignment::kRight;
                break;
            case W::kQj:
                para.alignment = Alignment::kJustify;
                break;
            case W::kLi:
                para.left = value;
                break;
            case W::kRi:
                para.right = value;
                break;
            case W::kFi:
                para.first = value;
                break;
            case W::kSb:
                para.before = value;
                break;
            case W::kSa:
                para.after = value;
                break;
            case W::kSl:
                para.line = value;
                break;
            case W::kSlMult:
                para.lineMultiple = on;
                break;
            case W::kPageBb:
                para.pageBreakBefore = on;
                break;
            case W::kRtlPar:
                para.rtl = true;
                break;
            case W::kLtrPar:
                para.rtl = false;
                break;
            case W::kS:
                if (s.dest == Dest::kStyleSheet) {
                    styleNumber_ = value;
                    styleOutline_ = -1;
                    styleName_.clear();
                    s.opens |= kOpensStyle;
                } else {
                    para.style = value;
                }
                break;
            case W::kOutline:
                if (s.dest == Dest::kStyleSheet) {
                    styleOutline_ = value;
                } else {
                    para.outline = value;
                }
                break;
            case W::kInTbl:
                para.inTable = on;
                break;
            case W::kItap:
                para.tableLevel = std::clamp(value, 0, kMaxTableLevel);
                break;
            case W::kIlvl:
                para.listLevel = std::clamp(value, 0, kMaxListLevel);
                break;
            case W::kPnLvlBlt:
                if (PnTarget() != nullptr && s.dest == Dest::kPn) {
                    PnTarget()->pnLevel = 1;
                    PnTarget()->pnStyle = ListStyle::kBullet;
                }
                break;
            case W::kPnLvlBody:
                if (PnTarget() != nullptr && s.dest == Dest::kPn) {
                    PnTarget()->pnLevel = 1;
                }
                break;
            case W::kPnLvl:
                if (PnTarget() != nullptr && s.dest == Dest::kPn) {
                    PnTarget()->pnLevel = static_cast<int8_t>(std::clamp(value, 1, 9));
                }
                break;
            case W::kPnLvlCont:
                if (PnTarget() != nullptr && s.dest == Dest::kPn) {
                    PnTarget()->pnLevel = 0;
                }
                break;
            case W::kPnDec:
            case W::kPnUcLtr:
            case W::kPnLcLtr:
            case W::kPnUcRm:
            case W::kPnLcRm:
                if (PnTarget() != nullptr && s.dest == Dest::kPn &&
                    PnTarget()->pnStyle != ListStyle::kBullet) {
                    PnTarget()->pnStyle = k.word == W::kPnDec     ? ListStyle::kDecimal
                                          : k.word == W::kPnUcLtr ? ListStyle::kUpperAlpha
                                          : k.word == W::kPnLcLtr ? ListStyle::kLowerAlpha
                                          : k.word == W::kPnUcRm  ? ListStyle::kUpperRoman
                                                                  : ListStyle::kLowerRoman;
                }
                break;
            case W::kPnStart:
                if (PnTarget() != nullptr && s.dest == Dest::kPn) {
                    PnTarget()->pnStart = value;
                }
                break;
            case W::kTrowd: {
                RowFormat& def = RowDefinition(true);
                def = RowFormat{};
                cellDef_ = CellFormat{};
                border_ = nullptr;
                break;
            }
            case W::kCellx: {
                RowFormat& def = RowDefinition(false);
                cellDef_.right = value;
                if (def.cells.size() < 4096) {
                    def.cells.push_back(cellDef_);
                }
                cellDef_ = CellFormat{};
                border_ = nullptr;
                break;
            }
            case W::kTrhdr:
                RowDefinition(false).header = true;
                break;
            case W::kTrqc:
                RowDefinition(false).alignment = Alignment::kCenter;
                break;
            case W::kTrqr:
                RowDefinition(false).alignment = Alignment::kRight;
                break;
            case W::kTrleft:
                RowDefinition(false).left = value;
                break;
            case W::kClmgf:
                cellDef_.horizontal = Merge::kFirst;
                break;
            case W::kClmrg:
                cellDef_.horizontal = Merge::kContinue;
                break;
            case W::kClvmgf:
                cellDef_.vertical = Merge::kFirst;
                break;
            case W::kClvmrg:
                cellDef_.vertical = Merge::kContinue;
                break;
            case W::kClvertalt:
                cellDef_.valign = VerticalAlignment::kTop;
                break;
            case W::kClvertalc:
                cellDef_.valign = VerticalAlignment::kMiddle;
                break;
            case W::kClvertalb:
                cellDef_.valign = VerticalAlignment::kBottom;
                break;
            case W::kClcbpat:
                cellDef_.shading = ColorIndex(value);
                break;
            case W::kClbrdrt:
                border_ = &cellDef_.top;
                break;
            case W::kClbrdrl:
                border_ = &cellDef_.left;
                break;
            case W::kClbrdrb:
                border_ = &cellDef_.bottom;
                break;
            case W::kClbrdrr:
                border_ = &cellDef_.rightBorder;
                break;
            case W::kBrdrs:
            case W::kBrdrth:
            case W::kBrdrdb:
            case W::kBrdrdot:
            case W::kBrdrdash:
                if (border_ != nullptr) {
                    border_->style = k.word == W::kBrdrdb     ? 2
                                     : k.word == W::kBrdrdot  ? 3
                                     : k.word == W::kBrdrdash ? 4
                                                              : 1;
                    if (border_->width == 0) {
                        border_->width = 15;
                    }
                }
                break;
            case W::kOtherBorder:
                border_ = nullptr;
                break;
            case W::kBrdrnil:
                if (border_ != nullptr) {
                    *border_ = Border{};
                }
                break;
            case W::kBrdrw:
                if (border_ != nullptr) {
                    border_->width = static_cast<int16_t>(std::clamp(value, 0, 255));
                }
                break;
            case W::kBrdrcf:
                if (border_ != nullptr) {
                    border_->color = ColorIndex(value);
                }
                break;
            case W::kAnsi:
                SetDocumentPage(1252);
                break;
            case W::kMac:
                SetDocumentPage(10000);
                break;
            case W::kPc:
                SetDocumentPage(437);
                break;
            case W::kPca:
                SetDocumentPage(850);
                break;
            case W::kAnsiCpg:
                if (FindSingleBytePage(value) != nullptr || FindDoubleBytePage(value) != nullptr ||
                    value == 1252 || value == kUtf8CodePage) {
                    SetDocumentPage(value);
                }
                break;
            case W::kDeff:
                info_.defaultFont = FontIndex(value, true);
                if (s.dest == Dest::kBody) {
                    chr.font = info_.defaultFont;
                }
                break;
            case W::kDefLang:
                if (value > 0 && value != 1024) {
                    info_.language = value;
                }
                break;
            case W::kFcharset:
                if (s.dest == Dest::kFontTable && fontEntry_ >= 0) {
                    const int page = CodePageOfCharset(value);
                    info_.fonts[fontEntry_].codePage = page;
                }
                break;
            case W::kCpg:
                if (s.dest == Dest::kFontTable && fontEntry_ >= 0 &&
                    (FindSingleBytePage(value) != nullptr || FindDoubleBytePage(value) != nullptr ||
                     value == 1252)) {
                    info_.fonts[fontEntry_].codePage = value;
                }
                break;
            case W::kRed:
                color_.red = static_cast<uint8_t>(std::clamp(value, 0, 255));
                color_.automatic = false;
                break;
            case W::kGreen:
                color_.green = static_cast<uint8_t>(std::clamp(value, 0, 255));
                color_.automatic = false;
                break;
            case W::kBlue:
                color_.blue = static_cast<uint8_t>(std::clamp(value, 0, 255));
                color_.automatic = false;
                break;
        }
        return pos;
    }

    ParagraphFormat* PnTarget() {
        return pnTarget_ < states_.size() ? &states_[pnTarget_].para : nullptr;
    }

    // ---- tables of the document ----

    int FontIndex(int number, bool create) {
        if (number < 0 || number >= kMaxFontNumber) {
            return -1;
        }
        if (static_cast<size_t>(number) >= fontNumbers_.size()) {
            if (!create) {
                return -1;
            }
            fontNumbers_.resize(static_cast<size_t>(number) + 1, -1);
        }
        int& index = fontNumbers_[static_cast<size_t>(number)];
        if (index < 0 && create) {
            index = static_cast<int>(info_.fonts.size());
            Font font;
            font.codePage = documentPage_;
            info_.fonts.push_back(font);
        }
        return index;
    }

    int CodePageOf(int font) const {
        if (font < 0 || static_cast<size_t>(font) >= info_.fonts.size()) {
            return documentPage_;
        }
        const int page = info_.fonts[static_cast<size_t>(font)].codePage;
        // A font without a character set of its own (ANSI) reads in the document's page.
        return page == 1252 ? documentPage_ : page;
    }

    int16_t ColorIndex(int value) const {
        if (value <= 0 || static_cast<size_t>(value) >= info_.colors.size()) {
            return 0;
        }
        return static_cast<int16_t>(value);
    }

    void SetDocumentPage(int page) {
        documentPage_ = page;
        UpdateDecoder();
    }

    // The decoding of text bytes in the current font.
    void UpdateDecoder() {
        const int font = states_.back().chr.font;
        if (font == decoderFont_ && documentPage_ == decoderPage_) {
            return;
        }
        decoderFont_ = font;
        decoderPage_ = documentPage_;
        const int page = CodePageOf(font);
        lead_ = 0;
        doubleByte_ = FindDoubleBytePage(page);
        upper_ = FindSingleBytePage(page);
        symbol_ = page == kSymbolCodePage;
        symbolTable_ = symbol_ && font >= 0 &&
                       StartsWithNoCase(info_.fonts[static_cast<size_t>(font)].name, "symbol");
        utf8Page_ = page == kUtf8CodePage;
    }

    void EndStyle() {
        if (styleNumber_ < 0 || styleNumber_ >= 4096) {
            return;
        }
        StyleDef def;
        def.heading = HeadingOfStyleName(styleName_);
        if (styleOutline_ >= 0 && styleOutline_ <= 5) {
            def.heading = styleOutline_ + 1;
        }
        if (static_cast<size_t>(styleNumber_) >= styles_.size()) {
            styles_.resize(static_cast<size_t>(styleNumber_) + 1);
        }
        styles_[static_cast<size_t>(styleNumber_)] = def;
        styleNumber_ = -1;
    }

    RowFormat& RowDefinition(bool starting) {
        if (starting) {
            defLevel_ = TopState().nestProps ? std::max(2, TableLevel()) : 1;
        }
        if (rowDefs_.size() < static_cast<size_t>(defLevel_)) {
            rowDefs_.resize(static_cast<size_t>(defLevel_));
        }
        return rowDefs_[static_cast<size_t>(defLevel_ - 1)];
    }

    // ---- text ----

    bool Visible() const {
        const State& s = states_.back();
        return s.dest == Dest::kBody && !s.chr.hidden;
    }

    size_t ReadText(size_t pos) {
        State& s = TopState();
        groupStart_ = false;
        if (skip_ > 0) {
            // A fallback character of a \u: one unit, whatever its length.
            --skip_;
            size_t length = 1;
            if (utf8_ && data_[pos] >= 0x80) {
                DecodeUtf8Char(std::string_view(reinterpret_cast<const char*>(data_), size_), pos,
                               length);
            }
            return pos + length;
        }
        if (s.dest == Dest::kPicture) {
            return PictureHex(pos);
        }
        const size_t end = PlainRunEnd(pos);
        if (end > pos) {
            if (lead_ != 0 || symbol_) {
                for (size_t i = pos; i < end; ++i) {
                    TextByte(data_[i]);
                }
            } else {
                AsciiRun(reinterpret_cast<const char*>(data_ + pos), end - pos);
            }
            return end;
        }
        // One byte outside printable ASCII.
        const unsigned char c = data_[pos];
        if (c >= 0x80) {
            if (utf8_) {
                size_t length = 1;
                const uint32_t cp = DecodeUtf8Char(
                    std::string_view(reinterpret_cast<const char*>(data_), size_), pos, length);
                lead_ = 0;
                Character(cp);
                return pos + length;
            }
            TextByte(c);
        } else if (c == '\t') {
            Tab();
        }
        return pos + 1;
    }

    // The end of the run of printable ASCII other than braces and backslashes at `pos`,
    // eight bytes at a time.
    size_t PlainRunEnd(size_t pos) const {
        while (pos + 8 <= size_) {
            uint64_t v;
            std::memcpy(&v, data_ + pos, 8);
            // Bytes from 80, below 20 (the borrow), and the four others.
            const uint64_t stop = scan::HighBytes(v) | scan::BytesBelow(v, 0x20) |
                                  scan::BytesEqual(v, '{') | scan::BytesEqual(v, '}') |
                                  scan::BytesEqual(v, '\\') | scan::BytesEqual(v, 0x7F);
            if (stop != 0) {
                break;
            }
            pos += 8;
        }
        while (pos < size_ && kPlain.plain[data_[pos]]) {
            ++pos;
        }
        return pos;
    }

    size_t PictureHex(size_t pos) {
        std::string& bytes = picture_.bytes;
        while (pos < size_) {
            const unsigned char c = data_[pos];
            const int v = kHex.value[c];
            if (v >= 0) {
                if (nibble_ < 0) {
                    nibble_ = v;
                } else {
                    bytes.push_back(static_cast<char>(nibble_ * 16 + v));
                    nibble_ = -1;
                }
            } else if (c == '{' || c == '}' || c == '\\') {
                break;
            }
            ++pos;
        }
        return pos;
    }

    void AsciiRun(const char* p, size_t n) {
        switch (TopState().dest) {
            case Dest::kBody:
                if (!TopState().chr.hidden) {
                    BodyText(p, n);
                }
                break;
            default:
                for (size_t i = 0; i < n; ++i) {
                    Character(static_cast<unsigned char>(p[i]));
                }
        }
    }

    // A text byte in the current code page.
    void TextByte(uint8_t b) {
        if (symbol_) {
            Character(symbolTable_ ? SymbolChar(b) : char32_t{0xF000u + b});
            return;
        }
        if (doubleByte_ != nullptr) {
            if (lead_ != 0) {
                const char16_t c = DecodeDoubleByte(*doubleByte_, lead_, b);
                lead_ = 0;
                Character(c != 0 ? c : u'?');
                return;
            }
            if (IsLeadByte(*doubleByte_, b)) {
                lead_ = b;
                return;
            }
        }
        if (utf8Page_ && b >= 0x80) {
            Utf8PageByte(b);
            return;
        }
        utf8Need_ = 0;
        if (b < 0x80) {
            Character(b);
        } else if (upper_ != nullptr) {
            Character(upper_[b - 0x80]);
        } else {
            Character(Windows1252Char(b));
        }
    }

    // A byte of a UTF-8 sequence given byte by byte (\'hh) in a font of code page 65001.
    void Utf8PageByte(uint8_t b) {
        if (b >= 0xC0 && b < 0xF8) {
            if (utf8Need_ > 0) {
                Character(0xFFFD);
            }
            utf8Need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            utf8Value_ = b & (0x3Fu >> utf8Need_);
        } else if (b < 0xC0 && utf8Need_ > 0) {
            utf8Value_ = (utf8Value_ << 6) | (b & 0x3Fu);
            if (--utf8Need_ == 0) {
                Character(utf8Value_);
            }
        } else {
            utf8Need_ = 0;
            Character(0xFFFD);
        }
    }

    void EscapedByte(uint8_t b) {
        if (TopState().dest == Dest::kPicture) {
            return;
        }
        TextByte(b);
    }

    void UnicodeUnit(char32_t u) {
        lead_ = 0;
        if (u >= 0xD800 && u <= 0xDBFF) {
            high_ = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF && high_ != 0) {
            const char32_t cp = 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00);
            high_ = 0;
            Character(cp);
            return;
        }
        high_ = 0;
        Character(u);
    }

    // One character of the text, wherever the current destination wants it.
    void Character(char32_t c) {
        State& s = TopState();
        switch (s.dest) {
            case Dest::kBody:
                if (!s.chr.hidden) {
                    if (c < 0x80 && c >= 0x20) {
                        const char ch = static_cast<char>(c);
                        BodyText(&ch, 1);
                    } else {
                        std::string utf8;
                        AppendCodePoint(utf8, c);
                        BodyText(utf8.data(), utf8.size());
                    }
                }
                break;
            case Dest::kFontTable:
                if (fontEntry_ >= 0) {
                    std::string& name = info_.fonts[static_cast<size_t>(fontEntry_)].name;
                    if (c == ';') {
                        while (!name.empty() && name.back() == ' ') {
                            name.pop_back();
                        }
                        fontEntry_ = -1;
                    } else if (c == ' ' && name.empty()) {
                        // blanks before the name are layout of the table
                    } else if (name.size() < kMaxFontName) {
                        AppendCodePoint(name, c);
                    }
                }
                break;
            case Dest::kColorTable:
                if (c == ';' && info_.colors.size() < kMaxColors) {
                    info_.colors.push_back(color_);
                    color_ = Color{};
                }
                break;
            case Dest::kStyleSheet:
                if (styleNumber_ >= 0 && c != ';' && styleName_.size() < 64) {
                    AppendCodePoint(styleName_, c);
                }
                break;
            case Dest::kTitle:
                if (info_.title.size() < kMaxTitle) {
                    AppendCodePoint(info_.title, c);
                }
                break;
            case Dest::kInstruction:
                if (!fields_.empty() && fields_.back().instruction.size() < kMaxInstruction) {
                    AppendCodePoint(fields_.back().instruction, c);
                }
                break;
            case Dest::kListText:
                if (listText_.size() < 16) {
                    AppendCodePoint(listText_, c);
                }
                break;
            case Dest::kBookmark:
                if (bookmark_.size() < kMaxInstruction) {
                    AppendCodePoint(bookmark_, c);
                }
                break;
            default:
                break;
        }
    }

    void BodyText(const char* p, size_t n) {
        Paragraph& para = TopFlow().paragraph;
        const State& s = TopState();
        if (!para.inlines.empty()) {
            Inline& last = para.inlines.back();
            if (last.kind == InlineKind::kText && last.end == para.text.size() &&
                last.link == s.link && last.format == s.chr) {
                para.text.append(p, n);
                last.end = static_cast<uint32_t>(para.text.size());
                return;
            }
        }
        Inline& item = para.inlines.emplace_back();
        item.kind = InlineKind::kText;
        item.format = s.chr;
        item.link = s.link;
        item.begin = static_cast<uint32_t>(para.text.size());
        para.text.append(p, n);
        item.end = static_cast<uint32_t>(para.text.size());
    }

    Inline& PutInline(InlineKind kind) {
        Inline& item = TopFlow().paragraph.inlines.emplace_back();
        item.kind = kind;
        item.format = TopState().chr;
        item.link = TopState().link;
        return item;
    }

    void Tab() {
        if (Visible()) {
            PutInline(InlineKind::kTab);
        } else if (TopState().dest == Dest::kInstruction) {
            Character(' ');
        }
    }

    void PlaceAnchor() {
        if (bookmark_.empty() || flows_.size() > 1) {
            return;
        }
        std::string id = AnchorId(bookmark_);
        if (!anchors_.insert(id).second) {
            return;
        }
        Paragraph& para = TopFlow().paragraph;
        Inline& item = PutInline(InlineKind::kAnchor);
        item.begin = static_cast<uint32_t>(para.text.size());
        para.text += id;
        item.end = static_cast<uint32_t>(para.text.size());
    }

    // ---- pictures ----

    static int32_t Pixels(int64_t twips) {
        return static_cast<int32_t>(std::clamp<int64_t>(twips / 15, 0, 100000));
    }

    void PlacePicture(const State& s) {
        Picture& p = picture_;
        const std::string_view bytes = p.bytes;
        if (p.format == PictureFormat::kPng && !bytes.starts_with("\x89PNG\r\n\x1a\n")) {
            p.format = PictureFormat::kOther;
        }
        if (p.format == PictureFormat::kJpeg && !bytes.starts_with("\xFF\xD8\xFF")) {
            p.format = PictureFormat::kOther;
        }
        if (p.format == PictureFormat::kOther) {
            p.bytes.clear();
            p.bytes.shrink_to_fit();
        }
        const int64_t sx = pictureScaleX_ > 0 ? pictureScaleX_ : 100;
        const int64_t sy = pictureScaleY_ > 0 ? pictureScaleY_ : 100;
        if (pictureGoalW_ > 0 && pictureGoalH_ > 0) {
            p.width = Pixels(int64_t{pictureGoalW_} * sx / 100);
            p.height = Pixels(int64_t{pictureGoalH_} * sy / 100);
        } else if (pictureW_ > 0 && pictureH_ > 0) {
            // Bitmaps give pixels, metafiles hundredths of a millimetre.
            const bool metafile = p.format == PictureFormat::kOther && metafile_;
            const int64_t w = metafile ? int64_t{pictureW_} * 96 / 2540 : pictureW_;
            const int64_t h = metafile ? int64_t{pictureH_} * 96 / 2540 : pictureH_;
            p.width = static_cast<int32_t>(std::clamp<int64_t>(w * sx / 100, 0, 100000));
            p.height = static_cast<int32_t>(std::clamp<int64_t>(h * sy / 100, 0, 100000));
        }
        const bool usable = p.format != PictureFormat::kOther;
        Paragraph& para = TopFlow().paragraph;
        if (s.inNonshppict && shape_.pending && shape_.paragraph == Serial()) {
            // The alternative of a picture already placed: it serves only when that one was
            // of a format a page cannot show.
            if (usable && !shape_.usable && shape_.paragraph == Serial() &&
                shape_.index < para.pictures.size()) {
                para.pictures[shape_.index] = std::move(p);
                shape_.usable = true;
            }
            return;
        }
        const size_t index = para.pictures.size();
        para.pictures.push_back(std::move(p));
        Inline& item = para.inlines.emplace_back();
        item.kind = InlineKind::kPicture;
        item.link = states_.back().link;
        item.index = static_cast<uint32_t>(index);
        if (s.inShppict) {
            shapePlaced_ = true;
            shape_.paragraph = Serial();
            shape_.index = index;
            shape_.usable = usable;
        }
    }

    // ---- notes ----

    void BeginNote() {
        TopState().opens |= kOpensNote;
        notes_.emplace_back();
        Inline& ref = PutInline(InlineKind::kNoteReference);
        ref.index = static_cast<uint32_t>(notes_.size());
        ref.link = 0;
        Flow note;
        note.note = static_cast<int>(notes_.size() - 1);
        flows_.push_back(std::move(note));
        // A note's text starts with the formatting of the document, not of the reference.
        TopState().para = ParagraphFormat{};
        TopState().chr = CharFormat{};
        TopState().chr.font = info_.defaultFont;
        TopState().link = 0;
    }

    void EndNote() {
        if (!TopFlow().paragraph.Empty()) {
            EndParagraph();
        }
        CloseTablesDeeperThan(0);
        flows_.pop_back();
    }

    // ---- paragraphs and tables ----

    int TableLevel() const {
        const ParagraphFormat& p = states_.back().para;
        if (p.tableLevel > 0) {
            return p.tableLevel;
        }
        return p.inTable ? 1 : 0;
    }

    // Every paragraph of every flow has a number of its own.
    uint64_t Serial() const { return (paragraphs_ << 8) | flows_.size(); }

    void FinishParagraph(Paragraph& p) {
        ++paragraphs_;
        p.format = TopState().para;
        p.heading = 0;
        p.list = ListMark{};
        if (pageBreak_) {
            p.format.pageBreakBefore = true;
            pageBreak_ = false;
        }
        const ParagraphFormat& f = p.format;
        if (f.outline >= 0 && f.outline <= 5) {
            p.heading = f.outline + 1;
        } else if (f.style > 0 && static_cast<size_t>(f.style) < styles_.size()) {
            p.heading = styles_[static_cast<size_t>(f.style)].heading;
        }
        // \ls0 is a list where the document defines it (some writers count from 0).
        if (f.list > 0 || (f.list == 0 && overrides_.contains(0))) {
            p.list.key = f.list + 1;
            p.list.level = f.listLevel;
            MarkOfListText(p.list);
            const auto o = overrides_.find(f.list);
            if (o != overrides_.end()) {
                const auto l = listIndex_.find(o->second);
                if (l != listIndex_.end()) {
                    const ListDef& def = lists_[l->second];
                    if (static_cast<size_t>(f.listLevel) < def.levels.size()) {
                        p.list.style = def.levels[static_cast<size_t>(f.listLevel)].style;
                        p.list.start = def.levels[static_cast<size_t>(f.listLevel)].start;
                        p.list.ownNumber = false;
                    }
                }
            }
        } else if (f.pnLevel > 0) {
            p.list.key = -1;
            p.list.level = f.pnLevel - 1;
            p.list.style = f.pnStyle;
            p.list.start = f.pnStart;
        }
    }

    // A list the document does not define: its marker text ("3.", "b)") tells the kind.
    void MarkOfListText(ListMark& mark) {
        mark.style = ListStyle::kBullet;
        std::string_view t = listText_;
        while (!t.empty() && t.front() == ' ') {
            t.remove_prefix(1);
        }
        int number = 0;
        size_t digits = 0;
        while (digits < t.size() && digits < 6 && IsDigit(static_cast<unsigned char>(t[digits]))) {
            number = number * 10 + (t[digits++] - '0');
        }
        const auto closes = [&t](size_t at) {
            return at < t.size() && (t[at] == '.' || t[at] == ')');
        };
        if (digits > 0 && closes(digits)) {
            mark.style = ListStyle::kDecimal;
            mark.start = number;
            mark.ownNumber = true;
        } else if (t.size() >= 2 && closes(1) && t[0] >= 'a' && t[0] <= 'z') {
            mark.style = ListStyle::kLowerAlpha;
            mark.start = t[0] - 'a' + 1;
            mark.ownNumber = true;
        } else if (t.size() >= 2 && closes(1) && t[0] >= 'A' && t[0] <= 'Z') {
            mark.style = ListStyle::kUpperAlpha;
            mark.start = t[0] - 'A' + 1;
            mark.ownNumber = true;
        }
    }

    void EndParagraph() {
        Flow& f = TopFlow();
        const int level = TableLevel();
        if (level == 0 && f.tables.empty() && f.note < 0) {
            // A paragraph of the body goes to the sink at once, and its buffers serve the next.
            FinishParagraph(f.paragraph);
            std::swap(spare_.paragraph, f.paragraph);
            sink_.OnBlock(spare_, info_);
            Paragraph& used = spare_.paragraph;
            used.text.clear();
            used.inlines.clear();
            used.pictures.clear();
            std::swap(spare_.paragraph, TopFlow().paragraph);
        } else {
            Paragraph p = std::move(f.paragraph);
            f.paragraph = Paragraph{};
            FinishParagraph(p);
            Place(level, std::move(p));
        }
        listText_.clear();
    }

    void Place(int level, Paragraph&& p) {
        Flow& f = TopFlow();
        CloseTablesDeeperThan(level);
        if (level == 0) {
            Block block;
            block.paragraph = std::move(p);
            Emit(f, std::move(block));
            return;
        }
        OpenTablesTo(level);
        Block& block = f.tables[static_cast<size_t>(level - 1)].cell.blocks.emplace_back();
        block.paragraph = std::move(p);
    }

    void Emit(Flow& f, Block&& block) {
        if (f.note >= 0) {
            notes_[static_cast<size_t>(f.note)].push_back(std::move(block));
        } else {
            sink_.OnBlock(block, info_);
        }
    }

    void OpenTablesTo(int level) {
        Flow& f = TopFlow();
        while (f.tables.size() < static_cast<size_t>(level)) {
            f.tables.emplace_back();
        }
    }

    void CloseTablesDeeperThan(int level) {
        Flow& f = TopFlow();
        while (f.tables.size() > static_cast<size_t>(level)) {
            OpenTable& open = f.tables.back();
            if (!open.cell.blocks.empty() || !open.row.cells.empty()) {
                if (!open.cell.blocks.empty()) {
                    open.row.cells.push_back(std::move(open.cell));
                }
                FinishRow(open, static_cast<int>(f.tables.size()));
            }
            auto table = std::make_unique<Table>(std::move(open.table));
            f.tables.pop_back();
            if (table->rows.empty()) {
                continue;
            }
            Block block;
            block.table = std::move(table);
            if (f.tables.empty()) {
                Emit(f, std::move(block));
            } else {
                f.tables.back().cell.blocks.push_back(std::move(block));
            }
        }
    }

    void FinishRow(OpenTable& open, int level) {
        if (static_cast<size_t>(level) <= rowDefs_.size()) {
            open.row.format = rowDefs_[static_cast<size_t>(level - 1)];
        }
        open.table.rows.push_back(std::move(open.row));
        open.row = Row{};
    }

    void EndCell(int level) {
        Flow& f = TopFlow();
        if (!f.paragraph.Empty()) {
            Paragraph p = std::move(f.paragraph);
            f.paragraph = Paragraph{};
            FinishParagraph(p);
            Place(level, std::move(p));
        } else {
            CloseTablesDeeperThan(level);
            OpenTablesTo(level);
        }
        OpenTable& open = f.tables[static_cast<size_t>(level - 1)];
        open.row.cells.push_back(std::move(open.cell));
        open.cell = Cell{};
    }

    void EndRow(int level) {
        Flow& f = TopFlow();
        if (!f.paragraph.Empty() ||
            (f.tables.size() >= static_cast<size_t>(level) &&
             !f.tables[static_cast<size_t>(level - 1)].cell.blocks.empty())) {
            EndCell(level);
        }
        CloseTablesDeeperThan(level);
        OpenTablesTo(level);
        FinishRow(f.tables[static_cast<size_t>(level - 1)], level);
    }

    void Finish() {
        while (flows_.size() > 1) {
            EndNote();
        }
        if (!TopFlow().paragraph.Empty()) {
            EndParagraph();
        }
        CloseTablesDeeperThan(0);
        sink_.OnEnd(notes_, info_);
    }

    const unsigned char* data_;
    size_t size_;
    bool utf8_;
    DocumentSink& sink_;
    bool optionsImagesNone_ = false;

    std::vector<State> states_;
    std::vector<Flow> flows_;
    std::vector<Field> fields_;
    DocumentInfo info_;
    std::vector<std::vector<Block>> notes_;
    int skip_ = 0;             // fallback units of a \u still to skip
    bool groupStart_ = false;  // nothing read yet in the group just opened
    char32_t high_ = 0;

    // decoding
    int documentPage_ = 1252;
    int decoderFont_ = -2;
    int decoderPage_ = 0;
    bool symbolTable_ = false;
    uint8_t lead_ = 0;
    const DoubleBytePage* doubleByte_ = nullptr;
    const char16_t* upper_ = nullptr;
    bool symbol_ = false;
    bool utf8Page_ = false;
    int utf8Need_ = 0;
    char32_t utf8Value_ = 0;

    // the document's tables
    std::vector<int> fontNumbers_;
    int fontEntry_ = -1;
    Color color_;
    std::vector<StyleDef> styles_;
    int styleNumber_ = -1;
    int styleOutline_ = -1;
    std::string styleName_;
    std::vector<ListDef> lists_;
    std::unordered_map<int, size_t> listIndex_;
    std::unordered_map<int, int> overrides_;
    ListLevelDef level_;
    int overrideLs_ = 0;
    int overrideList_ = 0;
    size_t pnTarget_ = SIZE_MAX;  // the group whose paragraph a \pn group describes

    // tables
    std::vector<RowFormat> rowDefs_;
    int defLevel_ = 1;
    CellFormat cellDef_;
    Border* border_ = nullptr;
    bool pageBreak_ = false;
    Block spare_;  // holds a paragraph of the body while the sink writes it
    uint64_t paragraphs_ = 0;

    // pictures, bookmarks
    Picture picture_;
    int nibble_ = -1;
    int32_t pictureW_ = 0, pictureH_ = 0, pictureGoalW_ = 0, pictureGoalH_ = 0;
    int32_t pictureScaleX_ = 100, pictureScaleY_ = 100;
    bool metafile_ = false;
    ShapePicture shape_;
    bool shapePlaced_ = false;
    bool shapeContent_ = false;  // the shape being read gave a picture or a text box
    std::string bookmark_;
    std::string listText_;  // the marker of the paragraph's list item
    std::unordered_set<std::string> anchors_;
};

}  // namespace

size_t GroupDepthBound(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    // Without \bin data, a word of 64 bytes whose backslashes stand apart is taken at once: the
    // byte after each backslash is escaped. Other words go brace by brace and escape by escape.
    const bool binary = scan::FindText(bytes, std::string_view("\\bin")) != std::string_view::npos;
    constexpr size_t kBlock = 64 * 64;
    uint64_t braces[kBlock / 64];
    uint64_t backslashes[kBlock / 64];
    size_t depth = 0;
    size_t deepest = 0;
    const auto brace = [&](unsigned char c) {
        if (c == '{') {
            deepest = std::max(deepest, ++depth);
        } else {
            depth -= depth > 0 ? 1 : 0;
        }
    };
    size_t pos = 0;  // the first byte not yet taken
    while (pos < size) {
        const size_t base = pos;
        const size_t end = base + std::min(kBlock, size - base);
        scan::MatchMasks(bytes.data() + base, bytes.data() + end, scan::CharSet{'{', '}'}, braces);
        scan::MatchMasks(bytes.data() + base, bytes.data() + end, scan::CharSet{'\\'}, backslashes);
        for (size_t k = 0; base + 64 * k < end; ++k) {
            const size_t start = base + 64 * k;
            const size_t stop = std::min(start + 64, end);
            if (pos >= stop) {
                continue;  // inside an escape
            }
            uint64_t b = backslashes[k];
            if (!binary && pos <= start + 1) {
                const uint64_t carried = pos == start + 1 ? 1 : 0;  // escaped from the word before
                b &= ~carried;
                if ((b & (b << 1)) == 0) {
                    const uint64_t escaped = (b << 1) | carried;
                    for (uint64_t m = (braces[k]) & ~escaped; m != 0; m &= m - 1) {
                        brace(data[start + static_cast<size_t>(std::countr_zero(m))]);
                    }
                    pos = stop + static_cast<size_t>(b >> 63);
                    continue;
                }
            }
            for (uint64_t m = braces[k] | backslashes[k]; m != 0 && pos < stop; m &= m - 1) {
                const size_t at = start + static_cast<size_t>(std::countr_zero(m));
                if (at < pos) {
                    continue;  // inside an escape
                }
                pos = at + 1;
                if (data[at] == '\\') {
                    pos = PastEscape(data, size, pos);
                } else {
                    brace(data[at]);
                }
            }
            pos = std::max(pos, stop);
        }
        pos = std::max(pos, end);
    }
    return deepest;
}

void ReadRtf(std::string_view bytes, TextBytes textBytes, DocumentSink& sink) {
    Reader reader(bytes, textBytes, sink);
    reader.Run();
}

}  // namespace plenq::document
