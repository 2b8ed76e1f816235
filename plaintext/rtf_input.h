// How a document reaches an RTF reader: the decision between RTF and plain text, and the
// bytes an RTF reader is given for each character of the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_encoding.h"

namespace plenq::detail {

// True when the text starts as the rich-edit control requires of RTF ("{\rtf" or "{\urtf").
bool LooksLikeRtf(std::u16string_view document) noexcept;
bool LooksLikeRtf(std::string_view document) noexcept;  // Windows-1252 or UTF-8 bytes

// The RTF bytes that stand for characters Windows-1252 cannot hold: each one a \u escape in a
// group of its own, "{\uc1\uN?}" with N the signed 16-bit value of the UTF-16 unit.
struct EscapedCharacters {
    char bytes[32];
    size_t size = 0;

    void Add(char16_t unit) noexcept;
    std::string_view view() const noexcept { return {bytes, size}; }
};

// The document as RTF bytes: each character as its Windows-1252 byte, as the host's ANSI
// conversion gives, and the others escaped as above, so that no text is lost on the way in.
std::string RtfSourceBytes(std::u16string_view document);

// One character of a document as an RTF reader takes it.
struct SourceCharacter {
    size_t length;  // code units of the document it takes
    int byte;       // its Windows-1252 byte, or -1 when it has none: then `escaped` holds it
    EscapedCharacters escaped;
};

// The three forms of a document, read unit by unit. `Peek` gives the code unit at a position
// (a byte, or a UTF-16 unit) for the tests of RTF syntax, which only ever look for ASCII
// characters; `Read` gives the whole character there as the reader takes it; `Units` gives it
// as UTF-16 units (returning their count, and in `length` the code units it takes), as text
// that is not RTF is shown. kBytes: the document is bytes, each ASCII character standing for
// itself; kSingleByte: every byte is a character of its own.
class Windows1252Source {
  public:
    static constexpr bool kBytes = true;
    static constexpr bool kSingleByte = true;
    explicit Windows1252Source(std::string_view bytes) : bytes_(bytes) {}
    size_t size() const { return bytes_.size(); }
    const char* data() const { return bytes_.data(); }
    uint32_t Peek(size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
    void Read(size_t i, SourceCharacter& c) const {
        c.length = 1;
        c.byte = static_cast<unsigned char>(bytes_[i]);
    }
    size_t Units(size_t i, char16_t* units, size_t& length) const {
        units[0] = Windows1252Char(static_cast<unsigned char>(bytes_[i]));
        length = 1;
        return 1;
    }

  private:
    std::string_view bytes_;
};

class Utf16Source {
  public:
    static constexpr bool kBytes = false;
    static constexpr bool kSingleByte = false;
    explicit Utf16Source(std::u16string_view text) : text_(text) {}
    size_t size() const { return text_.size(); }
    const char16_t* data() const { return text_.data(); }
    uint32_t Peek(size_t i) const { return text_[i]; }
    void Read(size_t i, SourceCharacter& c) const {
        c.length = 1;
        c.byte = Windows1252Byte(text_[i]);
        if (c.byte < 0) {
            c.escaped.size = 0;
            c.escaped.Add(text_[i]);
        }
    }
    size_t Units(size_t i, char16_t* units, size_t& length) const {
        units[0] = text_[i];
        length = 1;
        return 1;
    }

  private:
    std::u16string_view text_;
};

// Read as DecodeUtf8 reads it: a malformed sequence is U+FFFD, one byte long.
class Utf8Source {
  public:
    static constexpr bool kBytes = true;
    static constexpr bool kSingleByte = false;
    explicit Utf8Source(std::string_view bytes) : bytes_(bytes) {}
    size_t size() const { return bytes_.size(); }
    const char* data() const { return bytes_.data(); }
    uint32_t Peek(size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
    void Read(size_t i, SourceCharacter& c) const;
    size_t Units(size_t i, char16_t* units, size_t& length) const;

  private:
    std::string_view bytes_;
};

}  // namespace plenq::detail
