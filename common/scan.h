// Fast scans over text held as bytes or as UTF-16 code units: the first unit of a small set,
// the first unit outside a set (runs of blanks), line ends, substrings, counts, and bit masks of
// the matching positions. On x86 they use SSE2, or AVX2 when the processor has it (chosen once
// at run time); elsewhere a portable loop. Every level gives the same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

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

    constexpr int size() const { return size_; }
    constexpr unsigned char operator[](int i) const { return units_[i]; }
    constexpr bool Contains(uint32_t unit) const {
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
