/*
 * Finds, counts and marks units of a small set, and finds substrings, by sending each scan to a
 * table of kernels picked for the processor. A public function forwards to a template in `detail`,
 * which settles empty ranges, sets and needles itself, turns the set into a RawSet and calls the
 * kernel for its unit type. The table in use hangs on one atomic pointer, filled by the first scan
 * or by UseLevel. The portable kernels defined here serve where no vector level can run, and also
 * take single-unit needles above 0xFF at every level.
 */
#include "common/scan.h"

#include <atomic>
#include <type_traits>

#include "common/scan_table.h"

// glibc has already asked the processor what it can do: asking it again costs a series of
// CPUID instructions at every start of a program (slow in a virtual machine). The header is
// written for C (it uses _Bool), which clang's C++ does not take.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GLIBC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define PLENQ_GLIBC_CPU_FEATURES 1
#endif

namespace plenq::scan {

namespace detail {
namespace {

// Membership of byte values as a 256-bit map, built per call from the few units of the set.
struct ByteMap {
    uint64_t bits[4] = {};
    bool beyondAscii;
    explicit ByteMap(const RawSet& set) : beyondAscii(set.beyondAscii) {
        for (int i = 0; i < set.size; ++i) {
            // The upper two bits of the value pick the word and the lower six the bit: 'a' (97)
            // sets bit 33 of bits[1].
            bits[set.units[i] >> 6] |= uint64_t{1} << (set.units[i] & 63);
        }
    }
    template <class Unit>
    bool Has(Unit u) const {
        // Where plain char is signed, byte 0xE9 would be negative and give a wrong index; the
        // unsigned type keeps it at 233.
        const auto v = static_cast<std::make_unsigned_t<Unit>>(u);
        if (v > 0x7F && beyondAscii) {
            return true;
        }
        // The bound must come before the lookup: U+0141 (321) would otherwise index bits[5], past
        // the four words.
        return v < 256 && ((bits[v >> 6] >> (v & 63)) & 1) != 0;
    }
};

template <class Unit>
const Unit* PortableFindFirstOf(const Unit* begin, const Unit* end, const RawSet& set) {
    const ByteMap map(set);
    for (const Unit* p = begin; p < end; ++p) {
        if (map.Has(*p)) {
            return p;
        }
    }
    return end;
}

template <class Unit>
const Unit* PortableFindFirstNotOf(const Unit* begin, const Unit* end, const RawSet& set) {
    const ByteMap map(set);
    for (const Unit* p = begin; p < end; ++p) {
        if (!map.Has(*p)) {
            return p;
        }
    }
    return end;
}

template <class Unit>
const Unit* PortableFindLastOf(const Unit* begin, const Unit* end, const RawSet& set) {
    const ByteMap map(set);
    // Walks down from `end`, decrementing before each read, so a match lies at most at end - 1 and
    // `end` remains free to mean "none".
    for (const Unit* p = end; p > begin;) {
        if (map.Has(*--p)) {
            return p;
        }
    }
    return end;
}

// Needs 1 <= n <= end - begin, which Text ensures: needle[0] is read unconditionally, and end - n
// must not fall before `begin`. With 10 units and n = 3, the last start tried is offset 7.
template <class Unit>
const Unit* PortableFindText(const Unit* begin, const Unit* end, const Unit* needle, size_t n) {
    const Unit* lastStart = end - n;
    for (const Unit* p = begin; p <= lastStart; ++p) {
        if (*p != needle[0]) {
            continue;
        }
        // Unit 0 has already matched; for n = 1 the loop does not run and the match is complete.
        size_t i = 1;
        while (i < n && p[i] == needle[i]) {
            ++i;
        }
        if (i == n) {
            return p;
        }
    }
    return end;
}

template <class Unit>
size_t PortableCountOf(const Unit* begin, const Unit* end, const RawSet& set) {
    const ByteMap map(set);
    size_t count = 0;
    for (const Unit* p = begin; p < end; ++p) {
        count += map.Has(*p) ? 1 : 0;
    }
    return count;
}

template <class Unit>
void PortableMatchMasks(const Unit* begin, const Unit* end, const RawSet& set, uint64_t* masks) {
    const ByteMap map(set);
    for (const Unit* p = begin; p < end; p += 64) {
        uint64_t m = 0;
        // The last block may be short: 70 units give two masks, the second with only bits 0 to 5
        // in use and the rest left clear.
        for (int j = 0; j < 64 && p + j < end; ++j) {
            m |= static_cast<uint64_t>(map.Has(p[j])) << j;
        }
        *masks++ = m;
    }
}

template <class Unit>
constexpr UnitFunctions<Unit> kPortableFunctions{
    &PortableFindFirstOf<Unit>, &PortableFindFirstNotOf<Unit>, &PortableFindLastOf<Unit>,
    &PortableFindText<Unit>,    &PortableCountOf<Unit>,        &PortableMatchMasks<Unit>};

constexpr Table kPortableTable{kPortableFunctions<char>, kPortableFunctions<char16_t>};

// Answers for the processor only; whether there is a table for the level is a separate question,
// put to TableOf, and callers need both answers.
bool CpuHas(Level level) {
#if defined(__x86_64__) || defined(__i386__)
    switch (level) {
        case Level::kPortable:
            return true;
#if defined(PLENQ_GLIBC_CPU_FEATURES)
        case Level::kSse2:
            return CPU_FEATURE_ACTIVE(SSE2);
        case Level::kAvx2:
            return CPU_FEATURE_ACTIVE(AVX2);
#else
        case Level::kSse2:
            return __builtin_cpu_supports("sse2");
        case Level::kAvx2:
            return __builtin_cpu_supports("avx2");
#endif
    }
    return false;
#elif defined(__wasm_simd128__)
    // A module built with SIMD instantiates only where the engine has it; the SSE2 level is
    // compiled to those instructions.
    return level != Level::kAvx2;
#else
    return level == Level::kPortable;
#endif
}

const Table* TableOf(Level level) {
    switch (level) {
        case Level::kPortable:
            return &kPortableTable;
        case Level::kSse2:
            return Sse2Table();
        case Level::kAvx2:
            return Avx2Table();
    }
    return nullptr;
}

Level BestLevel() {
    // Ordered from widest to narrowest, so the first usable level wins.
    for (Level level : {Level::kAvx2, Level::kSse2}) {
        if (TableOf(level) != nullptr && CpuHas(level)) {
            return level;
        }
    }
    return Level::kPortable;
}

// Table and level sit behind one pointer, so a single atomic store switches both and no reader
// pairs the table of one level with the name of another.
struct Active {
    const Table* table;
    Level level;
};

// Chosen on first use, so that scans made during static initialisation work too.
std::atomic<const Active*> gActive{nullptr};

const Active* Choose(Level level) {
    // Indexed by the value of Level, so the order must follow the enumerators. The entries are
    // static, which keeps the pointer in gActive valid. An entry's table may be null, so only a
    // level already found available may be asked for.
    static const Active kChoices[] = {{&kPortableTable, Level::kPortable},
                                      {TableOf(Level::kSse2), Level::kSse2},
                                      {TableOf(Level::kAvx2), Level::kAvx2}};
    return &kChoices[static_cast<int>(level)];
}

const Table& Functions() {
    const Active* active = gActive.load(std::memory_order_acquire);
    // Threads that meet here on first use need no lock: each works out the same level and stores
    // the same pointer.
    if (active == nullptr) {
        active = Choose(BestLevel());
        gActive.store(active, std::memory_order_release);
    }
    return *active->table;
}

template <class Unit>
const UnitFunctions<Unit>& For() {
    if constexpr (std::is_same_v<Unit, char>) {
        return Functions().bytes;
    } else {
        return Functions().units;
    }
}

RawSet Raw(const CharSet& set) {
    RawSet raw{};
    raw.size = set.size();
    for (int i = 0; i < set.size(); ++i) {
        raw.units[i] = set[i];
    }
    raw.beyondAscii = set.BeyondAscii();
    // Callers turn away sets that are wholly empty, so size 0 here implies beyondAscii, and 0x80
    // adds nothing that does not match already.
    if (raw.size == 0) {
        // Only the units beyond ASCII: one of them stands in as the unit the kernels need.
        raw.units[0] = 0x80;
        raw.size = 1;
    }
    return raw;
}

template <class Unit>
const Unit* FirstOf(const Unit* begin, const Unit* end, const CharSet& set) {
    // An empty set must not reach Raw, which would put 0x80 into it and report that unit as a
    // match.
    if (set.empty() || begin >= end) {
        return end;
    }
    return For<Unit>().findFirstOf(begin, end, Raw(set));
}

template <class Unit>
const Unit* FirstNotOf(const Unit* begin, const Unit* end, const CharSet& set) {
    if (set.empty() || begin >= end) {
        // Every unit is outside an empty set, so the first one is the answer, if there is one.
        return begin < end ? begin : end;
    }
    return For<Unit>().findFirstNotOf(begin, end, Raw(set));
}

template <class Unit>
const Unit* LastOf(const Unit* begin, const Unit* end, const CharSet& set) {
    if (set.empty() || begin >= end) {
        return end;
    }
    return For<Unit>().findLastOf(begin, end, Raw(set));
}

template <class Unit>
const Unit* Text(const Unit* begin, const Unit* end, std::basic_string_view<Unit> needle) {
    if (needle.empty()) {
        return begin;
    }
    // The order matters: a negative difference cast to size_t would look like a huge length.
    if (begin >= end || static_cast<size_t>(end - begin) < needle.size()) {
        return end;
    }
    if (needle.size() == 1) {
        const auto u = static_cast<std::make_unsigned_t<Unit>>(needle[0]);
        // A single unit is found faster as a set of one, but set members are bytes: U+20AC would
        // be cut to 0xAC and match the wrong unit, so larger values take the portable search.
        if (u < 256) {
            return For<Unit>().findFirstOf(begin, end, RawSet{{static_cast<unsigned char>(u)}, 1});
        }
        return PortableFindText(begin, end, needle.data(), 1);
    }
    return For<Unit>().findText(begin, end, needle.data(), needle.size());
}

template <class Unit>
size_t Count(const Unit* begin, const Unit* end, const CharSet& set) {
    if (set.empty() || begin >= end) {
        return 0;
    }
    return For<Unit>().countOf(begin, end, Raw(set));
}

template <class Unit>
void Masks(const Unit* begin, const Unit* end, const CharSet& set, uint64_t* masks) {
    if (begin >= end) {
        return;
    }
    // The masks are written even though nothing can match, since the caller reads them all: 130
    // units need three zero words.
    if (set.empty()) {
        for (const Unit* p = begin; p < end; p += 64) {
            *masks++ = 0;
        }
        return;
    }
    For<Unit>().matchMasks(begin, end, Raw(set), masks);
}

}  // namespace
}  // namespace detail

const char* FindFirstOf(const char* begin, const char* end, const CharSet& set) {
    return detail::FirstOf(begin, end, set);
}
const char16_t* FindFirstOf(const char16_t* begin, const char16_t* end, const CharSet& set) {
    return detail::FirstOf(begin, end, set);
}
const char* FindFirstNotOf(const char* begin, const char* end, const CharSet& set) {
    return detail::FirstNotOf(begin, end, set);
}
const char16_t* FindFirstNotOf(const char16_t* begin, const char16_t* end, const CharSet& set) {
    return detail::FirstNotOf(begin, end, set);
}
const char* FindLastOf(const char* begin, const char* end, const CharSet& set) {
    return detail::LastOf(begin, end, set);
}
const char16_t* FindLastOf(const char16_t* begin, const char16_t* end, const CharSet& set) {
    return detail::LastOf(begin, end, set);
}
const char* FindText(const char* begin, const char* end, std::string_view needle) {
    return detail::Text(begin, end, needle);
}
const char16_t* FindText(const char16_t* begin, const char16_t* end, std::u16string_view needle) {
    return detail::Text(begin, end, needle);
}
size_t CountOf(const char* begin, const char* end, const CharSet& set) {
    return detail::Count(begin, end, set);
}
size_t CountOf(const char16_t* begin, const char16_t* end, const CharSet& set) {
    return detail::Count(begin, end, set);
}
void MatchMasks(const char* begin, const char* end, const CharSet& set, uint64_t* masks) {
    detail::Masks(begin, end, set, masks);
}
void MatchMasks(const char16_t* begin, const char16_t* end, const CharSet& set, uint64_t* masks) {
    detail::Masks(begin, end, set, masks);
}

Level ActiveLevel() {
    // Called for its side effect: it makes the choice if no scan has run yet, so the pointer
    // loaded next is not null.
    detail::Functions();
    return detail::gActive.load(std::memory_order_acquire)->level;
}

bool LevelAvailable(Level level) {
    return detail::TableOf(level) != nullptr && detail::CpuHas(level);
}

// A refusal leaves the current level in place. Called before the first scan, it also settles the
// choice, because Functions picks a level only while the pointer is null.
bool UseLevel(Level level) {
    if (!LevelAvailable(level)) {
        return false;
    }
    detail::gActive.store(detail::Choose(level), std::memory_order_release);
    return true;
}

}  // namespace plenq::scan
