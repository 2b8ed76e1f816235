// Fast scans over text held as bytes or as UTF-16 code units: the first unit of a small set,
// the first unit outside a set (runs of blanks), line ends, substrings, counts, and bit masks of
// the matching positions. On x86 they use SSE2, or AVX2 when the processor has it (chosen once
// at run time); elsewhere a portable loop. Every level gives the same results.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PLENQ_SCAN_INLINE_SSE2 1
#endif

namespace plenq::scan {

// Up to eight unit values, each 0 to 255. A UTF-16 unit matches a member only when it has the
// member's value (so U+00E9 matches 0xE9, and no unit above 0xFF matches anything).
class CharSet {
  public:
    static constexpr int kMaxSize = 8;

    constexpr CharSet(std::initializer_list<unsigned char> units) {
        for (unsigned char u : units) {
            Add(u);
        }
    }
    constexpr explicit CharSet(std::string_view units) {
        for (char u : units) {
            Add(static_cast<unsigned char>(u));
        }
    }

    // The same set, and besides every unit above 0x7F (bytes of UTF-8 or of a code page,
    // whatever their value).
    constexpr CharSet AndBeyondAscii() const {
        CharSet set = *this;
        set.beyondAscii_ = true;
        return set;
    }

    constexpr int size() const { return size_; }
    constexpr unsigned char operator[](int i) const { return units_[i]; }
    constexpr bool BeyondAscii() const { return beyondAscii_; }
    constexpr bool empty() const { return size_ == 0 && !beyondAscii_; }
    constexpr bool Contains(uint32_t unit) const {
        if (beyondAscii_ && unit > 0x7F) {
            return true;
        }
        for (int i = 0; i < size_; ++i) {
            if (units_[i] == unit) {
                return true;
            }
        }
        return false;
    }

  private:
    constexpr void Add(unsigned char u) {
        if (Contains(u)) {
            return;
        }
        // More than kMaxSize distinct units is a mistake of the caller: in a constant
        // expression this fails to compile, at run time the extra units are ignored.
        if (size_ == kMaxSize) {
            TooManyUnits();
        } else {
            units_[size_++] = u;
        }
    }
    static void TooManyUnits() {}

    unsigned char units_[kMaxSize] = {};
    int size_ = 0;
    bool beyondAscii_ = false;
};

// ---- pointer ranges [begin, end); a result of `end` means "none" ----

// First unit that is in the set.
const char* FindFirstOf(const char* begin, const char* end, const CharSet& set);
const char16_t* FindFirstOf(const char16_t* begin, const char16_t* end, const CharSet& set);

// First unit that is not in the set: the end of a run of blanks, for example.
const char* FindFirstNotOf(const char* begin, const char* end, const CharSet& set);
const char16_t* FindFirstNotOf(const char16_t* begin, const char16_t* end, const CharSet& set);

// Last unit that is in the set, or `end` when there is none.
const char* FindLastOf(const char* begin, const char* end, const CharSet& set);
const char16_t* FindLastOf(const char16_t* begin, const char16_t* end, const CharSet& set);

// Start of the first occurrence of `needle`; `begin` for an empty needle.
const char* FindText(const char* begin, const char* end, std::string_view needle);
const char16_t* FindText(const char16_t* begin, const char16_t* end, std::u16string_view needle);

// Number of units that are in the set.
size_t CountOf(const char* begin, const char* end, const CharSet& set);
size_t CountOf(const char16_t* begin, const char16_t* end, const CharSet& set);

// Bit masks of the units in the set: bit j of masks[k] is unit 64 k + j. Writes
// (end - begin + 63) / 64 masks; the bits beyond the end are clear.
void MatchMasks(const char* begin, const char* end, const CharSet& set, uint64_t* masks);
void MatchMasks(const char16_t* begin, const char16_t* end, const CharSet& set, uint64_t* masks);

// ---- the same on views, with positions; npos for "none" ----

template <class Unit>
size_t FindFirstOf(std::basic_string_view<Unit> text, const CharSet& set, size_t from = 0) {
    if (from >= text.size()) {
        return std::basic_string_view<Unit>::npos;
    }
    const Unit* end = text.data() + text.size();
    const Unit* p = FindFirstOf(text.data() + from, end, set);
    return p == end ? std::basic_string_view<Unit>::npos : static_cast<size_t>(p - text.data());
}

template <class Unit>
size_t FindFirstNotOf(std::basic_string_view<Unit> text, const CharSet& set, size_t from = 0) {
    if (from >= text.size()) {
        return std::basic_string_view<Unit>::npos;
    }
    const Unit* end = text.data() + text.size();
    const Unit* p = FindFirstNotOf(text.data() + from, end, set);
    return p == end ? std::basic_string_view<Unit>::npos : static_cast<size_t>(p - text.data());
}

template <class Unit>
size_t FindText(std::basic_string_view<Unit> text, std::basic_string_view<Unit> needle,
                size_t from = 0) {
    if (from > text.size() || needle.size() > text.size() - from) {
        return std::basic_string_view<Unit>::npos;
    }
    const Unit* end = text.data() + text.size();
    const Unit* p = FindText(text.data() + from, end, needle);
    if (p == end && !needle.empty()) {
        return std::basic_string_view<Unit>::npos;
    }
    return static_cast<size_t>(p - text.data());
}

// Position of the first line end (CR or LF).
template <class Unit>
size_t FindLineEnd(std::basic_string_view<Unit> text, size_t from = 0) {
    return FindFirstOf(text, CharSet{'\r', '\n'}, from);
}

// ---- eight bytes at a time in a 64-bit word, inline: for pieces too short for a block ----
// Each returns a word whose lane high bits are not all clear exactly when some byte of `v`
// passes the test (a lane above one that passes may show a stray bit, so only "any" counts).

inline constexpr uint64_t kEachHighBit = 0x8080808080808080u;
// The bytes from 0x80 up.
constexpr uint64_t HighBytes(uint64_t v) {
    return v & kEachHighBit;
}
// The bytes equal to `b`.
constexpr uint64_t BytesEqual(uint64_t v, uint8_t b) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t x = v ^ (kOnes * b);
    return (x - kOnes) & ~x & kEachHighBit;
}
// The bytes below `b`, which must be at most 0x80, among bytes below 0x80.
constexpr uint64_t BytesBelow(uint64_t v, uint8_t b) {
    return (v - 0x0101010101010101u * b) & ~v & kEachHighBit;
}

// ---- sixteen bytes at a time, inline: the steps of a tokenizer ----

// The ASCII letters and digits among 16 bytes: bit j stands for byte j.
struct AsciiClasses {
    uint32_t letters;
    uint32_t digits;
};

namespace detail {
// The high bit of each byte of `high` as one bit: byte j (in memory order) gives bit j.
inline uint32_t GatherHighBits(uint64_t high) {
    if constexpr (std::endian::native == std::endian::little) {
        // The multiplication moves the eight high bits into the top byte, in order.
        return static_cast<uint32_t>(((high & kEachHighBit) * 0x0002040810204081u) >> 56);
    } else {
        uint32_t bits = 0;
        for (int j = 0; j < 8; ++j) {
            bits |= static_cast<uint32_t>((high >> (8 * (7 - j) + 7)) & 1u) << j;
        }
        return bits;
    }
}
constexpr uint64_t EachByte(uint8_t b) {
    return 0x0101010101010101u * b;
}
// The classes of eight bytes, a byte per lane of a 64-bit word: every lane of `t` is at least
// 0x80, so no subtraction borrows from the next lane, and the high bit of a difference tells
// whether the byte reached the bound.
inline AsciiClasses ClassifyEight(uint64_t eight) {
    constexpr uint64_t kHigh = kEachHighBit;
    const uint64_t folded = eight | EachByte(0x20) | kHigh;  // letters in lower case
    const uint64_t letters = (folded - EachByte('a')) & ~(folded - EachByte('{')) & ~eight;
    const uint64_t t = eight | kHigh;
    const uint64_t digits = (t - EachByte('0')) & ~(t - EachByte(':')) & ~eight;
    return {GatherHighBits(letters), GatherHighBits(digits)};
}
// ClassifyAscii16 without vector instructions.
inline AsciiClasses ClassifySixteen(const char* p) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    const AsciiClasses lo = ClassifyEight(a);
    const AsciiClasses hi = ClassifyEight(b);
    return {lo.letters | hi.letters << 8, lo.digits | hi.digits << 8};
}
}  // namespace detail

// The classes of the 16 bytes at `p`, all of which must be readable.
inline AsciiClasses ClassifyAscii16(const char* p) {
#if defined(PLENQ_SCAN_INLINE_SSE2)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A byte is in a range of n values from `low` when, moved so that `low` becomes -128, it
    // stays below -128 + n (in signed bytes); the bytes outside wrap to above.
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i letters = _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(0x80 - 'a')),
                                           _mm_set1_epi8(static_cast<char>(-128 + 26)));
    const __m128i digits = _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x80 - '0')),
                                          _mm_set1_epi8(static_cast<char>(-128 + 10)));
    return {static_cast<uint32_t>(_mm_movemask_epi8(letters)),
            static_cast<uint32_t>(_mm_movemask_epi8(digits))};
#else
    return detail::ClassifySixteen(p);
#endif
}

// ---- implementation levels (tests and benchmarks) ----

enum class Level { kPortable, kSse2, kAvx2 };

// The level in use.
Level ActiveLevel();
// Whether this processor and build can run the level.
bool LevelAvailable(Level level);
// Switches every scan to the level, when available; returns whether it did. Not to be called
// while another thread scans.
bool UseLevel(Level level);

}  // namespace plenq::scan
