// The rest of the RTF line being taken apart, with room for text put back in front of it.
#pragma once

#include <string>
#include <string_view>

#include "converter/text_operations.h"

namespace plenq::converter {

// A view of the line plus a small buffer of text that the interpreter put back in front of
// it (replies of escapes, a tab). Taking words off the front never copies the line itself.
class LineCursor {
  public:
    void Reset(std::u16string_view line) {
        front_.clear();
        frontPos_ = 0;
        rest_ = line;
    }
    void Clear() { Reset({}); }

    // The line holds escaped document text: an entity written for "&", "<" or ">" stands for
    // one character where characters are counted.
    void SetEscaped(bool escaped) { escaped_ = escaped; }
    bool Escaped() const { return escaped_; }

    // Length of the character unit at position i (see UnitLength).
    size_t UnitLengthAt(size_t i) const {
        if (!escaped_ || At(i) != u'&') {
            return 1;
        }
        char16_t unit[5];
        size_t n = 0;
        for (; n < 5 && i + n < Length(); ++n) {
            unit[n] = At(i + n);
        }
        return UnitLength(std::u16string_view(unit, n), true);
    }

    size_t Length() const { return FrontLength() + rest_.size(); }
    bool Empty() const { return Length() == 0; }

    // Character i (0-based) of the line.
    char16_t At(size_t i) const {
        const size_t f = FrontLength();
        return i < f ? front_[frontPos_ + i] : rest_[i - f];
    }

    // The line as one view when nothing was put back in front of it, else the put-back part.
    std::u16string_view Contiguous() const {
        return FrontLength() == 0 ? rest_ : std::u16string_view(front_).substr(frontPos_);
    }

    // Puts text in front of the line.
    void PutBack(std::u16string_view text) {
        if (text.empty()) {
            return;
        }
        if (FrontLength() == 0) {
            front_.assign(text);
        } else {
            std::u16string joined;
            joined.reserve(text.size() + FrontLength());
            joined.append(text);
            joined.append(front_, frontPos_, std::u16string::npos);
            front_.swap(joined);
        }
        frontPos_ = 0;
    }

    // Removes the first n characters and returns them. The view stays valid until the next
    // call of Take or PutBack, or until the text the line was reset to goes away.
    std::u16string_view Take(size_t n) {
        const size_t f = FrontLength();
        if (f == 0) {
            std::u16string_view word = rest_.substr(0, n);
            rest_.remove_prefix(word.size());
            return word;
        }
        scratch_.assign(front_, frontPos_, n);
        if (n <= f) {
            frontPos_ += n;
        } else {
            const size_t fromRest = std::min(n - f, rest_.size());
            scratch_.append(rest_.substr(0, fromRest));
            rest_.remove_prefix(fromRest);
            front_.clear();
            frontPos_ = 0;
        }
        return scratch_;
    }

    void Drop(size_t n) {
        const size_t f = FrontLength();
        if (n <= f) {
            frontPos_ += n;
            return;
        }
        rest_.remove_prefix(std::min(n - f, rest_.size()));
        front_.clear();
        frontPos_ = 0;
    }

  private:
    size_t FrontLength() const { return front_.size() - frontPos_; }

    std::u16string front_;
    size_t frontPos_ = 0;
    std::u16string_view rest_;
    std::u16string scratch_;
    bool escaped_ = false;
};

}  // namespace plenq::converter
