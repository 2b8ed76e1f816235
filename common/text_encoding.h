// Conversions between UTF-16 text, UTF-8 and the Windows-1252 code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plenq {

// Bytes read as Windows-1252, as a Windows host reading an ANSI file does. The five bytes
// that the code page leaves undefined (81, 8D, 8F, 90, 9D) become U+0081 ... U+009D.
std::u16string DecodeWindows1252(std::string_view bytes);

// The character of one Windows-1252 byte (undefined bytes as above).
char16_t Windows1252Char(unsigned char byte) noexcept;

// The Windows-1252 byte of a character, or -1 when the code page has none for it.
int Windows1252Byte(char16_t c) noexcept;

// Text as Windows-1252 bytes; characters without a byte become `substitute`.
std::string EncodeWindows1252(std::u16string_view text, char substitute = '?');

// UTF-16 as UTF-8. A lone surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, std::u16string_view text);
// One code point as UTF-8; a surrogate or a value beyond U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, uint32_t codePoint);

// UTF-8 as UTF-16. Malformed sequences become U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);

// The character that starts at bytes[pos] as DecodeUtf8 reads it, with the number of bytes it
// takes in `length`: a malformed sequence is U+FFFD, one byte long.
uint32_t DecodeUtf8Char(std::string_view bytes, size_t pos, size_t& length) noexcept;

}  // namespace plenq
