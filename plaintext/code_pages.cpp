/*
 * Turns the character set number of a font into a code page number, and a code page number into
 * the table for its bytes from 80 up. Both lookups answer an unknown number with a value the
 * caller must test: 0 or null.
 */
#include "plaintext/code_pages.h"

namespace plenq::detail {

const char16_t* FindSingleBytePage(int number) noexcept {
    for (size_t i = 0; i < kSingleBytePageCount; ++i) {
        if (kSingleBytePages[i].number == number) {
            // The pointer leads into the static table, so nobody frees it. Byte E9 is found at
            // index E9 - 80 = 69 hexadecimal, or 105.
            return kSingleBytePages[i].upper;
        }
    }
    return nullptr;
}

int CodePageOfCharset(int charset) noexcept {
    switch (charset) {
        case 2:
            return kSymbolCodePage;
        case 77:
            return 10000;
        case 78:
            return 10001;
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 254:
            return 437;
        case 255:
            return 850;
        // Character sets not listed, 0 and 1 among them, leave the choice to the document's code
        // page.
        default:
            return 0;
    }
}

}  // namespace plenq::detail
