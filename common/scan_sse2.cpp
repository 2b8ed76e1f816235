// The SSE2 level of the scans (16 bytes at a time).
#if defined(__SSE2__)

#include <emmintrin.h>

#include "common/scan_kernels.h"

namespace plenq::scan::detail {
namespace {

struct Sse2 {
    static constexpr int kWidth = 16;
    __m128i v;

    static Sse2 Load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
    static Sse2 Splat8(uint8_t c) { return {_mm_set1_epi8(static_cast<char>(c))}; }
    static Sse2 Splat16(uint16_t c) { return {_mm_set1_epi16(static_cast<short>(c))}; }
    static Sse2 Eq8(Sse2 a, Sse2 b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
    static Sse2 Eq16(Sse2 a, Sse2 b) { return {_mm_cmpeq_epi16(a.v, b.v)}; }
    static Sse2 Or(Sse2 a, Sse2 b) { return {_mm_or_si128(a.v, b.v)}; }
    static Sse2 And(Sse2 a, Sse2 b) { return {_mm_and_si128(a.v, b.v)}; }
    // The signed saturating pack keeps a lane mask intact: 0xFFFF is -1 and becomes 0xFF, and 0
    // stays 0. The lanes of lo fill the low eight bytes, so bit k of Mask stands for unit k with
    // no reordering step.
    static Sse2 Pack16(Sse2 lo, Sse2 hi) { return {_mm_packs_epi16(lo.v, hi.v)}; }
    // Sets bits 0 to 15 only, so FindFirst has to cut ~m down with kFullMask before it looks for a
    // lowest bit.
    static uint32_t Mask(Sse2 a) { return static_cast<uint32_t>(_mm_movemask_epi8(a.v)); }
};

constexpr Table kSse2Table = MakeTable<Sse2>();

}  // namespace

const Table* Sse2Table() {
    return &kSse2Table;
}

}  // namespace plenq::scan::detail

#else

#include "common/scan_table.h"

namespace plenq::scan::detail {
const Table* Sse2Table() {
    return nullptr;
}
}  // namespace plenq::scan::detail

#endif
