// Code pages of RTF text bytes (\ansicpg, font character sets).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plenq::detail {

struct SingleBytePage {
    int number;
    char16_t upper[128];  // bytes 80..FF
};

// Trail bytes 40..FE of each lead byte, 191 characters per lead (0: no character).
struct DoubleBytePage {
    int number;
    const uint8_t* leads;  // ascending
    size_t leadCount;
    const char16_t* trails;
};

// A byte below 80 that a page has no character for (every other one of 00..7F is ASCII).
struct LowByteGap {
    int number;
    uint8_t byte;
};

extern const SingleBytePage kSingleBytePages[];
extern const LowByteGap kLowByteGaps[];
extern const size_t kLowByteGapCount;
extern const DoubleBytePage kDoubleBytePages[];
extern const size_t kDoubleBytePageCount;
extern const size_t kSingleBytePageCount;

// The upper half of a single-byte code page, or null when the page is not known here
// (1252 is handled by the caller).
const char16_t* FindSingleBytePage(int number) noexcept;

// True when byte `b`, below 80, has no character in the page.
bool IsLowByteGap(int number, uint8_t b) noexcept;

// The double-byte page of that number, or null.
const DoubleBytePage* FindDoubleBytePage(int number) noexcept;

// True when `b` starts a two-byte character of `page`.
bool IsLeadByte(const DoubleBytePage& page, uint8_t b) noexcept;

// The character of a lead and trail byte, or 0 when the page has none.
char16_t DecodeDoubleByte(const DoubleBytePage& page, uint8_t lead, uint8_t trail) noexcept;

// The code page of a font character set (\fcharset); a font without one reads as ANSI too.
int CodePageOfCharset(int charset) noexcept;

// Code page 42: the symbol character set, whose bytes show in the private-use area.
constexpr int kSymbolCodePage = 42;
constexpr int kUtf8CodePage = 65001;

}  // namespace plenq::detail
