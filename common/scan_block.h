// One block of 16 bytes tested in place for single bytes and for bytes beyond ASCII, for the
// short runs (a word, a text run between two control words) that the scans of scan.h cost more
// to call for than they save; the letters and digits of a block are ClassifyAscii16 there.
// With SSE2 a test is a compare and a move of the mask; elsewhere a loop over the bytes gives
// the same masks. Bit i of a mask stands for byte i of the block.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/scan.h"

namespace plenq::scan {

class Block16 {
  public:
    static constexpr size_t kSize = 16;

    // The 16 bytes at p must be readable.
    explicit Block16(const char* p) {
#ifdef PLENQ_SCAN_INLINE_SSE2
        v_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#else
        std::memcpy(b_, p, kSize);
#endif
    }

    // The bytes equal to c.
    uint32_t Equal(char c) const {
#ifdef PLENQ_SCAN_INLINE_SSE2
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
#ifdef PLENQ_SCAN_INLINE_SSE2
        return static_cast<uint32_t>(_mm_movemask_epi8(v_));
#else
        uint32_t m = 0;
        for (size_t i = 0; i < kSize; ++i) {
            m |= static_cast<uint32_t>(b_[i] >= 0x80) << i;
        }
        return m;
#endif
    }

  private:
#ifdef PLENQ_SCAN_INLINE_SSE2
    __m128i v_;
#else
    unsigned char b_[kSize];
#endif
};

}  // namespace plenq::scan
