// Scan loops written once for any vector width. Included only by the files of the vector
// levels, each of which supplies a type V with the operations below; everything here has
// internal linkage (see scan_table.h).
//
//   static constexpr int kWidth;        units per block (the bytes of one vector)
//   V Load(const void*);                unaligned load of kWidth bytes
//   V Splat8(uint8_t), Splat16(uint16_t)
//   V Eq8(V, V), Eq16(V, V), Or(V, V), And(V, V)
//   V Pack16(V, V);                     two 16-bit lane masks as one 8-bit lane mask, in order
//   uint32_t Mask(V);                   one bit per byte lane (its high bit)
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/scan_table.h"

namespace plenq::scan::detail {
namespace {

template <class V>
constexpr uint32_t kFullMask = V::kWidth == 32 ? 0xFFFFFFFFu : ((1u << V::kWidth) - 1);

inline int LowestBit(uint32_t m) {
    return __builtin_ctz(m);
}
inline int HighestBit(uint32_t m) {
    return 31 - __builtin_clz(m);
}

// The set's units splatted once, for units of type Unit.
template <class V, class Unit>
struct Splats {
    V v[8];
    int n;
    bool beyondAscii;
    V asciiBits;  // UTF-16: the bits of a unit above those of ASCII
    explicit Splats(const RawSet& set)
        : n(set.size), beyondAscii(set.beyondAscii), asciiBits(V::Splat16(0xFF80)) {
        for (int i = 0; i < n; ++i) {
            v[i] = sizeof(Unit) == 1 ? V::Splat8(set.units[i]) : V::Splat16(set.units[i]);
        }
    }
};

template <class V, int N>
inline V AnyEq8(V x, const V* s) {
    V m = V::Eq8(x, s[0]);
    for (int i = 1; i < N; ++i) {
        m = V::Or(m, V::Eq8(x, s[i]));
    }
    return m;
}

template <class V, int N>
inline V AnyEq16(V x, const V* s) {
    V m = V::Eq16(x, s[0]);
    for (int i = 1; i < N; ++i) {
        m = V::Or(m, V::Eq16(x, s[i]));
    }
    return m;
}

// Mask of the kWidth units at p that are in the set of N units. A byte beyond ASCII has its
// high bit set, which is the bit the mask takes of each lane.
template <class V, int N>
inline uint32_t BlockMask(const char* p, const Splats<V, char>& s) {
    const V x = V::Load(p);
    const uint32_t m = V::Mask(AnyEq8<V, N>(x, s.v));
    return s.beyondAscii ? m | V::Mask(x) : m;
}
template <class V, int N>
inline uint32_t BlockMask(const char16_t* p, const Splats<V, char16_t>& s) {
    const V x = V::Load(p);
    const V y = V::Load(p + V::kWidth / 2);
    const uint32_t m = V::Mask(V::Pack16(AnyEq16<V, N>(x, s.v), AnyEq16<V, N>(y, s.v)));
    if (!s.beyondAscii) {
        return m;
    }
    const V zero = V::Splat16(0);
    const V ascii =
        V::Pack16(V::Eq16(V::And(x, s.asciiBits), zero), V::Eq16(V::And(y, s.asciiBits), zero));
    return m | (~V::Mask(ascii) & kFullMask<V>);
}

template <class Unit>
inline bool InSet(Unit u, const RawSet& set) {
    const uint32_t value = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u));
    if (set.beyondAscii && value > 0x7F) {
        return true;
    }
    for (int i = 0; i < set.size; ++i) {
        if (set.units[i] == value) {
            return true;
        }
    }
    return false;
}

// Calls body.template operator()<N>() with N the set's size as a constant.
template <class Body>
inline auto WithSize(int n, Body&& body) {
    switch (n) {
        case 1:
            return body.template operator()<1>();
        case 2:
            return body.template operator()<2>();
        case 3:
            return body.template operator()<3>();
        case 4:
            return body.template operator()<4>();
        case 5:
            return body.template operator()<5>();
        case 6:
            return body.template operator()<6>();
        case 7:
            return body.template operator()<7>();
        default:
            return body.template operator()<8>();
    }
}

// First unit whose membership equals `want`.
template <class V, bool want, class Unit>
const Unit* FindFirst(const Unit* begin, const Unit* end, const RawSet& set) {
    constexpr int W = V::kWidth;
    if (end - begin < W) {
        for (const Unit* p = begin; p < end; ++p) {
            if (InSet(*p, set) == want) {
                return p;
            }
        }
        return end;
    }
    const Splats<V, Unit> s(set);
    return WithSize(s.n, [&]<int N>() -> const Unit* {
        auto mask = [&](const Unit* p) {
            const uint32_t m = BlockMask<V, N>(p, s);
            return want ? m : ~m & kFullMask<V>;
        };
        const Unit* p = begin;
        for (; end - p >= 2 * W; p += 2 * W) {
            const uint32_t a = mask(p);
            const uint32_t b = mask(p + W);
            if ((a | b) != 0) {
                return a != 0 ? p + LowestBit(a) : p + W + LowestBit(b);
            }
        }
        if (end - p >= W) {
            if (const uint32_t a = mask(p); a != 0) {
                return p + LowestBit(a);
            }
            p += W;
        }
        if (p == end) {
            return end;
        }
        // The last block ends at the end and overlaps units already looked at.
        const int rest = static_cast<int>(end - p);
        const uint32_t m = mask(end - W) >> (W - rest);
        return m != 0 ? p + LowestBit(m) : end;
    });
}

template <class V, class Unit>
const Unit* FindFirstOf(const Unit* begin, const Unit* end, const RawSet& set) {
    return FindFirst<V, true>(begin, end, set);
}

template <class V, class Unit>
const Unit* FindFirstNotOf(const Unit* begin, const Unit* end, const RawSet& set) {
    return FindFirst<V, false>(begin, end, set);
}

template <class V, class Unit>
const Unit* FindLastOf(const Unit* begin, const Unit* end, const RawSet& set) {
    constexpr int W = V::kWidth;
    if (end - begin < W) {
        for (const Unit* p = end; p > begin;) {
            if (InSet(*--p, set)) {
                return p;
            }
        }
        return end;
    }
    const Splats<V, Unit> s(set);
    return WithSize(s.n, [&]<int N>() -> const Unit* {
        const Unit* p = end;
        for (; p - begin >= W; p -= W) {
            if (const uint32_t m = BlockMask<V, N>(p - W, s); m != 0) {
                return p - W + HighestBit(m);
            }
        }
        if (p == begin) {
            return end;
        }
        // The first block starts at the beginning and overlaps units already looked at.
        const int rest = static_cast<int>(p - begin);
        const uint32_t m = BlockMask<V, N>(begin, s) & ((1u << rest) - 1);
        return m != 0 ? begin + HighestBit(m) : end;
    });
}

template <class V, class Unit>
size_t CountOf(const Unit* begin, const Unit* end, const RawSet& set) {
    constexpr int W = V::kWidth;
    size_t count = 0;
    const Unit* p = begin;
    if (end - begin >= W) {
        const Splats<V, Unit> s(set);
        count = WithSize(s.n, [&]<int N>() -> size_t {
            size_t c = 0;
            for (; end - p >= W; p += W) {
                c += static_cast<size_t>(__builtin_popcount(BlockMask<V, N>(p, s)));
            }
            return c;
        });
    }
    for (; p < end; ++p) {
        count += InSet(*p, set) ? 1 : 0;
    }
    return count;
}

template <class V, class Unit>
void MatchMasks(const Unit* begin, const Unit* end, const RawSet& set, uint64_t* masks) {
    constexpr int W = V::kWidth;
    static_assert(64 % W == 0);
    const Splats<V, Unit> s(set);
    const Unit* p = begin;
    WithSize(s.n, [&]<int N>() {
        for (; end - p >= 64; p += 64) {
            uint64_t m = 0;
            for (int k = 0; k < 64; k += W) {
                m |= static_cast<uint64_t>(BlockMask<V, N>(p + k, s)) << k;
            }
            *masks++ = m;
        }
        return 0;
    });
    if (p < end) {
        uint64_t m = 0;
        for (int j = 0; p + j < end; ++j) {
            if (InSet(p[j], set)) {
                m |= uint64_t{1} << j;
            }
        }
        *masks = m;
    }
}

template <class V>
inline uint32_t EqMask(const char* p, V c) {
    return V::Mask(V::Eq8(V::Load(p), c));
}
template <class V>
inline uint32_t EqMask(const char16_t* p, V c) {
    return V::Mask(V::Pack16(V::Eq16(V::Load(p), c), V::Eq16(V::Load(p + V::kWidth / 2), c)));
}

template <class Unit>
inline bool SameUnits(const Unit* a, const Unit* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// Candidates are the positions where both the first and the last unit of the needle match;
// only those are compared in full.
template <class V, class Unit>
const Unit* FindText(const Unit* begin, const Unit* end, const Unit* needle, size_t n) {
    constexpr int W = V::kWidth;
    using U = std::make_unsigned_t<Unit>;
    auto splat = [](Unit u) {
        return sizeof(Unit) == 1 ? V::Splat8(static_cast<uint8_t>(u))
                                 : V::Splat16(static_cast<uint16_t>(static_cast<U>(u)));
    };
    const V first = splat(needle[0]);
    const V last = splat(needle[n - 1]);
    const Unit* p = begin;
    const Unit* lastStart = end - n;  // the last position where the needle fits
    for (; lastStart - p >= W - 1; p += W) {
        uint32_t m = EqMask(p, first) & EqMask(p + n - 1, last);
        while (m != 0) {
            const int i = LowestBit(m);
            if (SameUnits(p + i + 1, needle + 1, n - 2)) {
                return p + i;
            }
            m &= m - 1;
        }
    }
    for (; p <= lastStart; ++p) {
        if (*p == needle[0] && SameUnits(p + 1, needle + 1, n - 1)) {
            return p;
        }
    }
    return end;
}

template <class V>
constexpr Table MakeTable() {
    Table t{};
    t.bytes = {&FindFirstOf<V, char>, &FindFirstNotOf<V, char>, &FindLastOf<V, char>,
               &FindText<V, char>,    &CountOf<V, char>,        &MatchMasks<V, char>};
    t.units = {&FindFirstOf<V, char16_t>, &FindFirstNotOf<V, char16_t>, &FindLastOf<V, char16_t>,
               &FindText<V, char16_t>,    &CountOf<V, char16_t>,        &MatchMasks<V, char16_t>};
    return t;
}

}  // namespace
}  // namespace plenq::scan::detail
