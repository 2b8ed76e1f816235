/*
 * Converts text between UTF-16, UTF-8 and Windows-1252. The Windows-1252 side rests on one array
 * of 32 characters: decoding reads it through a 256-entry table built at compile time, and
 * encoding searches it in the other direction, from character to byte. The UTF-8 side goes through
 * code points, joining surrogate pairs on the way out and splitting them on the way in. Bad input
 * does not stop a conversion; it comes out as U+FFFD or as the caller's substitute.
 */
#include "common/text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace plenq {
namespace {

// Unicode of the bytes 80 to 9F of Windows-1252; the undefined ones map to their C1 control.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

namespace {

// Bytes outside 80 to 9F have the same number in Unicode, so just that range is looked up: byte
// 0x99 takes kHighControls[0x19], U+2122, while 0xE9 stays U+00E9. With all 256 entries filled, a
// byte can index the table without a range check.
struct DecodeTable {
    char16_t unit[256];
    constexpr DecodeTable() : unit() {
        for (int b = 0; b < 256; ++b) {
            unit[b] = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : char16_t(b);
        }
    }
};
constexpr DecodeTable kDecode;

}  // namespace

char16_t Windows1252Char(unsigned char byte) noexcept {
    return kDecode.unit[byte];
}

std::u16string DecodeWindows1252(std::string_view bytes) {
    // Converted a block at a time through a small buffer, so the result is written once.
    std::u16string text;
    text.reserve(bytes.size());
    char16_t block[4096];
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        // The last round may be shorter: 5000 bytes go as 4096 and then 904.
        const size_t n = std::min(left, std::size(block));
        for (size_t i = 0; i < n; ++i) {
            block[i] = kDecode.unit[in[i]];
        }
        text.append(block, n);
        in += n;
        left -= n;
    }
    return text;
}

int Windows1252Byte(char16_t c) noexcept {
    // These characters equal their byte. U+0080 to U+009F are left to the search below, since only
    // five of them are in the array: U+0081 gives 0x81, but U+0080 gives -1 because byte 0x80
    // means U+20AC.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c) {
            return 0x80 + i;
        }
    }
    return -1;
}

std::string EncodeWindows1252(std::u16string_view text, char substitute) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t c : text) {
        // Each UTF-16 unit is looked up alone, so a surrogate pair yields two substitutes.
        int b = Windows1252Byte(c);
        bytes.push_back(b < 0 ? substitute : static_cast<char>(b));
    }
    return bytes;
}

void AppendUtf8(std::string& out, uint32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC shows the split: the top four bits give E2, the middle six 82 and the low six AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf8(std::string& out, std::u16string_view text) {
    // Converted a block at a time through a small buffer, so the result is written once.
    out.reserve(out.size() + text.size());
    // The flush test runs before each step and a step writes at most four bytes, so o gets no
    // further than 4095 + 4 and the 8 spare bytes hold the overrun.
    char block[4096 + 8];
    char* o = block;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (o - block >= 4096) {
            out.append(block, static_cast<size_t>(o - block));
            o = block;
        }
        // Four ASCII units at a time.
        if (i + 4 <= n) {
            uint64_t four;
            std::memcpy(&four, text.data() + i, sizeof four);
            // The mask picks the bits above 0x7F in each unit. It is the same for all four, so
            // byte order does not matter.
            if ((four & 0xFF80FF80FF80FF80ULL) == 0) {
                o[0] = static_cast<char>(text[i]);
                o[1] = static_cast<char>(text[i + 1]);
                o[2] = static_cast<char>(text[i + 2]);
                o[3] = static_cast<char>(text[i + 3]);
                o += 4;
                // The loop's own ++i adds the fourth.
                i += 3;
                continue;
            }
        }
        uint32_t cp = text[i];
        if (cp < 0x80) {
            *o++ = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i steps over
            // the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // The unit after a lone surrogate is not consumed; it gets its own turn.
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | (cp >> 6));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (cp >> 12));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out.append(block, static_cast<size_t>(o - block));
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(out, text);
    return out;
}

// pos must be below bytes.size(), as the first byte is read unchecked. length grows past 1 only on
// success, so after a failure the caller resumes at the very next byte: E2 82 41 reads as U+FFFD,
// U+FFFD, 'A'.
uint32_t DecodeUtf8Char(std::string_view bytes, size_t pos, size_t& length) noexcept {
    const size_t n = bytes.size();
    const unsigned char b = static_cast<unsigned char>(bytes[pos]);
    length = 1;
    if (b < 0x80) {
        return b;
    }
    size_t need = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        need = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        need = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        need = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (pos + k >= n || (static_cast<unsigned char>(bytes[pos + k]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[pos + k]) & 0x3F);
    }
    // min rejects overlong forms: C0 80 carries the value 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0xFFFD;
    }
    length = need + 1;
    return cp;
}

std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t len;
        uint32_t cp = DecodeUtf8Char(bytes, i, len);
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600, whose upper bits 0x3D and low ten bits 0x200 give D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace plenq
