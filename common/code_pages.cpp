/*
 * Finds the character that a byte or a pair of bytes has in a code page by searching constant
 * tables. CodePageOfCharset turns a font's character set into a page number, which the Find
 * functions look up; null means that the table has no such page. For a double-byte page,
 * IsLeadByte tells whether a second byte belongs to the character and DecodeDoubleByte joins the
 * two. The functions change no state, and the pointers they return lead into the tables, so nobody
 * frees them.
 */
#include "common/code_pages.h"

#include <algorithm>

namespace plenq::detail {

const char16_t* FindSingleBytePage(int number) noexcept {
    for (size_t i = 0; i < kSingleBytePageCount; ++i) {
        if (kSingleBytePages[i].number == number) {
            return kSingleBytePages[i].upper;
        }
    }
    return nullptr;
}

bool IsLowByteGap(int number, uint8_t b) noexcept {
    for (size_t i = 0; i < kLowByteGapCount; ++i) {
        if (kLowByteGaps[i].number == number && kLowByteGaps[i].byte == b) {
            return true;
        }
    }
    return false;
}

const DoubleBytePage* FindDoubleBytePage(int number) noexcept {
    for (size_t i = 0; i < kDoubleBytePageCount; ++i) {
        if (kDoubleBytePages[i].number == number) {
            return &kDoubleBytePages[i];
        }
    }
    return nullptr;
}

namespace {

// Index of a lead byte in the page's table, or -1.
long LeadIndex(const DoubleBytePage& page, uint8_t b) noexcept {
    const uint8_t* end = page.leads + page.leadCount;
    // The binary search relies on `leads` being in ascending order; it stops at the first lead not
    // below `b`, which may be a different one.
    const uint8_t* it = std::lower_bound(page.leads, end, b);
    return it != end && *it == b ? static_cast<long>(it - page.leads) : -1;
}

}  // namespace

bool IsLeadByte(const DoubleBytePage& page, uint8_t b) noexcept {
    return LeadIndex(page, b) >= 0;
}

char16_t DecodeDoubleByte(const DoubleBytePage& page, uint8_t lead, uint8_t trail) noexcept {
    const long index = LeadIndex(page, lead);
    if (index < 0 || trail < 0x40 || trail > 0xFE) {
        return 0;
    }
    // Each lead owns a row of 191 characters, for trails 0x40 to 0xFE. The lead at index 1 with
    // trail 0x41 reads entry 1 * 191 + 1 = 192; the range test above keeps the index inside the
    // row.
    return page.trails[static_cast<size_t>(index) * 191 + (trail - 0x40)];
}

// The numbers follow no formula (78 gives 10001, but 79 gives 10003 and 81 gives 10002), so each
// set is listed. A set left out, such as 82, takes the default.
int CodePageOfCharset(int charset) noexcept {
    switch (charset) {
        case 0:  // ANSI_CHARSET is Windows-1252 whatever the document's code page
            return 1252;
        case 2:
            return kSymbolCodePage;
        case 77:
            return 10000;
        case 78:
            return 10001;
        case 79:
            return 10003;
        case 80:
            return 10008;
        case 81:
            return 10002;
        case 83:
            return 10005;
        case 84:
            return 10004;
        case 85:
            return 10006;
        case 86:
            return 10081;
        case 87:
            return 10021;
        case 88:
            return 10029;
        case 89:
            return 10007;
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
        default:  // DEFAULT_CHARSET and unknown sets read as Windows-1252 too
            return 1252;
    }
}

}  // namespace plenq::detail
