// The rest of the RTF line being taken apart, with room for text put back in front of it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/scan_block.h"
#include "converter/unit_text.h"

namespace plenq::converter {

// What a word is, as its first two units show: a brace, a control word (a backslash and
// anything but what follows it in the next two kinds), an escape (backslash, quote), an
// escaped character (backslash and a backslash or brace) or a run of text.
enum class WordKind : uint8_t { kText, kBrace, kControl, kEscape, kEscapedCharacter };

// A word taken off the line: its text and, for text put back by the interpreter, which units
// are markup written as they are (entities, "<br>") rather than document text to escape.
template <class Unit>
struct Word {
    View<Unit> text;
    const char* markup = nullptr;  // one flag per unit, or null when it is all document text
    WordKind kind = WordKind::kText;
    // Of a control word: the letters after its backslash, at most 255; 0 when not counted.
    uint8_t letters = 0;

    bool empty() const { return text.empty(); }
    size_t size() const { return text.size(); }
    Unit operator[](size_t i) const { return text[i]; }
};

// A view of the line (the document text between two line ends, in one or, where a header
// group was cut out, several pieces) plus a small buffer of text that the interpreter put
// back in front of it. Taking words off the front never copies the line itself.
template <class Unit>
class LineCursor {
  public:
    void Reset(const std::vector<View<Unit>>& pieces) {
        Clear();
        for (const View<Unit>& p : pieces) {
            if (!p.empty()) {
                pieces_.push_back(p);
                total_ += p.size();
            }
        }
        if (!pieces_.empty()) {
            rest_ = pieces_[0];
            next_ = 1;
        }
    }
    void Reset(View<Unit> line) {
        Clear();
        rest_ = line;
        total_ = line.size();
    }
    void Clear() {
        dataBeyond_ = 0;
        frontPos_ = front_.size();
        rest_ = {};
        pieces_.clear();
        next_ = 0;
        total_ = 0;
    }

    size_t Length() const { return FrontLength() + total_; }

    // Binary data of a "\\binN" word that goes on past the end of the line: how many units of
    // the document after the line still belong to it.
    uint64_t DataBeyondLine() const { return dataBeyond_; }
    void SetDataBeyondLine(uint64_t units) { dataBeyond_ = units; }
    bool Empty() const { return Length() == 0; }

    // The line continues in one view, without put-back text and without further pieces.
    bool Contiguous() const { return FrontLength() == 0 && rest_.size() == total_; }
    View<Unit> Rest() const { return rest_; }
    View<Unit> Front() const { return View<Unit>(front_).substr(frontPos_); }
    // Where the line goes on after the put-back text (valid while the line is not empty).
    const Unit* RestStart() const { return rest_.data(); }

    // Character i (0-based) of the line, and whether it is put-back markup.
    Unit At(size_t i) const {
        const size_t f = FrontLength();
        if (i < f) {
            return front_[frontPos_ + i];
        }
        i -= f;
        if (i < rest_.size()) {
            return rest_[i];
        }
        i -= rest_.size();
        for (size_t k = next_; k < pieces_.size(); ++k) {
            if (i < pieces_[k].size()) {
                return pieces_[k][i];
            }
            i -= pieces_[k].size();
        }
        return Unit{};
    }
    size_t FrontLength() const { return front_.size() - frontPos_; }

    // Puts text in front of the line: markup is written as it is, document text is escaped
    // when written.
    void PutBack(View<Unit> text, bool markup) {
        if (text.empty()) {
            return;
        }
        MakeRoom(text.size());
        frontPos_ -= text.size();
        std::copy(text.begin(), text.end(),
                  front_.begin() + static_cast<std::ptrdiff_t>(frontPos_));
        std::fill_n(frontMarkup_.begin() + static_cast<std::ptrdiff_t>(frontPos_), text.size(),
                    markup ? 1 : 0);
    }

    // Puts a word back in front of the line with its flags. The word may be text of the line
    // itself (a copy is made first).
    void PutBack(const Word<Unit>& word) {
        if (word.markup == nullptr) {
            PutBack(word.text, false);
            return;
        }
        const Text<Unit> text(word.text);
        const std::string flags(word.markup, word.text.size());
        PutBack(View<Unit>(text), false);
        std::copy(flags.begin(), flags.end(),
                  frontMarkup_.begin() + static_cast<std::ptrdiff_t>(frontPos_));
    }

    // Removes the first n characters and returns them. The word stays valid until the next
    // call of Take or PutBack, or until the text the line was reset to goes away.
    Word<Unit> Take(size_t n) {
        if (FrontLength() == 0 && n <= rest_.size()) {
            const View<Unit> word = rest_.substr(0, n);
            rest_.remove_prefix(n);
            total_ -= n;
            NextPieceIfDone();
            return {word, nullptr};
        }
        scratch_.clear();
        scratchMarkup_.clear();
        bool anyMarkup = false;
        const size_t f = FrontLength();
        const size_t fromFront = n < f ? n : f;
        if (fromFront > 0) {
            scratch_.append(front_, frontPos_, fromFront);
            scratchMarkup_.append(frontMarkup_, frontPos_, fromFront);
            anyMarkup = scratchMarkup_.find('\1') != std::string::npos;
            frontPos_ += fromFront;
        }
        size_t left = n - fromFront;
        while (left > 0 && total_ > 0) {
            const size_t k = left < rest_.size() ? left : rest_.size();
            scratch_.append(rest_.substr(0, k));
            rest_.remove_prefix(k);
            total_ -= k;
            left -= k;
            NextPieceIfDone();
        }
        scratchMarkup_.resize(scratch_.size(), 0);
        return {scratch_, anyMarkup ? scratchMarkup_.data() : nullptr};
    }

    // Gives the last n units of a word just taken back to the line, where the word came from
    // the line's own view and the line goes on right after it there; false otherwise.
    bool Unread(View<Unit> word, size_t n) {
        if (FrontLength() != 0 || n > word.size() || n == 0) {
            return n == 0;
        }
        const Unit* end = word.data() + word.size();
        if (rest_.empty() ? total_ != 0 : rest_.data() != end) {
            return false;
        }
        rest_ = View<Unit>(end - n, rest_.size() + n);
        total_ += n;
        return true;
    }

    void Drop(size_t n) {
        const size_t f = FrontLength();
        if (n <= f) {
            frontPos_ += n;
            return;
        }
        n -= f;
        frontPos_ = front_.size();
        while (n > 0 && total_ > 0) {
            const size_t k = n < rest_.size() ? n : rest_.size();
            rest_.remove_prefix(k);
            total_ -= k;
            n -= k;
            NextPieceIfDone();
        }
    }

    // The fast form of GetNextWord (tokenizer.h) for the common case of a line that goes on
    // in one view with nothing put back; false when that is not the case.
    bool TakeWordFromView(Word<Unit>& word);

    // Everything that can change how the rest of the line is read: the put-back text with
    // its flags (the line itself is the same document text for both sides of a comparison).
    std::string_view FrontMarkup() const {
        return std::string_view(frontMarkup_).substr(frontPos_);
    }
    size_t RestLength() const { return total_; }

  private:
    // Room for n more units in front of the put-back text: the text sits at the end of its
    // buffer, so that putting more in front of it copies nothing but the new text.
    void MakeRoom(size_t n) {
        if (n <= frontPos_) {
            return;
        }
        const size_t length = FrontLength();
        const size_t size = std::max<size_t>(256, 2 * (length + n));
        Text<Unit> buffer(size, Unit{});
        std::string flags(size, 0);
        std::copy(front_.begin() + static_cast<std::ptrdiff_t>(frontPos_), front_.end(),
                  buffer.end() - static_cast<std::ptrdiff_t>(length));
        std::copy(frontMarkup_.begin() + static_cast<std::ptrdiff_t>(frontPos_), frontMarkup_.end(),
                  flags.end() - static_cast<std::ptrdiff_t>(length));
        front_.swap(buffer);
        frontMarkup_.swap(flags);
        frontPos_ = size - length;
    }

    void NextPieceIfDone() {
        while (rest_.empty() && next_ < pieces_.size()) {
            rest_ = pieces_[next_++];
        }
    }

    Text<Unit> front_;
    std::string frontMarkup_;
    size_t frontPos_ = 0;
    View<Unit> rest_;
    std::vector<View<Unit>> pieces_;  // the line's pieces; pieces_[next_..] follow rest_
    size_t next_ = 0;
    size_t total_ = 0;  // units in rest_ and the following pieces
    uint64_t dataBeyond_ = 0;
    Text<Unit> scratch_;
    std::string scratchMarkup_;
};

// Which ASCII characters end a word: 1 a text run and a control word, 2 a control word only.
struct WordEnds {
    uint8_t of[256];
    constexpr WordEnds() : of() {
        of[static_cast<unsigned char>('\\')] = of[static_cast<unsigned char>('{')] =
            of[static_cast<unsigned char>('}')] = 1;
        of[static_cast<unsigned char>(' ')] = 2;
    }
};
inline constexpr WordEnds kWordEnds;

template <class Unit>
inline bool EndsWord(Unit c, uint8_t stop) {
    const uint32_t u = Code(c);
    return u < 256 && (kWordEnds.of[u] & stop) != 0;
}

// "\\bin" and a number (digits, or a minus and digits) at the start of `n` units read through
// `at(i)`: a word that binary data follows.
template <class At>
inline bool IsBinaryWord(size_t n, const At& at) {
    const auto is = [&](size_t i, char c) { return Code(at(i)) == static_cast<unsigned char>(c); };
    const auto digit = [&](size_t i) { return i < n && Code(at(i)) >= '0' && Code(at(i)) <= '9'; };
    return n >= 5 && is(0, '\\') && is(1, 'b') && is(2, 'i') && is(3, 'n') &&
           (digit(4) || (is(4, '-') && digit(5)));
}

// The length of the control word at the start of `n` units read through `at(i)` (a backslash
// that neither an escape nor an escaped character follows): the backslash and its letters with
// an optional number (a sign, digits and a fraction of a point and digits, the sign and the
// fraction optional), or the backslash and one other unit (a control symbol). Whatever follows
// is another word. A space or backslash that is the last unit of the line stays on the word
// (the line's last unit is never a delimiter).
template <class At>
inline size_t ControlWordLength(size_t n, const At& at, uint8_t* letters = nullptr) {
    const auto letter = [&](size_t i) {
        const uint32_t c = Code(at(i));
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    const auto digit = [&](size_t i) { return i < n && Code(at(i)) >= '0' && Code(at(i)) <= '9'; };
    size_t j = 1;
    while (j < n && letter(j)) {
        ++j;
    }
    if (letters != nullptr) {
        *letters = static_cast<uint8_t>(j - 1 < 255 ? j - 1 : 255);
    }
    if (j == 1) {
        j = n >= 2 ? 2 : 1;
    } else {
        if (j + 1 < n && (Code(at(j)) == '-' || Code(at(j)) == '+') && digit(j + 1)) {
            ++j;
        }
        while (digit(j)) {
            ++j;
        }
        if (j + 1 < n && digit(j - 1) && Code(at(j)) == '.' && digit(j + 1)) {
            for (++j; digit(j); ++j) {
            }
        }
    }
    if (j + 1 == n && (Code(at(j)) == ' ' || Code(at(j)) == '\\')) {
        j = n;
    }
    return j;
}

// ControlWordLength over bytes, the letters and the digits sixteen at a time where the line
// has room for the blocks; the same result.
inline size_t ControlWordLengthInPlace(const char* p, size_t n, uint8_t* letters) {
    constexpr size_t kBlock = scan::Block16::kSize;
    const auto at = [p](size_t i) { return p[i]; };
    if (n < 1 + kBlock) {
        return ControlWordLength(n, at, letters);
    }
    const uint32_t letterMask = scan::ClassifyAscii16(p + 1).letters;
    if (letterMask == 0xFFFF || (letterMask & 1u) == 0) {
        return ControlWordLength(n, at, letters);  // sixteen letters or more, or a symbol
    }
    size_t j = 1 + static_cast<size_t>(std::countr_zero(~letterMask));
    *letters = static_cast<uint8_t>(j - 1);
    const auto digit = [&](size_t i) { return i < n && text::IsDigit(p[i]); };
    if (j + 1 < n && (p[j] == '-' || p[j] == '+') && digit(j + 1)) {
        ++j;
    }
    if (j + kBlock <= n) {
        const uint32_t digits = scan::ClassifyAscii16(p + j).digits;
        if (digits != 0xFFFF) {
            j += static_cast<size_t>(std::countr_zero(~digits));
        } else {
            for (j += kBlock; digit(j); ++j) {
            }
        }
    } else {
        while (digit(j)) {
            ++j;
        }
    }
    if (j + 1 < n && digit(j - 1) && p[j] == '.' && digit(j + 1)) {
        for (++j; digit(j); ++j) {
        }
    }
    if (j + 1 == n && (p[j] == ' ' || p[j] == '\\')) {
        j = n;
    }
    return j;
}

// The end of a word in a long text run: the vector scan of tokenizer.cpp.
template <class Unit>
const Unit* FindWordEnd(const Unit* begin, const Unit* end, bool control);

// The first unit of p[i, end) that ends a text run ("\\", "{" or "}"), or `end`: bytes sixteen
// at a time in place, a long run through the vector scan.
template <class Unit>
inline size_t FindTextRunEnd(const Unit* p, size_t i, size_t end) {
    if constexpr (sizeof(Unit) == 1) {
        constexpr size_t kInPlace = 4 * scan::Block16::kSize;
        const char* s = reinterpret_cast<const char*>(p);
        const size_t start = i;
        for (; i + scan::Block16::kSize <= end; i += scan::Block16::kSize) {
            if (i - start >= kInPlace) {
                return static_cast<size_t>(FindWordEnd(p + i, p + end, false) - p);
            }
            const scan::Block16 b(s + i);
            if (const uint32_t m = b.Equal('\\') | b.Equal('{') | b.Equal('}'); m != 0) {
                return i + static_cast<size_t>(std::countr_zero(m));
            }
        }
        if (i < end && end - start >= scan::Block16::kSize) {
            // The last sixteen: those before i are known to end nothing.
            const size_t last = end - scan::Block16::kSize;
            const scan::Block16 b(s + last);
            const uint32_t m = b.Equal('\\') | b.Equal('{') | b.Equal('}');
            return m != 0 ? last + static_cast<size_t>(std::countr_zero(m)) : end;
        }
    }
    for (; i < end; ++i) {
        if (EndsWord(p[i], 1)) {
            return i;
        }
    }
    return end;
}

template <class Unit>
inline bool LineCursor<Unit>::TakeWordFromView(Word<Unit>& word) {
    if (FrontLength() != 0 || rest_.size() != total_) {
        return false;
    }
    const Unit* p = rest_.data();
    const size_t n = rest_.size();
    const Unit first = p[0];
    size_t length;
    WordKind kind = WordKind::kText;
    uint8_t letters = 0;
    if (IsBrace(first)) {
        length = 1;
        kind = WordKind::kBrace;
    } else if (first == static_cast<Unit>('\\') && n >= 2 &&
               (p[1] == static_cast<Unit>('\'') || p[1] == static_cast<Unit>('\\') ||
                IsBrace(p[1]))) {
        // An escape and the two characters after it, untested; an escaped character.
        if (p[1] == static_cast<Unit>('\'')) {
            length = n < 4 ? n : 4;
            kind = WordKind::kEscape;
        } else {
            length = 2;
            kind = WordKind::kEscapedCharacter;
        }
    } else if (first == static_cast<Unit>('\\')) {
        const auto at = [p](size_t i) { return p[i]; };
        if (n >= 5 && p[1] == static_cast<Unit>('b') && IsBinaryWord(n, at)) {
            return false;  // binary data, taken in the other form
        }
        if constexpr (sizeof(Unit) == 1) {
            length = ControlWordLengthInPlace(reinterpret_cast<const char*>(p), n, &letters);
        } else {
            length = ControlWordLength(n, at, &letters);
        }
        kind = WordKind::kControl;
    } else {
        // A text run. The last character of the line is never taken as a delimiter; braces
        // at the end of the line stay in it as words of their own.
        length = n > 1 ? FindTextRunEnd(p, 1, n - 1) : 0;
        if (length == 0 || length == n - 1) {
            length = n;
            while (length > 0 && IsBrace(p[length - 1])) {
                --length;
            }
        }
    }
    word = Word<Unit>{View<Unit>(p, length), nullptr, kind, letters};
    // The one space right after a control word is its delimiter.
    const size_t taken =
        kind == WordKind::kControl && length < n && p[length] == static_cast<Unit>(' ') ? length + 1
                                                                                        : length;
    rest_.remove_prefix(taken);
    total_ -= taken;
    return true;
}

}  // namespace plenq::converter
