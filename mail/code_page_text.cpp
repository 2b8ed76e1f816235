/*
 * Turns text in a Windows code page or in little-endian UTF-16 into UTF-8. ByteDecoder keeps the
 * tables of the current page and a lead byte still waiting for its partner, so a double-byte
 * character may be split between calls. PutRun copies ASCII stretches whole and gives other bytes
 * to Put. Flush has to follow the last byte, or a waiting lead byte vanishes without a trace.
 */
#include <string>

#include "common/text_encoding.h"
#include "mail/mail_detail.h"

namespace plenq::detail {

void AppendCodePoint(std::string& out, uint32_t c) {
    AppendUtf8(out, c);
}

void ByteDecoder::SetCodePage(int codePage) {
    codePage_ = codePage;
    single_ = nullptr;
    double_ = nullptr;
    // Drops a waiting lead byte silently; the overload with an output flushes first for that
    // reason.
    lead_ = -1;
    if (codePage != 1252 && codePage != kUtf8CodePage && codePage != kSymbolCodePage) {
        single_ = FindSingleBytePage(codePage);
        double_ = FindDoubleBytePage(codePage);
    }
}

void ByteDecoder::SetCodePage(int codePage, std::string& out) {
    if (codePage != codePage_) {
        Flush(out);
        SetCodePage(codePage);
    }
}

void ByteDecoder::Flush(std::string& out) {
    if (lead_ >= 0) {
        AppendCodePoint(out, 0xFFFD);
        lead_ = -1;
    }
}

void ByteDecoder::Put(unsigned char b, std::string& out) {
    if (lead_ >= 0) {
        const char16_t c = DecodeDoubleByte(*double_, static_cast<uint8_t>(lead_), b);
        lead_ = -1;
        if (c != 0) {
            AppendCodePoint(out, c);
            return;
        }
        AppendCodePoint(out, 0xFFFD);
        // The byte is read again on its own (an ASCII byte after a broken lead stays itself).
    }
    if (b < 0x80 || codePage_ == kUtf8CodePage) {
        out.push_back(static_cast<char>(b));
    } else if (double_ != nullptr && IsLeadByte(*double_, b)) {
        lead_ = b;
    } else if (single_ != nullptr) {
        // The table starts at byte 0x80, and a 0 in it marks a byte without a character.
        AppendCodePoint(out, single_[b - 0x80] != 0 ? single_[b - 0x80] : 0xFFFD);
    } else if (codePage_ == kSymbolCodePage) {
        // Symbol bytes go to the private use area: 0xB7 becomes U+F0B7.
        AppendCodePoint(out, 0xF000 + b);
    } else {
        AppendCodePoint(out, Windows1252Char(b));
    }
}

void ByteDecoder::PutRun(std::string_view bytes, std::string& out) {
    size_t i = 0;
    while (i < bytes.size()) {
        // After a lead byte even a byte below 0x80 may be the second half of a character, so the
        // ASCII shortcut must wait.
        if (lead_ < 0) {
            size_t ascii = i;
            while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) {
                ++ascii;
            }
            out.append(bytes.substr(i, ascii - i));
            i = ascii;
            if (i == bytes.size()) {
                break;
            }
        }
        Put(static_cast<unsigned char>(bytes[i++]), out);
    }
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    if (codePage == kUtf8CodePage) {
        return EncodeUtf8(DecodeUtf8(bytes));
    }
    std::string out;
    out.reserve(bytes.size());
    ByteDecoder decoder(codePage);
    decoder.PutRun(bytes, out);
    decoder.Flush(out);
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    // An odd last byte is dropped: 5 bytes give 2 units.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return EncodeUtf8(text);
}

}  // namespace plenq::detail
