#include "converter/tokenizer.h"

#include <algorithm>
#include <cstdint>

#include "common/scan.h"
#include "converter/text_operations.h"

namespace plenq::converter {

// ---- lines ----

template <class Unit>
DocumentLines<Unit>::DocumentLines(const std::vector<View<Unit>>& pieces) {
    size_t at = 0;
    for (const View<Unit>& p : pieces) {
        if (!p.empty()) {
            pieces_.push_back(p);
            starts_.push_back(at);
            at += p.size();
        }
    }
    starts_.push_back(at);
    end_ = at;
}

template <class Unit>
DocumentLines<Unit> DocumentLines<Unit>::AtLineStart(const std::vector<View<Unit>>& pieces,
                                                     size_t start) {
    DocumentLines lines(pieces);
    lines.start_ = start;
    while (lines.TrimEnd()) {
    }
    return lines;
}

template <class Unit>
DocumentLines<Unit> DocumentLines<Unit>::InsideLine(const std::vector<View<Unit>>& pieces,
                                                    size_t start, std::vector<View<Unit>>& line) {
    DocumentLines lines = AtLineStart(pieces, start);
    lines.TakeLine(start, line);
    return lines;
}

template <class Unit>
const Unit* DocumentLines<Unit>::PointerAt(size_t pos) const {
    if (pieces_.empty()) {
        return nullptr;
    }
    const size_t i = PieceOf(pos);
    return pieces_[i].data() + (pos - starts_[i]);
}

template <class Unit>
size_t DocumentLines<Unit>::PieceOf(size_t pos) const {
    // Positions are asked for near the end of the rest (the last piece, mostly) and near its
    // start, which only moves forward.
    if (pieces_.empty()) {
        return 0;
    }
    const size_t last = pieces_.size() - 1;
    if (pos >= starts_[last]) {
        return last;
    }
    size_t i = starts_[frontPiece_] <= pos ? frontPiece_ : 0;
    while (i + 1 < pieces_.size() && starts_[i + 1] <= pos) {
        ++i;
    }
    frontPiece_ = i;
    return i;
}

template <class Unit>
Unit DocumentLines<Unit>::At(size_t pos) const {
    const size_t i = PieceOf(pos);
    return pieces_[i][pos - starts_[i]];
}

template <class Unit>
size_t DocumentLines<Unit>::FindLineEnd() const {
    // A CR, an LF or the pair of them ends a line: the first of either is where it ends (the
    // line breaks after it go with the line). A pair cut in two by a header group is one end.
    static constexpr scan::CharSet kLineBreaks{'\r', '\n'};
    for (size_t i = PieceOf(start_); i < pieces_.size() && starts_[i] < end_; ++i) {
        const View<Unit> p = pieces_[i].substr(0, end_ - starts_[i]);
        const size_t from = start_ > starts_[i] ? start_ - starts_[i] : 0;
        const Unit* at = scan::FindFirstOf(p.data() + from, p.data() + p.size(), kLineBreaks);
        if (at != p.data() + p.size()) {
            return starts_[i] + static_cast<size_t>(at - p.data());
        }
    }
    return SIZE_MAX;
}

template <class Unit>
bool DocumentLines<Unit>::TrimEnd() {
    const size_t before = end_;
    while (end_ > start_ && At(end_ - 1) == static_cast<Unit>(' ')) {
        --end_;
    }
    while (end_ > start_ && IsLineBreak(At(end_ - 1))) {
        --end_;
    }
    return end_ != before;
}

template <class Unit>
bool DocumentLines<Unit>::EndsWithLoneBackslash(size_t b, size_t e) const {
    size_t k = 0;
    while (e - k > b && At(e - k - 1) == static_cast<Unit>('\\')) {
        ++k;
    }
    if (k % 2 == 0) {
        return false;  // none, or escaped backslashes
    }
    // Not the end of an escape that the line end cut short ("\\'\\", "\\'x\\").
    const auto quoteAt = [&](size_t back) {
        return e - b >= back + 1 && At(e - back) == static_cast<Unit>('\'') &&
               At(e - back - 1) == static_cast<Unit>('\\');
    };
    return !quoteAt(2) && !quoteAt(3);
}

template <class Unit>
void DocumentLines<Unit>::TakeLine(size_t b, std::vector<View<Unit>>& line) {
    TakeLine(b, line, FindLineEnd());
}

template <class Unit>
void DocumentLines<Unit>::TakeLine(size_t b, std::vector<View<Unit>>& line, size_t crlf) {
    line.clear();
    const bool last = crlf == SIZE_MAX;
    // The line is [b, e): up to the CR of the line end, or to the end of the document. Its
    // trailing CR and LF go (the CR of the line end is one of them), for the last line after
    // its trailing spaces.
    size_t e = last ? end_ : crlf;
    if (last) {
        while (e > b && At(e - 1) == static_cast<Unit>(' ')) {
            --e;
        }
    }
    while (e > b && IsLineBreak(At(e - 1))) {
        --e;
    }
    if (!last && EndsWithLoneBackslash(b, e)) {
        ++e;  // a backslash before a line end is a paragraph mark: the line end is its second unit
    }
    lineEnd_ = e;
    for (size_t i = PieceOf(b); b < e && i < pieces_.size() && starts_[i] < e; ++i) {
        const size_t from = b > starts_[i] ? b - starts_[i] : 0;
        const size_t to = e - starts_[i] < pieces_[i].size() ? e - starts_[i] : pieces_[i].size();
        line.push_back(pieces_[i].substr(from, to - from));
    }
    if (last) {
        start_ = end_;
        return;
    }
    // The rest from the CR on: its leading CR and LF go, and its end is trimmed once more.
    size_t r = crlf;
    while (r < end_ && IsLineBreak(At(r))) {
        ++r;
    }
    start_ = r;
    TrimEnd();
}

template <class Unit>
void DocumentLines<Unit>::NextLine(std::vector<View<Unit>>& line) {
    // Leading spaces go, up to the line end, unless text follows them after a line end: RTF
    // ignores the line end, so those spaces stand between the text of the line before and
    // this one.
    const size_t crlf = FindLineEnd();
    const size_t stop = crlf == SIZE_MAX ? end_ : crlf;
    size_t b = start_;
    while (b < stop && At(b) == static_cast<Unit>(' ')) {
        ++b;
    }
    // At the start of the document no line end stands before them.
    if (b > start_ && b < stop && start_ > 0 && IsLineBreak(At(start_ - 1))) {
        const Unit next = At(b);
        if (next != static_cast<Unit>('\\') && next != static_cast<Unit>('{') &&
            next != static_cast<Unit>('}')) {
            b = start_;
        }
    }
    TakeLine(b, line, crlf);
}

template <class Unit>
void DocumentLines<Unit>::ContinueAfterData(LineCursor<Unit>& line) {
    // The data goes on from where the line's text ended, over its line end and later lines;
    // the text after it is the rest of the line it ends in.
    const uint64_t left = end_ - std::min(end_, lineEnd_);
    const uint64_t data = line.DataBeyondLine();
    line.Clear();
    if (data >= left) {
        start_ = end_;
        return;
    }
    start_ = lineEnd_ + static_cast<size_t>(data);
    std::vector<View<Unit>> rest;
    TakeLine(start_, rest);
    line.Reset(rest);
}

template class DocumentLines<char>;
template class DocumentLines<char16_t>;

// ---- words ----

namespace {

constexpr scan::CharSet kTextEnds{'\\', '{', '}'};
constexpr scan::CharSet kControlEnds{'\\', '{', '}', ' '};

template <class Unit>
Word<Unit> Kind(Word<Unit> word, WordKind kind) {
    word.kind = kind;
    return word;
}

// "\\binN": the word ends after its number and takes the one space behind it; the N units
// after that are data, never read as RTF, taken along with the word as far as the line goes
// (the rest is left to DocumentLines::ContinueAfterData). N below 0 or beyond 32 bits gives no
// data.
template <class Unit>
Word<Unit> TakeBinaryWord(LineCursor<Unit>& line) {
    const size_t n = line.Length();
    size_t i = 4;
    const bool negative = Code(line.At(i)) == '-';
    i += negative ? 1 : 0;
    uint64_t count = 0;
    for (; i < n && IsDigit(line.At(i)); ++i) {
        if (count <= INT32_MAX) {
            count = count * 10 + (Code(line.At(i)) - '0');
        }
    }
    if (negative || count > INT32_MAX) {
        count = 0;
    }
    const Word<Unit> word = Kind(line.Take(i), WordKind::kControl);
    if (!line.Empty() && line.At(0) == static_cast<Unit>(' ')) {
        line.Drop(1);
    }
    const size_t here = static_cast<size_t>(std::min<uint64_t>(count, line.Length()));
    line.Drop(here);
    line.SetDataBeyondLine(count - here);
    return word;
}

}  // namespace

template <class Unit>
const Unit* FindWordEnd(const Unit* begin, const Unit* end, bool control) {
    return scan::FindFirstOf(begin, end, control ? kControlEnds : kTextEnds);
}

// The line is not one plain view: text was put back in front of it or it goes on in another
// piece. The same rules as TakeWordFromView, character by character.
template <class Unit>
Word<Unit> GetNextWordSlowly(LineCursor<Unit>& line) {
    const size_t n = line.Length();
    const Unit first = line.At(0);
    if (IsBrace(first)) {
        return Kind(line.Take(1), WordKind::kBrace);
    }
    const bool control = first == static_cast<Unit>('\\');
    if (control && n >= 2) {
        const Unit second = line.At(1);
        if (second == static_cast<Unit>('\'')) {
            return Kind(line.Take(n < 4 ? n : 4), WordKind::kEscape);
        }
        if (second == static_cast<Unit>('\\') || IsBrace(second)) {
            return Kind(line.Take(2), WordKind::kEscapedCharacter);
        }
    }
    if (control) {
        const auto at = [&line](size_t i) { return line.At(i); };
        if (IsBinaryWord(n, at)) {
            return TakeBinaryWord(line);
        }
        // Dropping the space after the word leaves the returned word intact (see LineCursor).
        uint8_t letters = 0;
        const size_t length = ControlWordLength(n, at, &letters);
        Word<Unit> word = Kind(line.Take(length), WordKind::kControl);
        word.letters = letters;
        if (!line.Empty() && line.At(0) == static_cast<Unit>(' ')) {
            line.Drop(1);
        }
        return word;
    }
    const uint8_t stop = 1;
    size_t length = 0;
    const View<Unit> front = line.Front();
    const View<Unit> rest = line.Rest();
    if (front.size() + rest.size() == n) {
        // Put-back text and the rest of the line in one view: two plain scans.
        const size_t last = n - 1;  // never taken as a delimiter
        for (size_t j = 1; j < front.size() && j < last; ++j) {
            if (EndsWord(front[j], stop)) {
                length = j;
                break;
            }
        }
        if (length == 0 && front.size() < last) {
            const size_t from = front.size() > 1 ? front.size() : 1;
            const Unit* b = rest.data() + (from - front.size());
            const Unit* e = rest.data() + (last - front.size());
            const Unit* at = b;
            while (at < e && !EndsWord(*at, stop)) {
                ++at;
            }
            if (at < e) {
                length = front.size() + static_cast<size_t>(at - rest.data());
            }
        }
    } else {
        for (size_t j = 1; j + 1 < n; ++j) {
            if (EndsWord(line.At(j), stop)) {
                length = j;
                break;
            }
        }
    }
    if (length == 0) {
        length = n;
        while (length > 0 && IsBrace(line.At(length - 1))) {
            --length;
        }
    }
    return Kind(line.Take(length), WordKind::kText);
}

template const char* FindWordEnd(const char*, const char*, bool);
template const char16_t* FindWordEnd(const char16_t*, const char16_t*, bool);
template Word<char> GetNextWordSlowly(LineCursor<char>&);
template Word<char16_t> GetNextWordSlowly(LineCursor<char16_t>&);

}  // namespace plenq::converter
