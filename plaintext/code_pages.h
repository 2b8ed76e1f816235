// Code pages of RTF text bytes (\ansicpg, font character sets).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plenq::detail {

struct SingleBytePage {
    int number;
    char16_t upper[128];  // bytes 80..FF
};

extern const SingleBytePage kSingleBytePages[];
extern const size_t kSingleBytePageCount;

// The upper half of a single-byte code page, or null when the page is not known here
// (1252 is handled by the caller).
const char16_t* FindSingleBytePage(int number) noexcept;

// The code page of a font character set (\fcharset); 0 means "the document's code page".
int CodePageOfCharset(int charset) noexcept;

// Code page 42: the symbol character set, whose bytes show in the private-use area.
constexpr int kSymbolCodePage = 42;

}  // namespace plenq::detail
