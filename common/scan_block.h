// One block of 16 bytes tested in place, for the short runs (a word, a text run between two
// control words) that the scans of scan.h cost more to call for than they save. With SSE2 a
// test is a compare and a move of the mask; elsewhere a loop over the bytes gives the same
// masks. Bit i of a mask stands for byte i of the block.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PLENQ_SCAN_BLOCK_SSE2 1
#endif

namespace plenq::scan {

class Block16 {
  public:
    static constexpr size_t kSize = 16;

    // The 16 bytes at p must be readable.
    explicit Block16(const char* p) {
#ifdef PLENQ_SCAN_BLOCK_SSE2
        v_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#else
        std::memcpy(b_, p, kSize);
#endif
    }

    // The bytes equal to c.
    uint32_t Equal(char c) const {
#ifdef PLENQ_SCAN_BLOCK_SSE2
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v_, _mm_set1_epi8(c))));
#else
        uint32_t m = 0;
        for (size_t i = 0; i < kSize; ++i) {
            m |= static_cast<uint32_t>(b_[i] == static_cast<unsigned char>(c)) << i;
        }
        return m;
#endif
    }

    // The bytes from 0x80 up.
    uint32_t High() const {
#ifdef PLENQ_SCAN_BLOCK_SSE2
        return static_cast<uint32_t>(_mm_movemask_epi8(v_));
#else
        uint32_t m = 0;
        for (size_t i = 0; i < kSize; ++i) {
            m |= static_cast<uint32_t>(b_[i] >= 0x80) << i;
        }
        return m;
#endif
    }

    // The decimal digits.
    uint32_t Digits() const {
#ifdef PLENQ_SCAN_BLOCK_SSE2
        const __m128i d = _mm_sub_epi8(v_, _mm_set1_epi8('0'));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
#else
        uint32_t m = 0;
        for (size_t i = 0; i < kSize; ++i) {
            m |= static_cast<uint32_t>(b_[i] >= '0' && b_[i] <= '9') << i;
        }
        return m;
#endif
    }

    // The ASCII letters.
    uint32_t Letters() const {
#ifdef PLENQ_SCAN_BLOCK_SSE2
        const __m128i d = _mm_sub_epi8(_mm_or_si128(v_, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(25)), d)));
#else
        uint32_t m = 0;
        for (size_t i = 0; i < kSize; ++i) {
            const unsigned char c = b_[i];
            m |= static_cast<uint32_t>((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << i;
        }
        return m;
#endif
    }

  private:
#ifdef PLENQ_SCAN_BLOCK_SSE2
    __m128i v_;
#else
    unsigned char b_[kSize];
#endif
};

// The position of the lowest bit of a mask that is not 0.
inline int LowestBit(uint32_t m) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz(m);
#else
    int i = 0;
    while ((m & 1u) == 0) {
        m >>= 1;
        ++i;
    }
    return i;
#endif
}

}  // namespace plenq::scan
