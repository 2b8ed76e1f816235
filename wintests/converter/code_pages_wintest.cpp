// The code page tables against Windows' own conversion (MultiByteToWideChar with
// MB_ERR_INVALID_CHARS): every single byte of every page, and for the double-byte pages the
// lead bytes and every lead and trail pair. A byte or pair that Windows refuses must be
// undefined in the tables, and every one it converts must give the same character.
// `code_pages_wintest --dump PAGE` prints Windows' mapping of one page instead.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/code_pages.h"

namespace {

using plenq::detail::DoubleBytePage;

long g_checked = 0;
long g_failed = 0;

// Windows' character for the bytes, or 0 when it refuses them (or makes more than one).
wchar_t WindowsChar(int page, const unsigned char* bytes, int count) {
    wchar_t out[4] = {};
    const int n = MultiByteToWideChar(static_cast<UINT>(page), MB_ERR_INVALID_CHARS,
                                      reinterpret_cast<const char*>(bytes), count, out, 4);
    return n == 1 ? out[0] : 0;
}

// The tables' character for a single byte, or 0 where they have none.
wchar_t TableChar(int page, const char16_t* upper, unsigned char b) {
    if (b < 0x80) {
        return plenq::detail::IsLowByteGap(page, b) ? 0 : b;
    }
    const char16_t c = upper[b - 0x80];
    return c == 0xFFFD ? 0 : static_cast<wchar_t>(c);
}

void Compare(int page, const char* what, unsigned value, wchar_t windows, wchar_t table) {
    ++g_checked;
    if (windows == table) {
        return;
    }
    if (++g_failed <= 200) {
        std::printf("FAIL page %d %s %0*X: Windows U+%04X, tables U+%04X\n", page, what,
                    value > 0xFF ? 4 : 2, value, static_cast<unsigned>(windows),
                    static_cast<unsigned>(table));
    }
}

void CheckPage(const plenq::detail::SingleBytePage& single) {
    const int page = single.number;
    if (!IsValidCodePage(static_cast<UINT>(page))) {
        std::printf("FAIL page %d: not installed\n", page);
        ++g_failed;
        return;
    }
    const DoubleBytePage* dbcs = plenq::detail::FindDoubleBytePage(page);
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const bool windowsLead = IsDBCSLeadByteEx(static_cast<UINT>(page), byte) != FALSE;
        const bool tableLead = dbcs != nullptr && plenq::detail::IsLeadByte(*dbcs, byte);
        Compare(page, "lead byte", byte, windowsLead, tableLead);
        if (windowsLead) {
            for (int t = 0; t < 256; ++t) {
                const unsigned char pair[2] = {byte, static_cast<unsigned char>(t)};
                const wchar_t table = tableLead
                                          ? static_cast<wchar_t>(plenq::detail::DecodeDoubleByte(
                                                *dbcs, byte, static_cast<unsigned char>(t)))
                                          : 0;
                Compare(page, "pair", b * 256 + t, WindowsChar(page, pair, 2), table);
            }
        } else {
            Compare(page, "byte", byte, WindowsChar(page, &byte, 1),
                    TableChar(page, single.upper, byte));
        }
    }
}

void Dump(int page) {
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        if (IsDBCSLeadByteEx(static_cast<UINT>(page), byte)) {
            std::printf("%02X lead\n", b);
            for (int t = 0; t < 256; ++t) {
                const unsigned char pair[2] = {byte, static_cast<unsigned char>(t)};
                const wchar_t c = WindowsChar(page, pair, 2);
                if (c != 0) {
                    std::printf("%02X%02X %04X\n", b, t, static_cast<unsigned>(c));
                }
            }
        } else {
            const wchar_t c = WindowsChar(page, &byte, 1);
            std::printf("%02X %s%04X\n", b, c == 0 ? "none " : "", static_cast<unsigned>(c));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
        Dump(std::atoi(argv[2]));
        return 0;
    }
    for (size_t i = 0; i < plenq::detail::kSingleBytePageCount; ++i) {
        CheckPage(plenq::detail::kSingleBytePages[i]);
    }
    std::printf("code pages: %ld checks, %ld failed\n", g_checked, g_failed);
    return g_failed == 0 ? 0 : 1;
}
