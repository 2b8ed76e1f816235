// A single pass over the document with a stack of group states. Every step consumes input,
// and nothing is ever re-read, so the time is linear in the input. Runs of text and of
// skipped destinations are found with a scan for the few bytes that end them; the text goes
// straight into the output in its final encoding.
#include "plaintext/rtf_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <type_traits>
#include <vector>

#include "common/chars.h"
#include "common/code_pages.h"
#include "common/scan.h"
#include "common/text_encoding.h"
#include "plaintext/rtf_input.h"

namespace plenq::detail {
namespace {

// The steps of the main loop, kept inside it.
#if defined(__GNUC__)
#define PLENQ_LOOP_STEP [[gnu::always_inline]] inline
#else
#define PLENQ_LOOP_STEP inline
#endif

// Hard caps against hostile input: deeper groups share the state of the deepest kept one,
// longer names can match no keyword, and longer numbers saturate.
constexpr size_t kMaxGroupDepth = 4096;
constexpr size_t kMaxWordLength = 32;
constexpr size_t kMaxDigits = 10;
constexpr int kMaxTableLevel = 64;
constexpr int kMaxRowCells = 63;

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
    {"mac", Kind::kDocumentPage, 0, 10000},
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

// Control words are looked up by a hash of their first eight letters and their length. A name
// of up to eight letters is found without comparing any text.
constexpr size_t kKeyLetters = 8;

// The first eight letters (fewer when the name is shorter) as one number, the first letter in
// the lowest byte.
constexpr uint64_t NameKey(const char* name, size_t length) {
    uint64_t key = 0;
    for (size_t i = 0; i < length && i < kKeyLetters; ++i) {
        key |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    }
    return key;
}

// Each keyword has a slot of its own: the multiplier of the hash is chosen (when this file is
// compiled) so that no two keywords share one, and a lookup reads a single slot. The slot holds
// the keyword's key too, so that the key is compared without first finding the keyword (most
// control words of a document are not keywords of the reader).
constexpr int kSlotBits = 11;
static_assert(std::size(kKeywords) < 255);

struct KeywordIndex {
    uint64_t multiplier = 0x9E3779B97F4A7C15u;
    uint8_t slots[size_t{1} << kSlotBits] = {};  // index + 1 of the keyword; 0 for none
    uint64_t keys[size_t{1} << kSlotBits] = {};  // NameKey of the slot's keyword; 0 for none

    constexpr size_t Slot(uint64_t key, size_t length) const {
        return static_cast<size_t>(((key ^ (uint64_t{length} << 59)) * multiplier) >>
                                   (64 - kSlotBits));
    }

    constexpr KeywordIndex() {
        for (;; multiplier += 0x2545F4914F6CDD1Eu) {
            bool taken = false;
            for (size_t i = 0; i < std::size(slots); ++i) {
                slots[i] = 0;
                keys[i] = 0;
            }
            for (size_t k = 0; k < std::size(kKeywords) && !taken; ++k) {
                const std::string_view name = kKeywords[k].name;
                const uint64_t key = NameKey(name.data(), name.size());
                const size_t slot = Slot(key, name.size());
                taken = slots[slot] != 0;
                slots[slot] = static_cast<uint8_t>(k + 1);
                keys[slot] = key;
            }
            if (!taken) {
                return;
            }
        }
    }
};
constexpr KeywordIndex kKeywordIndex;

// `key` is NameKey of the name (never 0: a name has a letter); `name` holds its letters.
inline const Keyword* FindKeyword(uint64_t key, const char* name, size_t length) {
    const size_t slot = kKeywordIndex.Slot(key, length);
    if (kKeywordIndex.keys[slot] != key) {
        return nullptr;
    }
    const Keyword& keyword = kKeywords[kKeywordIndex.slots[slot] - 1];
    if (keyword.name.size() != length ||
        (length > kKeyLetters && keyword.name.substr(kKeyLetters) !=
                                     std::string_view(name + kKeyLetters, length - kKeyLetters))) {
        return nullptr;
    }
    return &keyword;
}

constexpr auto IsLetter = text::IsLetter<uint32_t>;
constexpr auto IsDigitChar = text::IsDigit<uint32_t>;

// The end of the run of characters of one class that starts at `pos`: in a document of bytes
// sixteen at a time (`classes` picks the class's mask), the rest one at a time.
template <class Source, class Classes, class One>
size_t ClassRunEnd(const Source& source, size_t pos, Classes classes, One inClass) {
    if constexpr (Source::kBytes) {
        for (; pos + 16 <= source.size(); pos += 16) {
            const uint32_t others = ~classes(scan::ClassifyAscii16(source.data() + pos));
            if ((others & 0xFFFF) != 0) {
                return pos + static_cast<size_t>(std::countr_zero(others));
            }
        }
    }
    while (pos < source.size() && inClass(source.Peek(pos))) {
        ++pos;
    }
    return pos;
}
constexpr auto kLetters = [](scan::AsciiClasses c) { return c.letters; };
constexpr auto kDigits = [](scan::AsciiClasses c) { return c.digits; };

struct HexDigits {
    int8_t value[256];
    constexpr HexDigits() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                              : int8_t{-1};
        }
    }
};
constexpr HexDigits kHexDigits;

int HexValue(uint32_t c) {
    return c < 256 ? kHexDigits.value[c] : -1;
}

// The bytes that end a run of text: group braces, backslashes, the line ends that the reader
// ignores and NUL, which the control does not keep. In a document, bytes beyond ASCII end
// runs too (the code page decodes them), so that a run is ASCII that goes out as it is.
constexpr scan::CharSet kRunEnds = scan::CharSet{'{', '}', '\\', '\r', '\n', '\0'}.AndBeyondAscii();

// The document's bytes with the positions of the bytes that end runs, found a window of
// 512 bytes at a time as the reader moves on.
template <class Bytes>
class Indexed : public Bytes {
  public:
    explicit Indexed(const Bytes& bytes) : Bytes(bytes) {}
    using Bytes::data;
    using Bytes::size;

    // The first byte at or after `pos` that ends a run, or size().
    size_t RunEnd(size_t pos) const {
        while (pos < size()) {
            if (pos < window_ || pos >= windowEnd_) {
                Fill(pos & ~size_t{63});
            }
            const size_t offset = pos - window_;
            const uint64_t mask = masks_[offset / 64] >> (offset % 64);
            if (mask != 0) {
                return pos + static_cast<size_t>(std::countr_zero(mask));
            }
            pos = window_ + (offset / 64 + 1) * 64;
        }
        return size();
    }

  private:
    static constexpr size_t kWindow = 512;

    void Fill(size_t from) const {
        window_ = from;
        windowEnd_ = std::min(from + kWindow, size());
        scan::MatchMasks(data() + from, data() + windowEnd_, kRunEnds, masks_);
    }

    mutable size_t window_ = 0;
    mutable size_t windowEnd_ = 0;
    mutable uint64_t masks_[kWindow / 64] = {};
};

template <class Bytes>
size_t RunEnd(const Indexed<Bytes>& source, size_t pos) {
    return source.RunEnd(pos);
}

template <class Source>
size_t RunEnd(const Source& source, size_t pos) {
    for (; pos < source.size(); ++pos) {
        const uint32_t c = source.Peek(pos);
        if (kRunEnds.Contains(c)) {
            break;
        }
    }
    return pos;
}

// A code unit's value, bytes taken as unsigned.
uint32_t UnitValue(char c) {
    return static_cast<unsigned char>(c);
}
uint32_t UnitValue(char16_t c) {
    return c;
}

// How the current code page turns text bytes into characters.
struct PageDecoder {
    enum class Kind : uint8_t { kSingleByte, kDoubleByte, kUtf8, kSymbol };
    Kind kind = Kind::kSingleByte;
    const char16_t* upper = nullptr;  // bytes 80..FF of a single-byte page, and of a double-byte
                                      // page's single bytes
    const DoubleBytePage* doubleByte = nullptr;
};

const char16_t* Windows1252Upper() {
    static const auto table = [] {
        std::u16string upper(128, u'\0');
        for (size_t b = 0; b < 128; ++b) {
            upper[b] = Windows1252Char(static_cast<unsigned char>(0x80 + b));
        }
        return upper;
    }();
    return table.data();
}

PageDecoder DecoderOf(int page) {
    PageDecoder decoder;
    if (page == kUtf8CodePage) {
        decoder.kind = PageDecoder::Kind::kUtf8;
        return decoder;
    }
    if (page == kSymbolCodePage) {
        decoder.kind = PageDecoder::Kind::kSymbol;
        return decoder;
    }
    decoder.doubleByte = FindDoubleBytePage(page);
    if (decoder.doubleByte != nullptr) {
        decoder.kind = PageDecoder::Kind::kDoubleByte;
    }
    decoder.upper = FindSingleBytePage(page);
    if (decoder.upper == nullptr) {
        decoder.upper = Windows1252Upper();
    }
    return decoder;
}

// What the code page gives for a byte sequence it cannot read.
char16_t DefaultCharacter(int page) {
    return page == 932 ? u'\u30FB' : u'?';
}

// The text as it is written: UTF-8 (char) or UTF-16 (char16_t). Positions count code units
// of the output from the start of the text, including what has already gone to a sink. The
// string keeps spare room beyond the text, so that short pieces are copied without a check
// of the room for each.
template <class Out>
class TextOutput {
  public:
    using String = std::basic_string<Out>;

    size_t size() const { return flushed_ + used_; }
    size_t Flushed() const { return flushed_; }
    bool IsSpaceAt(size_t pos) const { return text_[pos - flushed_] == Out(' '); }

    // One UTF-16 unit of text. In UTF-8 a high surrogate waits for its low one; a surrogate
    // without its partner becomes U+FFFD.
    void Put(char16_t c) {
        Out* o = Room(6);  // at most a replacement character and a character of three bytes
        if constexpr (std::is_same_v<Out, char16_t>) {
            *o++ = c;
        } else {
            if (pendingHigh_ != 0) {
                if (c >= 0xDC00 && c <= 0xDFFF) {
                    const uint32_t cp = 0x10000 + ((pendingHigh_ - 0xD800u) << 10) + (c - 0xDC00u);
                    pendingHigh_ = 0;
                    *o++ = static_cast<char>(0xF0 | (cp >> 18));
                    *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
                    used_ = static_cast<size_t>(o - text_.data());
                    return;
                }
                pendingHigh_ = 0;
                o = Replacement(o);
            }
            if (c < 0x80) {
                *o++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *o++ = static_cast<char>(0xC0 | (c >> 6));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDBFF) {
                pendingHigh_ = c;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                o = Replacement(o);
            } else {
                *o++ = static_cast<char>(0xE0 | (c >> 12));
                *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        used_ = static_cast<size_t>(o - text_.data());
    }

    // ASCII characters, of the text or of the layout (CR, LF, tab).
    void PutAscii(char c) {
        Settle();
        *Room(1) = static_cast<Out>(c);
        ++used_;
    }
    // `readable` is the end of the memory that holds the characters: fixed pieces of 16 bytes
    // or more are copied where it has them.
    void PutAscii(const char* p, size_t n, const char* readable = nullptr) {
        Settle();
        Out* o = Room(n + 32);
        if constexpr (std::is_same_v<Out, char>) {
            if (readable != nullptr && static_cast<size_t>(readable - p) >= n + 32) {
                // Most runs are shorter than 32 bytes.
                std::memcpy(o, p, 32);
                for (size_t i = 32; i < n; i += 16) {
                    std::memcpy(o + i, p + i, 16);
                }
            } else {
                std::memcpy(o, p, n);
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                o[i] = static_cast<unsigned char>(p[i]);
            }
        }
        used_ += n;
    }

    // ASCII characters given as UTF-16 units.
    void PutAscii(const char16_t* p, size_t n, const char16_t* /*readable*/) {
        Settle();
        Out* o = Room(n);
        for (size_t i = 0; i < n; ++i) {
            o[i] = static_cast<Out>(p[i]);
        }
        used_ += n;
    }

    // `pairs` times CR LF inserted at `pos`.
    void InsertLineEnds(size_t pos, size_t pairs) {
        const size_t at = pos - flushed_;
        Out* o = Room(2 * pairs);
        std::copy_backward(o - (used_ - at), o, o + 2 * pairs);
        for (size_t i = 0; i < pairs; ++i) {
            text_[at + 2 * i] = Out('\r');
            text_[at + 2 * i + 1] = Out('\n');
        }
        used_ += 2 * pairs;
    }

    void Truncate(size_t pos) { used_ = pos - flushed_; }

    // A high surrogate still waiting for its partner is written as U+FFFD.
    void Settle() {
        if constexpr (std::is_same_v<Out, char>) {
            if (pendingHigh_ != 0) {
                pendingHigh_ = 0;
                Replacement(Room(3));
                used_ += 3;
            }
        }
    }

    // The text up to `pos` goes to the sink; `skip` units at its start are dropped.
    void FlushTo(size_t pos, size_t skip, BasicSink<Out>& sink) {
        const size_t n = pos - flushed_;
        if (n > skip) {
            sink.Write(std::basic_string_view<Out>(text_.data() + skip, n - skip));
        }
        std::copy(text_.data() + n, text_.data() + used_, text_.data());
        used_ -= n;
        flushed_ = pos;
    }

  private:
    // The end of the text, with room for `n` more units.
    Out* Room(size_t n) {
        if (text_.size() - used_ < n) [[unlikely]] {
            Grow(n);
        }
        return text_.data() + used_;
    }
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void
    Grow(size_t n) {
        text_.resize(std::max(2 * text_.size(), used_ + n + 64));
    }

    static Out* Replacement(Out* o) {
        *o++ = static_cast<char>(0xEF);
        *o++ = static_cast<char>(0xBF);
        *o++ = static_cast<char>(0xBD);
        return o;
    }

    String text_;  // text_.size() is the room; the text is its first used_ units
    size_t used_ = 0;
    size_t flushed_ = 0;
    char16_t pendingHigh_ = 0;
};

// kObject: an object's own words are skipped, but its \result shows.
enum class Destination : uint8_t { kText, kSkip, kFontTable, kObject };

struct GroupState {
    Destination destination = Destination::kText;
    int unicodeSkip = 1;
    int font = -1;  // -1: the default font
    // Set on the group that holds a \pict: 1 any picture, 2 a metafile (Wine shows only those).
    uint8_t picture = 0;
    bool inPicture = false;  // inside a \pict group, at any depth
    // Nesting level of the paragraph's table (\intbl, \itapN), 0 outside tables; paragraph
    // properties are saved with the group too.
    int tableLevel = 0;
};

template <class Out>
class Reader {
  public:
    Reader(ReadOptions options, BasicSink<Out>& sink)
        : options_(options), sink_(sink), flushAt_(std::max<size_t>(options.flushBytes, 1)) {}

    template <class Source>
    void ReadRtf(const Source& source) {
        size_t pos = 0;
        if constexpr (Source::kBytes) {
            Parse(Indexed<Source>(source), pos);
        } else {
            Parse(source, pos);
        }
    }
    template <class Source>
    void ShowPlainText(const Source& source);

    // The end of the document: the last changes to the text, which then goes to the sink.
    void Finish();

  private:
    // Each returns false once the outermost group has closed: the rest of the input is ignored.
    template <class Source>
    bool Parse(const Source& source, size_t& pos);
    template <class Source>
    bool ReadControl(const Source& source, size_t& pos);
    template <class Source>
    bool ReadText(const Source& source, size_t& pos);
    template <class Source>
    bool ReadTextRun(const Source& source, size_t& pos);
    template <class Source>
    bool SkipBinary(const Source& source, size_t& pos, size_t n);
    // RTF bytes standing for a character of the document that Windows-1252 cannot hold.
    bool ParseEscaped(std::string_view bytes) {
        size_t pos = 0;
        return Parse(Windows1252Source(bytes), pos);
    }

    void OpenGroup();
    bool CloseGroup();  // false once the outermost group has closed
    void ApplyWord(const Keyword& keyword, bool has_value, int value);
    void ApplySymbol(uint32_t c);
    void TextCharacter(uint8_t b);  // a character of the text that is not part of RTF syntax
    void TextByte(uint8_t b);
    // `readable` is the end of the memory the run lies in.
    template <class Unit>
    void TextBytes(const Unit* p, const Unit* end, const Unit* readable);
    void Emit(char16_t c);
    void Paragraph();
    void FlushLead();
    void Utf8Byte(uint8_t b);
    // Before anything is written into a paragraph of a table: the rows it opens.
    void BeginContent() {
        if (rows_.size() < static_cast<size_t>(state_.tableLevel)) {
            OpenRows();
        }
    }
    void OpenRows();
    void EndCell();
    void EndRow();
    int& RowBoundaries();            // \cellx count of the current level's row definition
    bool LooksLikeMetafile() const;  // Wine shows only pictures it can load
    int CurrentCodePage() const;
    const PageDecoder& CurrentDecoder();
    void CodePagesChanged() { decoderFont_ = kNoFont; }
    bool Skipping() const { return state_.destination != Destination::kText; }
    // Consumes one fallback character of a \u; true when one was consumed.
    bool ConsumeFallback();

    // The text up to the point that nothing later can change goes to the sink, when enough
    // has been collected.
    void MaybeFlush() {
        if (out_.size() - out_.Flushed() >= flushAt_) {
            Flush(FinalTextEnd());
        }
    }
    // Text that is not RTF changes only at its end.
    void MaybeFlushPlainText() {
        if (out_.size() - out_.Flushed() >= flushAt_) {
            Flush(out_.size());
        }
    }
    size_t FinalTextEnd() const;
    void Flush(size_t end);

    ReadOptions options_;
    BasicSink<Out>& sink_;
    size_t flushAt_;
    bool textStarted_ = false;  // a character other than a space has gone to the sink
    TextOutput<Out> out_;

    GroupState state_;
    std::vector<GroupState> stack_;
    size_t depth_ = 0;  // may exceed the stack once the cap is reached

    int fallbackLeft_ = 0;
    bool ignorablePending_ = false;

    int documentPage_ = 1252;
    bool ansiCodePage_ = false;  // \ansicpg named the document's page
    int defaultFont_ = 0;        // \deffN, font 0 when the document names none
    int tableFont_ = -1;         // the font entry being read in the font table
    std::map<int, int> fontPages_;
    int FontPageOfDefaultSet() const { return options_.model == ControlModel::kWine ? 1252 : 0; }
    static constexpr int kNoFont = INT32_MIN;
    int decoderFont_ = kNoFont;  // the font `decoder_` was last used for
    int decoderPage_ = kNoFont;  // and its code page (no number reads as INT32_MIN)
    PageDecoder decoder_;
    uint8_t pendingLead_ = 0;  // first byte of a two-byte character
    std::string pictureHead_;  // the first hex digits of the last picture's data
    uint32_t utf8Value_ = 0;   // code page 65001: the character being read
    int utf8Left_ = 0;         // and its continuation bytes still to come
    bool groupStart_ = false;  // nothing read yet in the current group

    // Tables as the control keeps them: a row opens with a paragraph mark put before the
    // paragraph that starts it (one per nesting level), each cell ends with a tab, the row
    // ends with a paragraph mark. A row still open at the end of the document is dropped.
    struct OpenRow {
        size_t start;
        int cells;
    };
    std::vector<OpenRow> rows_;
    int cellBoundaries_[kMaxTableLevel + 1] = {};
    size_t paragraphStart_ = 0;
    size_t paragraphMarkEnd_ = SIZE_MAX;
};

template <class Out>
void Reader<Out>::OpenGroup() {
    fallbackLeft_ = 0;
    ++depth_;
    if (depth_ <= kMaxGroupDepth) {
        stack_.push_back(state_);
        state_.picture = 0;
    }
}

template <class Out>
bool Reader<Out>::CloseGroup() {
    fallbackLeft_ = 0;
    ignorablePending_ = false;
    if (depth_ == 0) {
        return false;
    }
    if (depth_ <= kMaxGroupDepth) {
        const uint8_t picture = state_.picture;
        state_ = stack_.back();
        stack_.pop_back();
        // Windows shows a picture as the object character U+FFFC; Wine shows a metafile as
        // a space and other pictures not at all.
        if (options_.model == ControlModel::kWindows && picture != 0) {
            Emit(u'\uFFFC');
        } else if (options_.model == ControlModel::kWine && picture == 2 && LooksLikeMetafile()) {
            Emit(u' ');
        }
    }
    --depth_;
    return depth_ > 0;
}

template <class Out>
bool Reader<Out>::LooksLikeMetafile() const {
    // A Windows metafile header (plain or placeable), or an enhanced metafile record.
    return pictureHead_ == "01000900" || pictureHead_ == "02000900" || pictureHead_ == "d7cdc69a" ||
           pictureHead_ == "01000000";
}

template <class Out>
int Reader<Out>::CurrentCodePage() const {
    const int font = state_.font >= 0 ? state_.font : defaultFont_;
    const auto it = fontPages_.find(font);
    if (it != fontPages_.end() && it->second != 0) {
        return it->second;
    }
    return documentPage_;
}

template <class Out>
PLENQ_LOOP_STEP const PageDecoder& Reader<Out>::CurrentDecoder() {
    const int font = state_.font >= 0 ? state_.font : defaultFont_;
    if (font != decoderFont_) {
        const int page = CurrentCodePage();
        if (page != decoderPage_) {
            decoder_ = DecoderOf(page);
            decoderPage_ = page;
        }
        decoderFont_ = font;
    }
    return decoder_;
}

template <class Out>
void Reader<Out>::OpenRows() {
    const size_t level = static_cast<size_t>(state_.tableLevel);
    const size_t opening = level - rows_.size();
    out_.InsertLineEnds(paragraphStart_, opening);
    for (size_t i = 0; i < opening; ++i) {
        rows_.push_back(OpenRow{paragraphStart_ + 2 * i, 0});
    }
    paragraphStart_ += opening * 2;
}

template <class Out>
void Reader<Out>::Emit(char16_t c) {
    if (Skipping()) {
        return;
    }
    BeginContent();
    out_.Put(c);
}

template <class Out>
void Reader<Out>::Paragraph() {
    if (Skipping()) {
        return;
    }
    BeginContent();
    out_.PutAscii("\r\n", 2);
    paragraphStart_ = out_.size();
    paragraphMarkEnd_ = out_.size();
    MaybeFlush();
}

// \cell and \nestcell both end a cell of the innermost open row.
template <class Out>
void Reader<Out>::EndCell() {
    if (Skipping() || state_.tableLevel == 0) {
        return;
    }
    BeginContent();
    out_.PutAscii('\t');
    ++rows_.back().cells;
    paragraphStart_ = out_.size();
}

template <class Out>
void Reader<Out>::EndRow() {
    if (Skipping() || rows_.empty()) {
        return;
    }
    // The control completes a row to its defined cells, and adds one to a row without any.
    const int boundaries =
        cellBoundaries_[rows_.size() < kMaxTableLevel ? rows_.size() : kMaxTableLevel];
    int missing = boundaries == 0 ? 1 : boundaries - rows_.back().cells;
    for (; missing > 0; --missing) {
        out_.PutAscii('\t');
    }
    out_.PutAscii("\r\n", 2);
    rows_.pop_back();
    paragraphStart_ = out_.size();
    MaybeFlush();
}

template <class Out>
int& Reader<Out>::RowBoundaries() {
    return cellBoundaries_[state_.tableLevel > 0 ? state_.tableLevel : 1];
}

template <class Out>
bool Reader<Out>::ConsumeFallback() {
    if (fallbackLeft_ <= 0) {
        return false;
    }
    --fallbackLeft_;
    return true;
}

// A lead byte that no trail byte follows still shows, as the code page's default character.
template <class Out>
void Reader<Out>::FlushLead() {
    utf8Left_ = 0;
    if (pendingLead_ != 0) {
        pendingLead_ = 0;
        Emit(DefaultCharacter(CurrentCodePage()));
    }
}

// A broken sequence shows nothing; stray continuation bytes are dropped.
template <class Out>
void Reader<Out>::Utf8Byte(uint8_t b) {
    if (b < 0x80) {
        utf8Left_ = 0;
        if (b != 0) {
            Emit(static_cast<char16_t>(b));
        }
    } else if ((b & 0xC0) == 0x80) {
        if (utf8Left_ > 0) {
            utf8Value_ = (utf8Value_ << 6) | (b & 0x3Fu);
            if (--utf8Left_ == 0) {
                if (utf8Value_ >= 0x10000) {
                    Emit(static_cast<char16_t>(0xD800 + ((utf8Value_ - 0x10000) >> 10)));
                    Emit(static_cast<char16_t>(0xDC00 + ((utf8Value_ - 0x10000) & 0x3FF)));
                } else {
                    Emit(static_cast<char16_t>(utf8Value_));
                }
            }
        }
    } else if (b >= 0xC2 && b <= 0xF4) {
        utf8Left_ = b >= 0xF0 ? 3 : (b >= 0xE0 ? 2 : 1);
        utf8Value_ = b & (0x3Fu >> utf8Left_);
    } else {
        utf8Left_ = 0;
    }
}

template <class Out>
void Reader<Out>::TextByte(uint8_t b) {
    if (Skipping()) {
        return;
    }
    const PageDecoder& decoder = CurrentDecoder();
    switch (decoder.kind) {
        case PageDecoder::Kind::kUtf8:
            Utf8Byte(b);
            return;
        case PageDecoder::Kind::kSymbol:
            if (b != 0) {
                Emit(static_cast<char16_t>(0xF000 + b));
            }
            return;
        case PageDecoder::Kind::kDoubleByte:
            if (pendingLead_ != 0) {
                const char16_t c = DecodeDoubleByte(*decoder.doubleByte, pendingLead_, b);
                pendingLead_ = 0;
                Emit(c != 0 ? c : DefaultCharacter(CurrentCodePage()));
                return;
            }
            if (IsLeadByte(*decoder.doubleByte, b)) {
                pendingLead_ = b;
                return;
            }
            break;
        case PageDecoder::Kind::kSingleByte:
            break;
    }
    if (b < 0x80) {
        // The control keeps no NUL characters.
        if (b != 0) {
            Emit(static_cast<char16_t>(b));
        }
        return;
    }
    Emit(decoder.upper[b - 0x80]);
}

// Text bytes of a run, outside any destination that is skipped.
template <class Out>
template <class Unit>
PLENQ_LOOP_STEP void Reader<Out>::TextBytes(const Unit* p, const Unit* end, const Unit* readable) {
    const PageDecoder& decoder = CurrentDecoder();
    if (decoder.kind != PageDecoder::Kind::kSingleByte) {
        for (; p < end; ++p) {
            TextByte(static_cast<uint8_t>(UnitValue(*p)));
        }
        return;
    }
    // A run is ASCII without NUL, or a single byte: NUL, which shows nothing, or (in a
    // Windows-1252 document) one beyond ASCII.
    if (p == end) {
        return;
    }
    const uint32_t first = UnitValue(*p);
    if (first >= 0x80) {
        BeginContent();
        out_.Put(decoder.upper[first - 0x80]);
    } else if (first != 0) {
        BeginContent();
        out_.PutAscii(p, static_cast<size_t>(end - p), readable);
    }
}

// One character of text, as the control takes it from the source.
template <class Out>
void Reader<Out>::TextCharacter(uint8_t b) {
    ignorablePending_ = false;
    if (state_.picture != 0 && pictureHead_.size() < 8 && HexValue(b) >= 0) {
        pictureHead_.push_back(static_cast<char>(b | 0x20));
    }
    if (b == '\t') {
        fallbackLeft_ = 0;  // a literal tab counts as \tab
    }
    if (!ConsumeFallback()) {
        TextByte(b);
    }
}

template <class Out>
template <class Source>
PLENQ_LOOP_STEP bool Reader<Out>::ReadText(const Source& source, size_t& pos) {
    // Runs of bytes (in UTF-8 and UTF-16, of ASCII) at once.
    if (Source::kSingleByte || source.Peek(pos) < 0x80) {
        return ReadTextRun(source, pos);
    }
    SourceCharacter c;
    source.Read(pos, c);
    pos += c.length;
    if (c.byte >= 0) {
        TextCharacter(static_cast<uint8_t>(c.byte));
        return true;
    }
    return ParseEscaped(c.escaped.view());
}

template <class Out>
template <class Source>
PLENQ_LOOP_STEP bool Reader<Out>::ReadTextRun(const Source& source, size_t& pos) {
    {
        const auto* p = source.data() + pos;
        size_t end = RunEnd(source, pos);
        if (end == pos) {
            end = pos + 1;  // NUL or a byte beyond ASCII: a run of its own
        }
        const auto* runEnd = source.data() + end;
        // The same as TextCharacter for each byte: what the first bytes do to the flags, the
        // fallback characters of a \u, then the text.
        ignorablePending_ = false;
        if (state_.picture != 0 && pictureHead_.size() < 8) {
            for (const auto* q = p; q < runEnd && pictureHead_.size() < 8; ++q) {
                if (HexValue(UnitValue(*q)) >= 0) {
                    pictureHead_.push_back(static_cast<char>(*q | 0x20));
                }
            }
        }
        for (; p < runEnd && fallbackLeft_ > 0; ++p) {
            if (*p == '\t') {
                fallbackLeft_ = 0;
                TextByte('\t');
            } else {
                --fallbackLeft_;
            }
        }
        if (!Skipping()) {
            TextBytes(p, runEnd, source.data() + source.size());
        } else if (Source::kSingleByte && fallbackLeft_ == 0 &&
                   (state_.picture == 0 || pictureHead_.size() >= 8)) {
            static_assert(!Source::kSingleByte || Source::kBytes);
            // Nothing up to the next brace or control word can show or change anything (where
            // every byte is a character; an escaped character still opens a group).
            while (end < source.size() && source.data()[end] != '{' && source.data()[end] != '}' &&
                   source.data()[end] != '\\') {
                end = RunEnd(source, end + 1);
            }
            runEnd = source.data() + end;
        }
        pos = static_cast<size_t>(runEnd - source.data());
        return true;
    }
}

template <class Out>
void Reader<Out>::ApplyWord(const Keyword& keyword, bool has_value, int value) {
    switch (keyword.kind) {
        case Kind::kText:
            if (keyword.text != 0) {
                Emit(keyword.text);
            }
            break;
        case Kind::kParagraph:
            Paragraph();
            break;
        case Kind::kPicture:
            if (state_.destination == Destination::kText) {
                state_.picture = 1;
            }
            state_.inPicture = true;
            pictureHead_.clear();
            state_.destination = Destination::kSkip;
            break;
        case Kind::kMetafile:
            if (state_.picture == 1) {
                state_.picture = 2;
            }
            break;
        case Kind::kLineBreak:
            Emit(options_.model == ControlModel::kWine ? u' ' : u'\v');
            break;
        case Kind::kSkip:
            state_.destination = Destination::kSkip;
            break;
        case Kind::kFontTable:
            state_.destination = Destination::kFontTable;
            break;
        case Kind::kFont:
            if (state_.destination == Destination::kFontTable) {
                tableFont_ = value;
                // a font without \fcharset takes the document's page (0); Wine's control
                // reads it as ANSI
                if (fontPages_.emplace(value, FontPageOfDefaultSet()).second) {
                    CodePagesChanged();
                }
            } else {
                state_.font = value;
            }
            break;
        case Kind::kFontCharset:
            if (state_.destination == Destination::kFontTable && tableFont_ >= 0) {
                // the default set (1) is the document's page too
                fontPages_[tableFont_] =
                    value == 1 ? FontPageOfDefaultSet() : CodePageOfCharset(value);
                CodePagesChanged();
            }
            break;
        case Kind::kFontCodePage:
            if (state_.destination == Destination::kFontTable && tableFont_ >= 0 && has_value) {
                fontPages_[tableFont_] = value;
                CodePagesChanged();
            }
            break;
        case Kind::kDefaultFont:
            defaultFont_ = value;
            break;
        case Kind::kAnsiCodePage:
            if (has_value && value > 0) {
                documentPage_ = value;
                ansiCodePage_ = true;
                CodePagesChanged();
            }
            break;
        case Kind::kDocumentPage:
            // \mac, \pc and \pca name the page only where \ansicpg does not
            if (!ansiCodePage_) {
                documentPage_ = keyword.value;
                CodePagesChanged();
            }
            break;
        case Kind::kUnicode: {
            // \u takes a signed 16-bit number; negative values stand for 32768..65535.
            const int unit = value < 0 ? value + 65536 : value;
            if ((unit & 0xFFFF) != 0) {  // no NUL, as for \'00
                Emit(static_cast<char16_t>(unit & 0xFFFF));
            }
            fallbackLeft_ = state_.unicodeSkip;
            break;
        }
        case Kind::kUnicodeSkip:
            state_.unicodeSkip = value < 0 ? 0 : value;
            break;
        case Kind::kBinary:  // read by ReadControl
        case Kind::kIgnorableMark:
            break;
        case Kind::kObject:
            if (state_.destination == Destination::kText) {
                state_.destination = Destination::kObject;
            }
            break;
        case Kind::kInTable:
            if (state_.tableLevel == 0) {
                state_.tableLevel = 1;
            }
            break;
        case Kind::kTableLevel:
            state_.tableLevel = std::clamp(value, 0, kMaxTableLevel);
            break;
        case Kind::kParagraphDefaults:
            state_.tableLevel = 0;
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
            // A row has at most as many cells as the control holds in one (MAX_TABLE_CELLS);
            // without the cap each \row would write every \cellx seen before it.
            if (RowBoundaries() < kMaxRowCells) {
                ++RowBoundaries();
            }
            break;
        case Kind::kFieldResult:
            if (options_.model == ControlModel::kWine && keyword.name == "fldrslt") {
                state_.destination = Destination::kSkip;
            } else if (state_.destination == Destination::kObject) {
                state_.destination = Destination::kText;
            }
            break;
    }
}

template <class Out>
void Reader<Out>::ApplySymbol(uint32_t c) {
    switch (c) {
        case '*':
            // Only a destination's first word can be marked ignorable.
            ignorablePending_ = groupStart_;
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
    ignorablePending_ = false;
}

// The data of \binN is never text; a length past the end takes the rest of the input.
template <class Out>
template <class Source>
bool Reader<Out>::SkipBinary(const Source& source, size_t& pos, size_t n) {
    if constexpr (Source::kSingleByte) {
        pos += std::min(n, source.size() - pos);
        return true;
    } else {
        // The length counts the bytes the control is given, escapes included; when it ends
        // inside an escape, the rest of that escape is read.
        while (n > 0 && pos < source.size()) {
            SourceCharacter c;
            source.Read(pos, c);
            pos += c.length;
            const size_t bytes = c.byte >= 0 ? 1 : c.escaped.size;
            if (bytes > n) {
                return ParseEscaped(c.escaped.view().substr(n));
            }
            n -= bytes;
        }
        return true;
    }
}

// Called with `pos` just past the backslash.
template <class Out>
template <class Source>
PLENQ_LOOP_STEP bool Reader<Out>::ReadControl(const Source& source, size_t& pos) {
    const size_t size = source.size();
    if (pos >= size) {
        return true;
    }
    const uint32_t first = source.Peek(pos);
    if (first == '\'') {
        ++pos;
        int byte = 0;
        const int high = pos + 1 < size ? HexValue(source.Peek(pos)) : -1;
        const int low = high >= 0 ? HexValue(source.Peek(pos + 1)) : -1;
        if (low >= 0) {
            byte = high * 16 + low;
            pos += 2;
        }
        for (int i = 0; i < 2 && low < 0 && pos < size; ++i) {
            const int h = HexValue(source.Peek(pos));
            if (h < 0) {
                break;
            }
            byte = byte * 16 + h;
            ++pos;
        }
        ignorablePending_ = false;
        if (!ConsumeFallback()) {
            TextByte(static_cast<uint8_t>(byte));
        }
        return true;
    }
    uint32_t symbol = first;
    size_t symbolLength = 1;
    if constexpr (!Source::kSingleByte) {
        if (first >= 0x80) {
            SourceCharacter c;
            source.Read(pos, c);
            if (c.byte < 0) {
                // The escape of the character follows the backslash.
                pos += c.length;
                EscapedCharacters escaped;
                escaped.bytes[0] = '\\';
                std::copy_n(c.escaped.bytes, c.escaped.size, escaped.bytes + 1);
                escaped.size = c.escaped.size + 1;
                return ParseEscaped(escaped.view());
            }
            symbol = static_cast<uint32_t>(c.byte);
            symbolLength = c.length;
        }
    }
    FlushLead();
    // A control word or symbol ends the fallback of a \u: only text and \'hh are skipped.
    fallbackLeft_ = 0;
    if (!IsLetter(first)) {
        pos += symbolLength;
        ApplySymbol(symbol);
        return true;
    }
    const size_t nameStart = pos;
    size_t nameEnd = 0;
    bool negative = false;
    size_t digitsStart = 0;
    // The name, the sign and the digits. Where the document is bytes, most control words lie
    // inside the 16 bytes that follow the backslash and are read from their classes at once.
    // The digits are counted here; their value is worked out only for a keyword.
    bool found = false;
    if constexpr (Source::kBytes) {
        if (size - pos >= 16) {
            const scan::AsciiClasses classes = scan::ClassifyAscii16(source.data() + pos);
            const auto letters = static_cast<size_t>(std::countr_zero(~classes.letters));
            if (letters < 15) {
                found = true;
                nameEnd = pos + letters;
                negative =
                    source.Peek(nameEnd) == '-' && ((classes.digits >> (letters + 1)) & 1) != 0;
                digitsStart = nameEnd + negative;
                const size_t from = letters + negative;
                const size_t end =
                    from + static_cast<size_t>(std::countr_zero(~(classes.digits >> from)));
                pos = nameStart + end;
                if (end == 16) {
                    pos = ClassRunEnd(source, pos, kDigits, IsDigitChar);
                }
            }
        }
    }
    if (!found) {
        nameEnd = ClassRunEnd(source, pos, kLetters, IsLetter);
        pos = nameEnd;
        if (pos + 1 < size && source.Peek(pos) == '-' && IsDigitChar(source.Peek(pos + 1))) {
            negative = true;
            ++pos;
        }
        digitsStart = pos;
        pos = ClassRunEnd(source, pos, kDigits, IsDigitChar);
    }
    const size_t nameLength = nameEnd - nameStart;
    // The letters of the name: in the document itself when it is made of bytes, copied
    // otherwise (as far as a keyword can be long).
    char copied[kMaxWordLength];
    const char* name = copied;
    if constexpr (Source::kBytes) {
        name = source.data() + nameStart;
    } else {
        for (size_t i = 0; i < kMaxWordLength; ++i) {
            copied[i] = i < nameLength ? static_cast<char>(source.Peek(nameStart + i)) : 0;
        }
    }
    const size_t digits = pos - digitsStart;
    const bool has_value = digits > 0;
    pos += pos < size && source.Peek(pos) == ' ';
    const bool ignorable = ignorablePending_;
    ignorablePending_ = false;
    // Longer names match no keyword.
    const Keyword* keyword = nullptr;
    if (nameLength <= kMaxWordLength) {
        // Eight bytes are read at once where that stays inside the document (or the copy).
        uint64_t key;
        if (std::endian::native == std::endian::little &&
            (!Source::kBytes || nameStart + kKeyLetters <= size)) {
            std::memcpy(&key, name, sizeof key);
            if (nameLength < kKeyLetters) {
                key &= (uint64_t{1} << (8 * nameLength)) - 1;
            }
        } else {
            key = NameKey(name, nameLength);
        }
        keyword = FindKeyword(key, name, nameLength);
    }
    if (keyword == nullptr) {
        // A destination marked ignorable that this reader does not know is skipped whole.
        if (ignorable) {
            state_.destination = Destination::kSkip;
        }
        return true;
    }
    // The first ten digits count, and the number saturates.
    int64_t value = 0;
    for (size_t i = 0; i < digits && i < kMaxDigits; ++i) {
        value = value * 10 + (source.Peek(digitsStart + i) - '0');
    }
    value = std::min<int64_t>(value, INT32_MAX);
    if (negative) {
        value = -value;
    }
    if (!has_value) {
        value = keyword->kind == Kind::kUnicodeSkip ? 1 : 0;
    }
    if (keyword->kind == Kind::kBinary) {
        // Wine's control reads a picture's \bin data as if it were RTF.
        if (options_.model == ControlModel::kWine && state_.inPicture) {
            return true;
        }
        // A length below 0 or beyond 32 bits means no data.
        int64_t length = 0;
        for (size_t i = 0; i < digits && length <= INT32_MAX; ++i) {
            length = length * 10 + (source.Peek(digitsStart + i) - '0');
        }
        return SkipBinary(source, pos,
                          negative || length > INT32_MAX ? 0 : static_cast<size_t>(length));
    }
    ApplyWord(*keyword, has_value, static_cast<int>(value));
    return true;
}

template <class Out>
template <class Source>
bool Reader<Out>::Parse(const Source& source, size_t& pos) {
    const size_t size = source.size();
    while (pos < size) {
        switch (source.Peek(pos)) {
            case '{':
                ++pos;
                FlushLead();
                OpenGroup();
                groupStart_ = true;
                continue;
            case '}':
                ++pos;
                FlushLead();
                if (!CloseGroup()) {
                    return false;
                }
                break;
            case '\\':
                ++pos;
                if (!ReadControl(source, pos)) {
                    return false;
                }
                break;
            case '\r':
            case '\n':
                ++pos;
                continue;
            default:
                if (!ReadText(source, pos)) {
                    return false;
                }
                break;
        }
        groupStart_ = false;
    }
    return true;
}

// CR CR LF is the control's soft line break; CR LF, CR and LF end paragraphs.
template <class Out>
template <class Source>
void Reader<Out>::ShowPlainText(const Source& source) {
    const size_t size = source.size();
    size_t i = 0;
    while (i < size) {
        const uint32_t c = source.Peek(i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 2 < size && source.Peek(i + 1) == '\r' &&
                source.Peek(i + 2) == '\n') {
                out_.Put(options_.model == ControlModel::kWine ? u' ' : u'\v');
                i += 3;
                continue;
            }
            i += c == '\r' && i + 1 < size && source.Peek(i + 1) == '\n' ? 2 : 1;
            out_.PutAscii("\r\n", 2);
            MaybeFlushPlainText();
            continue;
        }
        if constexpr (Source::kBytes) {
            if (c - 1u < 0x7Fu) {
                // A run of ASCII characters other than NUL and the line ends.
                const char* p = source.data() + i;
                const char* q = p;
                const char* end = source.data() + size;
                while (q < end && static_cast<unsigned char>(*q) - 1u < 0x7Fu && *q != '\r' &&
                       *q != '\n') {
                    ++q;
                }
                out_.PutAscii(p, static_cast<size_t>(q - p));
                i += static_cast<size_t>(q - p);
                MaybeFlushPlainText();
                continue;
            }
        }
        char16_t units[2];
        size_t length;
        const size_t count = source.Units(i, units, length);
        i += length;
        for (size_t k = 0; k < count; ++k) {
            if (units[k] != u'\0') {  // as in RTF, the control keeps no NUL
                out_.Put(units[k]);
            }
        }
    }
}

template <class Out>
size_t Reader<Out>::FinalTextEnd() const {
    // Row openings are inserted at the start of the paragraph, a row still open at the end is
    // dropped, and the last paragraph mark is dropped when nothing follows it.
    size_t end = std::min(paragraphStart_, out_.size());
    if (!rows_.empty()) {
        end = std::min(end, rows_.front().start);
    }
    if (end == paragraphMarkEnd_ && end >= out_.Flushed() + 2) {
        end -= 2;
    }
    return end;
}

template <class Out>
void Reader<Out>::Flush(size_t end) {
    if (options_.trimSpaces) {
        // Spaces at the end may turn out to be the end of the text.
        while (end > out_.Flushed() && out_.IsSpaceAt(end - 1)) {
            --end;
        }
    }
    if (end > out_.Flushed()) {
        size_t skip = 0;
        if (options_.trimSpaces && !textStarted_) {
            while (out_.IsSpaceAt(out_.Flushed() + skip)) {
                ++skip;
            }
            textStarted_ = true;
        }
        out_.FlushTo(end, skip, sink_);
    }
    // Collect at least as much again before the next try, so each unit is looked at a
    // bounded number of times.
    flushAt_ = std::max({options_.flushBytes, size_t{1}, 2 * (out_.size() - out_.Flushed())});
}

template <class Out>
void Reader<Out>::Finish() {
    FlushLead();
    out_.Settle();
    if (!rows_.empty()) {
        out_.Truncate(rows_.front().start);
    }
    // The control joins paragraphs with CR LF: the last paragraph mark adds none.
    if (paragraphMarkEnd_ == out_.size() && out_.size() >= 2) {
        out_.Truncate(out_.size() - 2);
    }
    Flush(out_.size());
}

template <class Out, class Source>
void Read(const Source& source, bool rtf, ReadOptions options, BasicSink<Out>& sink) {
    Reader<Out> reader(options, sink);
    if (rtf) {
        reader.ReadRtf(source);
    } else {
        reader.ShowPlainText(source);
    }
    reader.Finish();
}

template <class Out, class Document>
void ReadAny(const Document& document, ReadOptions options, BasicSink<Out>& sink) {
    if constexpr (std::is_same_v<Document, Windows1252Text>) {
        Read<Out>(Windows1252Source(document.bytes), LooksLikeRtf(document.bytes), options, sink);
    } else if constexpr (std::is_same_v<Document, Utf8Text>) {
        Read<Out>(Utf8Source(document.bytes), LooksLikeRtf(document.bytes), options, sink);
    } else {
        Read<Out>(Utf16Source(document), LooksLikeRtf(document), options, sink);
    }
}

// The whole text in one string: the reader's own buffer stays small, and the string grows
// without ever holding room that has been written but is not text.
template <class Out>
class StringSink : public BasicSink<Out> {
  public:
    void Write(std::basic_string_view<Out> piece) override { text.append(piece); }
    std::basic_string<Out> text;
};

}  // namespace

template <class Out, class Document>
std::basic_string<Out> ReadDocument(const Document& document, ReadOptions options) {
    StringSink<Out> sink;
    // The text of a document is rarely longer than the document: room for that much is taken
    // at once (memory that is not written does not count), so the text is not moved as it
    // grows.
    if constexpr (std::is_same_v<Document, std::u16string_view>) {
        sink.text.reserve(document.size());
    } else {
        sink.text.reserve(document.bytes.size());
    }
    ReadAny<Out>(document, options, sink);
    return std::move(sink.text);
}

template <class Out, class Document>
void ReadDocument(const Document& document, ReadOptions options, BasicSink<Out>& sink) {
    ReadAny<Out>(document, options, sink);
}

template std::string ReadDocument<char, Windows1252Text>(const Windows1252Text&, ReadOptions);
template std::string ReadDocument<char, Utf8Text>(const Utf8Text&, ReadOptions);
template std::u16string ReadDocument<char16_t, std::u16string_view>(const std::u16string_view&,
                                                                    ReadOptions);
template void ReadDocument<char, Windows1252Text>(const Windows1252Text&, ReadOptions,
                                                  BasicSink<char>&);
template void ReadDocument<char, Utf8Text>(const Utf8Text&, ReadOptions, BasicSink<char>&);
template void ReadDocument<char16_t, std::u16string_view>(const std::u16string_view&, ReadOptions,
                                                          BasicSink<char16_t>&);

std::u16string ReadDocumentText(std::u16string_view document, ControlModel model) {
    return ReadDocument<char16_t>(document, ReadOptions{.model = model});
}

}  // namespace plenq::detail
