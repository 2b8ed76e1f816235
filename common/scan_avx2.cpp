// The AVX2 level of the scans (32 bytes at a time), used when the processor has AVX2.
#if defined(__AVX2__)

#include <immintrin.h>

#include "common/scan_kernels.h"

namespace plenq::scan::detail {
namespace {

struct Avx2 {
    static constexpr int kWidth = 32;
    __m256i v;

    static Avx2 Load(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
    static Avx2 Splat8(uint8_t c) { return {_mm256_set1_epi8(static_cast<char>(c))}; }
    static Avx2 Splat16(uint16_t c) { return {_mm256_set1_epi16(static_cast<short>(c))}; }
    static Avx2 Eq8(Avx2 a, Avx2 b) { return {_mm256_cmpeq_epi8(a.v, b.v)}; }
    static Avx2 Eq16(Avx2 a, Avx2 b) { return {_mm256_cmpeq_epi16(a.v, b.v)}; }
    static Avx2 Or(Avx2 a, Avx2 b) { return {_mm256_or_si256(a.v, b.v)}; }
    static Avx2 And(Avx2 a, Avx2 b) { return {_mm256_and_si256(a.v, b.v)}; }
    // The pack works within each 128-bit half; the permute puts the quarters back in order.
    static Avx2 Pack16(Avx2 lo, Avx2 hi) {
        return {_mm256_permute4x64_epi64(_mm256_packs_epi16(lo.v, hi.v), 0xD8)};
    }
    static uint32_t Mask(Avx2 a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a.v)); }
};

constexpr Table kAvx2Table = MakeTable<Avx2>();

}  // namespace

const Table* Avx2Table() {
    return &kAvx2Table;
}

}  // namespace plenq::scan::detail

#else

#include "common/scan_table.h"

namespace plenq::scan::detail {
const Table* Avx2Table() {
    return nullptr;
}
}  // namespace plenq::scan::detail

#endif
