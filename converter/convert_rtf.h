// RTF to HTML fragment: the entry points of the converter (declared in the public header),
// and the forms the tests use to compare every way of converting.
#pragma once

#include <plenq/converter.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace plenq::converter {

// Both forms with chunks of at least `chunkSize` units on `threads` threads, whatever the size
// of the document.
std::string ConvertBytesInChunks(std::string_view rtf, std::string_view options, unsigned threads,
                                 size_t chunkSize);
std::u16string ConvertUnitsInChunks(std::u16string_view rtf, std::u16string_view options,
                                    unsigned threads, size_t chunkSize);

}  // namespace plenq::converter
