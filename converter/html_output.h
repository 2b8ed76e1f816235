// The HTML of a conversion as it is written: one buffer written through a pointer, with room
// made ahead in steps, so that the many small pieces of a text run (tags, entities, words)
// cost a copy each and no bookkeeping of a string.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/scan_block.h"
#include "converter/unit_text.h"

namespace plenq::converter {

template <class Unit>
class HtmlOutput {
  public:
    HtmlOutput() { Reset(); }
    // The pointers point into the buffer, which may live inside the object.
    HtmlOutput(const HtmlOutput&) = delete;
    HtmlOutput& operator=(const HtmlOutput&) = delete;

    size_t size() const { return static_cast<size_t>(p_ - begin_); }
    bool empty() const { return p_ == begin_; }
    View<Unit> view() const { return View<Unit>(begin_, size()); }

    // Room for this many units in all, asked for at once; pages are touched only when written.
    void Reserve(size_t units) {
        const size_t used = size();
        text_.reserve(units);
        Point(used);
    }
    // Empties the output, keeping its buffer.
    void clear() { p_ = begin_; }
    // The HTML written, as a string; the output is empty afterwards.
    Text<Unit> Take() {
        text_.resize(size());
        Text<Unit> taken = std::move(text_);
        text_ = Text<Unit>();
        Reset();
        return taken;
    }
    // Writes from now on into `buffer` (what it holds is dropped, its room kept), in place
    // of the buffer the output had.
    void Adopt(Text<Unit>&& buffer) {
        text_ = std::move(buffer);
        Reset();
    }
    // Empties the output and gives its buffer back.
    void Release() {
        Text<Unit>().swap(text_);
        Reset();
    }

    // At least n units of room at the returned pointer; Commit(end) keeps what was written
    // up to `end`.
    Unit* Room(size_t n) {
        if (static_cast<size_t>(end_ - p_) < n) {
            Grow(n);
        }
        return p_;
    }
    void Commit(Unit* end) { p_ = end; }

    void Append(const Unit* s, size_t n) {
        if (n == 0) {
            return;  // an empty view may carry no pointer at all
        }
        Unit* d = Room(n);
        std::memcpy(d, s, n * sizeof(Unit));
        p_ = d + n;
    }
    void Append(View<Unit> text) { Append(text.data(), text.size()); }
    void Push(Unit c) {
        Unit* d = Room(1);
        *d = c;
        p_ = d + 1;
    }
    // ASCII text (tags, entities, numbers).
    void AppendAscii(std::string_view ascii) {
        if constexpr (std::is_same_v<Unit, char>) {
            Append(ascii.data(), ascii.size());
        } else {
            Unit* d = Room(ascii.size());
            for (char c : ascii) {
                *d++ = static_cast<Unit>(static_cast<unsigned char>(c));
            }
            p_ = d;
        }
    }

  private:
    // Room is made in steps of this many units while the reserve lasts.
    static constexpr size_t kStep = size_t{64} << 10;

    void Reset() {
        begin_ = text_.data();
        p_ = begin_;
        end_ = begin_ + text_.size();
    }
    void Point(size_t used) {
        begin_ = text_.data();
        p_ = begin_ + used;
        end_ = begin_ + text_.size();
    }
    void Grow(size_t n) {
        const size_t used = size();
        const size_t want = used + n;
        size_t room = std::max(want, text_.size() + kStep);
        if (room > text_.capacity()) {
            room = std::max(room, 2 * text_.capacity());
        }
        text_.resize(room);
        Point(used);
    }

    Text<Unit> text_;  // text_[0, size()) is written; the rest up to text_.size() is room
    Unit* begin_;
    Unit* p_;
    Unit* end_;
};

// ---- document text ----

// The entities of the characters that writing escapes, padded to eight units.
struct EntityTexts {
    char text[4][8];
    uint8_t length[4];
};
inline constexpr EntityTexts kEntityTexts{{{'&', 'a', 'm', 'p', ';'},
                                           {'&', 'l', 't', ';'},
                                           {'&', 'g', 't', ';'},
                                           {'&', 'q', 'u', 'o', 't', ';'}},
                                          {5, 4, 4, 6}};
// The entity of '&', '<', '>' or '"' in kEntityTexts.
constexpr int EntityOf(uint32_t c) {
    return c == '&' ? 0 : c == '<' ? 1 : c == '>' ? 2 : 3;
}

// The bytes of a block that writing looks at (see AnySpecialByte).
inline uint32_t SpecialBytes(const scan::Block16& b, bool escape) {
    uint32_t m = b.High();
    if (escape) {
        m |= b.Equal('&') | b.Equal('<') | b.Equal('>') | b.Equal('"');
    }
    return m;
}

// One byte of document text that writing looks at, or any byte: written at d.
inline char* WriteSourceByte(char* d, unsigned char c, uint8_t limit) {
    const uint8_t cls = kByteClasses.of[c];
    if (cls == kHighByte) {
        std::memcpy(d, kUtf8Of1252.bytes[c - 0x80], 3);
        return d + kUtf8Of1252.length[c - 0x80];
    }
    if (cls != kPlainByte && cls <= limit) {
        const int e = EntityOf(c);
        std::memcpy(d, kEntityTexts.text[e], 8);
        return d + kEntityTexts.length[e];
    }
    *d = static_cast<char>(c);
    return d + 1;
}

// Writes at most 4096 units of document text to `d`, which has room for 6 units per unit and
// 8 more: "&", "<" and ">" as entities when `escape`, the double quote too when `quotes`;
// bytes are read as Windows-1252 and written as UTF-8. Returns the end of what it wrote.
inline char* WriteSource(char* d, const char* s, size_t n, bool escape, bool quotes) {
    if (n < 8 && n >= 4) {
        // Two overlapping groups of four: plain text is copied the same way.
        uint32_t a;
        uint32_t b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        if (!AnySpecialByte(a | (uint64_t{b} << 32), escape)) {
            std::memcpy(d, &a, 4);
            std::memcpy(d + n - 4, &b, 4);
            return d + n;
        }
    }
    const uint8_t limit = escape ? (quotes ? kQuoteByte : kEscapeByte) : kPlainByte;
    size_t i = 0;
    // Sixteen bytes at a time: a plain block is copied whole, a block with a byte to look at
    // up to that byte (the room of six units per unit covers the sixteen copied).
    while (i + scan::Block16::kSize <= n) {
        const scan::Block16 b(s + i);
        const uint32_t special = SpecialBytes(b, escape);
        std::memcpy(d, s + i, scan::Block16::kSize);
        if (special == 0) {
            d += scan::Block16::kSize;
            i += scan::Block16::kSize;
            continue;
        }
        const size_t k = static_cast<size_t>(std::countr_zero(special));
        d += k;
        i += k;
        d = WriteSourceByte(d, static_cast<unsigned char>(s[i]), limit);
        ++i;
    }
    if (i < n && n >= scan::Block16::kSize) {
        // Fewer than sixteen left: when the last sixteen are plain, the ones before the rest
        // were copied as they are, so the last sixteen are written over them.
        const scan::Block16 b(s + n - scan::Block16::kSize);
        if (SpecialBytes(b, escape) == 0) {
            std::memcpy(d - (i - (n - scan::Block16::kSize)), s + n - scan::Block16::kSize,
                        scan::Block16::kSize);
            return d + (n - i);
        }
    }
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        if (i + 8 <= n) {
            uint64_t x;
            std::memcpy(&x, s + i, 8);
            if (!AnySpecialByte(x, escape)) {
                std::memcpy(d, &x, 8);
                d += 8;
                i += 8;
                continue;
            }
        }
        d = WriteSourceByte(d, static_cast<unsigned char>(s[i]), limit);
        ++i;
    }
    return d;
}

inline char16_t* WriteSource(char16_t* d, const char16_t* s, size_t n, bool escape, bool quotes) {
    const uint8_t limit = escape ? (quotes ? kQuoteByte : kEscapeByte) : kPlainByte;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        const uint8_t cls = c < 0x80 ? kByteClasses.of[c] : kPlainByte;
        if (cls != kPlainByte && cls <= limit) {
            const int e = EntityOf(c);
            for (int k = 0; k < 8; ++k) {
                d[k] = static_cast<char16_t>(kEntityTexts.text[e][k]);
            }
            d += kEntityTexts.length[e];
        } else {
            *d++ = c;
        }
    }
    return d;
}

// Appends document text (see WriteSource).
template <class Unit>
void AppendSource(HtmlOutput<Unit>& out, View<Unit> text, bool escape, bool quotes) {
    constexpr size_t kBlock = 4096;
    const Unit* s = text.data();
    size_t n = text.size();
    while (n > 0) {
        const size_t block = std::min(n, kBlock);
        out.Commit(WriteSource(out.Room(6 * block + 8), s, block, escape, quotes));
        s += block;
        n -= block;
    }
}

}  // namespace plenq::converter
