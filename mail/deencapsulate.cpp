// The HTML or plain text that an RTF document carries for the program that wrote it: a
// document marked \fromhtml1 holds the HTML's tags in {\*\htmltagN ...} groups and its text
// as the document's own text; what only the RTF rendering needs stands between \htmlrtf and
// \htmlrtf0 (a state of the group, so groups nest it). \fromtext marks a plain-text message.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <plenq/mail.h>

#include "common/chars.h"
#include "common/code_pages.h"
#include "common/scan.h"
#include "mail/mail_detail.h"

namespace plenq {

namespace {

// Finds out whether an RTF document carries HTML or plain text and, if so, rebuilds that content
// in one pass. FindEncapsulation reads only the first few tokens, and Deencapsulate runs a
// Deencapsulator when a mark was found. Run keeps the formatting state in a Group that braces save
// and restore, and sends document bytes through a decoder for the code page in force. Characters
// named by control words bypass the decoder, so whatever is pending must be finished before they
// are appended, or the output would change order.
constexpr int kMaxTokensForMark = 10;
// Parameters past this many digits are cut (the RTF limit is a 32-bit number).
constexpr int kMaxDigits = 10;
// The value of a parameter with more digits than that.
constexpr long long kTooLarge = 99999999999LL;

using text::IsDigit;
using text::IsLetter;

// One control word or symbol read at `pos`, which holds the backslash.
struct Word {
    // Points into the RTF, so it is valid only as long as that text. It is empty when the
    // backslash is the last byte.
    std::string_view name;  // the letters, or the one symbol character
    bool symbol = false;
    bool hasParameter = false;
    long long parameter = 0;
    size_t end = 0;  // just past the word and its delimiting space
};

Word ReadWord(std::string_view rtf, size_t pos) {
    Word word;
    size_t i = pos + 1;
    if (i >= rtf.size()) {
        word.symbol = true;
        word.end = i;
        return word;
    }
    // A symbol takes no delimiting space, so a space after it remains text.
    if (!IsLetter(rtf[i])) {
        word.symbol = true;
        word.name = rtf.substr(i, 1);
        word.end = i + 1;
        return word;
    }
    const size_t start = i;
    while (i < rtf.size() && IsLetter(rtf[i])) {
        ++i;
    }
    word.name = rtf.substr(start, i - start);
    bool negative = false;
    // The minus belongs to the word only when a digit follows; otherwise it is left to be read as
    // text.
    if (i < rtf.size() && rtf[i] == '-' && i + 1 < rtf.size() && IsDigit(rtf[i + 1])) {
        negative = true;
        ++i;
    }
    if (i < rtf.size() && IsDigit(rtf[i])) {
        word.hasParameter = true;
        int digits = 0;
        long long value = 0;
        while (i < rtf.size() && IsDigit(rtf[i])) {
            // Ten digits fit easily in a long long. The eleventh sets the value to kTooLarge, so
            // 12345678901 becomes 99999999999, beyond the 32-bit limit that \bin is tested
            // against.
            if (digits++ < kMaxDigits) {
                value = value * 10 + (rtf[i] - '0');
            } else {
                value = kTooLarge;
            }
            ++i;
        }
        word.parameter = negative ? -value : value;
    }
    // One space ends the word and is dropped; a second one is text.
    if (i < rtf.size() && rtf[i] == ' ') {
        ++i;
    }
    word.end = i;
    return word;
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

// Destinations whose contents are not text of the document.
bool IsSkippedDestination(std::string_view name) {
    // Names match exactly, case included. These groups are dropped even without \*; a group with
    // \* is dropped whether or not it is listed, apart from the HTML tags and font tables that Run
    // picks out first.
    static constexpr std::string_view kNames[] = {
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "generator",
        "filetbl",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "ftnsep",
        "ftnsepc",
        "ftncn",
        "aftnsep",
        "aftnsepc",
        "pntext",
        "pntxta",
        "pntxtb",
        "fldinst",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "xmlnstbl",
        "mmathPr",
        "footnote",
        "bkmkstart",
        "bkmkend",
        "shppict",
        "nonshppict",
        "userprops",
        "xe",
        "tc",
        "template",
        "docvar",
    };
    for (std::string_view known : kNames) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

// The text of kSkip and kFontTable is dropped alike, but the font table's words are still read,
// for the code page of each font.
enum class Destination : unsigned char { kBody, kHtmlTag, kSkip, kFontTable };

// Copied whole at an opening brace and put back at the closing one, so a change inside a group
// ends with it, and an inner group starts with the outer one's destination and suppression.
struct Group {
    Destination destination = Destination::kBody;
    bool suppressed = false;  // between \htmlrtf and \htmlrtf0
    int codePage = 1252;
    int skipCount = 1;  // \ucN
};

// Meant for one run: the output is moved out at the end, while fonts and pending state stay
// behind. It keeps a view of the RTF, which must outlive it.
class Deencapsulator {
  public:
    explicit Deencapsulator(std::string_view rtf) : rtf_(rtf) {}

    std::string Run() {
        out_.reserve(rtf_.size() / 2);
        Group group;
        group.codePage = DocumentCodePage();
        // Set before the first word is read, because fonts without a code page of their own fall
        // back on it.
        documentCodePage_ = group.codePage;
        decoder_.SetCodePage(group.codePage);
        size_t pos = 0;
        bool groupStart = false;  // just after a brace that opened a group
        bool starred = false;     // after \* at the start of a group
        const size_t n = rtf_.size();
        while (pos < n) {
            const char c = rtf_[pos];
            if (c == '{') {
                stack_.push_back(group);
                groupStart = true;
                starred = false;
                ++pos;
                continue;
            }
            if (c == '}') {
                // Text after the brace must not complete a character or surrogate pair begun
                // inside the group.
                FinishCharacter();
                // A closing brace without an opening one leaves the state as it is.
                if (!stack_.empty()) {
                    group = stack_.back();
                    stack_.pop_back();
                }
                groupStart = false;
                pendingSkip_ = 0;
                ++pos;
                continue;
            }
            // Worked out after the braces are handled, since these have to be counted inside
            // dropped groups too.
            const bool quiet = group.suppressed || group.destination == Destination::kSkip ||
                               group.destination == Destination::kFontTable;
            if (c != '\\') {
                groupStart = false;
                // Bare line ends only lay out the RTF source; those of the content come from \par,
                // \line or a backslash before the line end.
                if (c == '\r' || c == '\n') {
                    ++pos;
                    continue;
                }
                // A run of text up to the next brace, backslash or line end.
                static constexpr scan::CharSet kStops{'\\', '{', '}', '\r', '\n'};
                const char* begin = rtf_.data() + pos;
                const char* stop = scan::FindFirstOf(begin, rtf_.data() + n, kStops);
                // At least 1, because the current byte is none of the stops, so the loop moves
                // forward.
                const size_t length = static_cast<size_t>(stop - begin);
                if (!quiet) {
                    Text(std::string_view(begin, length));
                }
                pos += length;
                continue;
            }
            const Word word = ReadWord(rtf_, pos);
            pos = word.end;
            if (word.symbol && word.name == "*") {
                // Counts only right after the opening brace. groupStart stays set so that the next
                // word is still taken as the group's destination.
                starred = groupStart;
                continue;
            }
            if (groupStart && !word.symbol) {
                groupStart = false;
                // Only a starred tag directly in body text is kept; one inside another tag or a
                // skipped group fails this test and is dropped by the starred rule below. The
                // number after the name has no influence.
                if (word.name == "htmltag" && starred && group.destination == Destination::kBody) {
                    group.destination = Destination::kHtmlTag;
                    continue;
                }
                if (word.name == "fonttbl") {
                    group.destination = Destination::kFontTable;
                    continue;
                }
                // A first word that is no destination, as in {\f1 text}, falls through and is
                // handled like other words.
                if (starred || IsSkippedDestination(word.name)) {
                    group.destination = Destination::kSkip;
                    continue;
                }
            }
            groupStart = false;
            // Comes before the test for skipped groups: raw bytes may contain braces or
            // backslashes, which would upset the group stack even where the data is dropped.
            if (!word.symbol && word.name == "bin") {
                // Binary data: its bytes are one unit, never read as RTF.
                // A negative count or one beyond 32 bits gives no data.
                const size_t length =
                    word.hasParameter && word.parameter > 0 && word.parameter <= 0xFFFFFFFFLL
                        ? static_cast<size_t>(word.parameter)
                        : 0;
                // A count beyond the end of the document stops at the end.
                pos += std::min(length, n - pos);
                continue;
            }
            if (group.destination == Destination::kSkip) {
                continue;
            }
            if (group.destination == Destination::kFontTable) {
                FontTableWord(word);
                continue;
            }
            if (!word.symbol && word.name == "htmlrtf") {
                group.suppressed = !word.hasParameter || word.parameter != 0;
                continue;
            }
            if (!word.symbol && word.name == "f" && word.hasParameter) {
                group.codePage = FontCodePage(word.parameter);
                continue;
            }
            if (!word.symbol && word.name == "uc" && word.hasParameter) {
                // A count below 0 or above 99 is replaced by 1, which keeps a wild number from
                // swallowing the text that follows.
                group.skipCount = word.parameter >= 0 && word.parameter < 100
                                      ? static_cast<int>(word.parameter)
                                      : 1;
                continue;
            }
            if (group.suppressed) {
                continue;
            }
            if (pendingSkip_ > 0) {
                // The fallback of a \u character: a \'hh, a symbol or a word counts as one.
                --pendingSkip_;
                // ReadWord stops after the quote, so the two hex digits must be stepped over here
                // or they would appear as text.
                if (word.symbol && word.name == "'") {
                    pos = std::min(pos + 2, n);
                }
                continue;
            }
            // Brings the decoder to the group's code page before a symbol is decoded, so a \'hh
            // straight after \fN is read in that font's code page.
            decoder_.SetCodePage(group.codePage, out_);
            if (word.symbol) {
                // Symbol returns the position because \'hh uses two more bytes than ReadWord has
                // taken.
                pos = Symbol(word, pos);
            } else {
                ControlWord(word, group);
            }
        }
        // The document may end in the middle of a character; a high surrogate left waiting becomes
        // U+FFFD.
        FinishCharacter();
        return std::move(out_);
    }

  private:
    // \ansicpgN among the document's header words, else Windows-1252.
    int DocumentCodePage() const {
        // Only the first 4,096 bytes are searched, enough for the header words and independent of
        // the document's length.
        const size_t limit = std::min<size_t>(rtf_.size(), 4096);
        const size_t at = std::string_view(rtf_.data(), limit).find("\\ansicpg");
        if (at == std::string_view::npos) {
            return 1252;
        }
        const Word word = ReadWord(rtf_, at);
        return word.hasParameter && word.parameter > 0 ? static_cast<int>(word.parameter) : 1252;
    }

    // \fN chooses the entry that the following \fcharset or \cpg describes. Both write the same
    // slot, so the later one wins; before a first \f they apply to font 0.
    void FontTableWord(const Word& word) {
        if (word.symbol) {
            return;
        }
        if (word.name == "f" && word.hasParameter) {
            currentFont_ = word.parameter;
        } else if (word.name == "fcharset" && word.hasParameter) {
            // The default character set leaves the document's code page in force.
            fonts_[currentFont_] =
                word.parameter == 1 ? 0
                                    : detail::CodePageOfCharset(static_cast<int>(word.parameter));
        } else if (word.name == "cpg" && word.hasParameter) {
            fonts_[currentFont_] = static_cast<int>(word.parameter);
        }
    }

    int FontCodePage(long long font) const {
        const auto it = fonts_.find(font);
        // A font missing from the table and one stored as 0 both use the document's code page.
        return it == fonts_.end() || it->second == 0 ? documentCodePage_ : it->second;
    }

    void Text(std::string_view text) {
        if (pendingSkip_ > 0) {
            // Fallback is counted in bytes here: with one to skip, "?abc" becomes "abc". A run
            // shorter than the count leaves the rest for the next run, symbol or word.
            const size_t skipped = std::min<size_t>(text.size(), static_cast<size_t>(pendingSkip_));
            pendingSkip_ -= static_cast<int>(skipped);
            text.remove_prefix(skipped);
        }
        if (text.empty()) {
            return;
        }
        FinishSurrogate();
        decoder_.PutRun(text, out_);
    }

    size_t Symbol(const Word& word, size_t pos) {
        if (word.name.empty()) {
            return pos;
        }
        switch (word.name[0]) {
            case '\'': {
                // Both digits must be there and valid: \'e9 gives 14 * 16 + 9 = 233. Otherwise
                // only the \' is dropped and what follows is read as ordinary RTF.
                if (pos + 2 <= rtf_.size()) {
                    const int hi = HexValue(rtf_[pos]);
                    const int lo = HexValue(rtf_[pos + 1]);
                    if (hi >= 0 && lo >= 0) {
                        FinishSurrogate();
                        decoder_.Put(static_cast<unsigned char>(hi * 16 + lo), out_);
                        return pos + 2;
                    }
                }
                return pos;
            }
            case '\\':
            case '{':
            case '}':
                // Sent through the decoder as a byte, not appended directly, because in
                // double-byte code pages such as Shift-JIS these values can be the second half of
                // a character.
                FinishSurrogate();
                decoder_.Put(static_cast<unsigned char>(word.name[0]), out_);
                return pos;
            case '~':
                Character(0xA0);
                return pos;
            case '_':
                Character(0x2011);
                return pos;
            case '\r':
            case '\n':
                // A backslash before a line end means \par. With CR LF the word takes the CR and
                // Run drops the bare LF, so one break results.
                Literal("\r\n");
                return pos;
            case '\t':
                Literal("\t");
                return pos;
            default:
                return pos;
        }
    }

    // Words not named here produce nothing, which is how the remaining formatting disappears from
    // the output.
    void ControlWord(const Word& word, Group& group) {
        const std::string_view name = word.name;
        if (name == "par") {
            Literal("\r\n");
        } else if (name == "tab") {
            Literal("\t");
        } else if (name == "line") {
            Literal("\r\n");
        } else if (name == "u" && word.hasParameter) {
            long long value = word.parameter;
            // The parameter is a signed 16-bit number, so units from 0x8000 up are written as
            // negatives: -8704 + 65536 = 56832, or 0xDE00.
            if (value < 0) {
                value += 65536;
            }
            Unit(static_cast<uint32_t>(value & 0xFFFF));
            // Set after the unit is written; the substitute for readers without Unicode follows,
            // and Text and Run drop it as it arrives.
            pendingSkip_ = group.skipCount;
        } else if (name == "lquote") {
            Character(0x2018);
        } else if (name == "rquote") {
            Character(0x2019);
        } else if (name == "ldblquote") {
            Character(0x201C);
        } else if (name == "rdblquote") {
            Character(0x201D);
        } else if (name == "bullet") {
            Character(0x2022);
        } else if (name == "endash") {
            Character(0x2013);
        } else if (name == "emdash") {
            Character(0x2014);
        }
    }

    void Literal(std::string_view text) {
        // Earlier bytes may still wait in the decoder and have to come out before this text.
        FinishCharacter();
        out_.append(text);
    }

    void Character(uint32_t c) {
        FinishCharacter();
        detail::AppendCodePoint(out_, c);
    }

    // One UTF-16 unit of \u; a high surrogate waits for its low one.
    void Unit(uint32_t unit) {
        // Flushes the decoder but leaves the surrogate alone, since this unit may be the half it
        // waits for.
        decoder_.Flush(out_);
        // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) {
            detail::AppendCodePoint(out_,
                                    0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
            highSurrogate_ = 0;
            return;
        }
        // A waiting high surrogate that is not followed by a low one becomes U+FFFD before the new
        // unit is handled.
        FinishSurrogate();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;
        } else {
            detail::AppendCodePoint(out_, unit);
        }
    }

    void FinishSurrogate() {
        if (highSurrogate_ != 0) {
            detail::AppendCodePoint(out_, 0xFFFD);
            highSurrogate_ = 0;
        }
    }

    // Half a pair and half a decoded character are not pending together: Unit flushes the decoder
    // before it stores a high surrogate, and the callers of the decoder finish the surrogate
    // before adding bytes.
    void FinishCharacter() {
        FinishSurrogate();
        decoder_.Flush(out_);
    }

    std::string_view rtf_;
    std::string out_;
    std::vector<Group> stack_;
    std::unordered_map<long long, int> fonts_;  // font number to code page (0: the document's)
    long long currentFont_ = 0;
    int documentCodePage_ = 1252;
    detail::ByteDecoder decoder_;
    int pendingSkip_ = 0;
    // 0 means that none is waiting, which no real high surrogate can be confused with.
    uint32_t highSurrogate_ = 0;
};

}  // namespace

Encapsulation FindEncapsulation(std::string_view rtf) noexcept {
    size_t pos = 0;
    while (pos < rtf.size() &&
           (rtf[pos] == ' ' || rtf[pos] == '\r' || rtf[pos] == '\n' || rtf[pos] == '\t')) {
        ++pos;
    }
    // `pos` is at most the size, so substr cannot throw here; text that is too short just compares
    // unequal.
    if (rtf.substr(pos, 5) != "{\\rtf") {
        return Encapsulation::kNone;
    }
    int tokens = 0;
    // Opening braces, words and symbols count as tokens, white space does not. In
    // {\rtf1\ansi\ansicpg1252\fromhtml1 the mark is the fifth.
    while (pos < rtf.size() && tokens < kMaxTokensForMark) {
        const char c = rtf[pos];
        if (c == '{') {
            ++tokens;
            ++pos;
        } else if (c == '}') {
            // The group closed before a mark appeared.
            return Encapsulation::kNone;
        } else if (c == '\\') {
            const Word word = ReadWord(rtf, pos);
            pos = word.end;
            ++tokens;
            if (word.symbol) {
                continue;
            }
            if (word.name == "fromhtml") {
                // Only a parameter of exactly 1 counts; \fromhtml0 or a bare \fromhtml ends the
                // search with kNone. \fromtext is accepted with or without a number.
                return word.hasParameter && word.parameter == 1 ? Encapsulation::kHtml
                                                                : Encapsulation::kNone;
            }
            if (word.name == "fromtext") {
                return Encapsulation::kText;
            }
        } else if (c == '\r' || c == '\n' || c == ' ') {
            ++pos;
        } else {
            // Text before the mark: the document encapsulates nothing.
            return Encapsulation::kNone;
        }
    }
    return Encapsulation::kNone;
}

Deencapsulated Deencapsulate(std::string_view rtf) {
    Deencapsulated result;
    result.kind = FindEncapsulation(rtf);
    // Without a mark the content keeps its initial value and the kind tells the caller why.
    // Otherwise the document is read again from its start, in the same way for HTML and plain
    // text.
    if (result.kind != Encapsulation::kNone) {
        result.content = Deencapsulator(rtf).Run();
    }
    return result;
}

}  // namespace plenq
