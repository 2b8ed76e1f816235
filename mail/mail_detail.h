// Helpers shared by the readers of mail/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/code_pages.h"

namespace plenq::detail {

// The CRC of compressed RTF over `data`.
uint32_t CompressedRtfCrc(std::string_view data) noexcept;

// Appends a Unicode scalar value as UTF-8 (a surrogate or a value past U+10FFFF as U+FFFD).
void AppendCodePoint(std::string& out, uint32_t c);

// Bytes of text in a Windows code page, one at a time or in runs, appended as UTF-8. A lead
// byte of a double-byte page waits for its trail; one that gets none becomes U+FFFD. Code page
// 65001 passes through; pages not known here read as Windows-1252.
class ByteDecoder {
  public:
    explicit ByteDecoder(int codePage = 1252) { SetCodePage(codePage); }

    int CodePage() const { return codePage_; }
    // A new code page; a waiting lead byte is given up first.
    void SetCodePage(int codePage, std::string& out);
    void SetCodePage(int codePage);

    void Put(unsigned char b, std::string& out);
    void PutRun(std::string_view bytes, std::string& out);
    // Gives up a waiting lead byte (at a boundary such as a \u character or the end).
    void Flush(std::string& out);

  private:
    int codePage_ = 1252;
    const char16_t* single_ = nullptr;        // upper half of a single-byte page
    const DoubleBytePage* double_ = nullptr;  // or the double-byte page
    int lead_ = -1;
};

// `bytes` in `codePage` as UTF-8.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

// UTF-16LE bytes as UTF-8 (an odd last byte is dropped, lone surrogates are U+FFFD).
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace plenq::detail

namespace plenq::detail {

// The text of an HTML document, roughly as a browser shows it: tags, comments, scripts,
// styles and the head left out, line breaks for <br> and the ends of blocks, character
// references read.
std::string HtmlToText(std::string_view html);

}  // namespace plenq::detail
