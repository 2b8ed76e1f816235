// The encoder on Windows, where characters pass through the system's ANSI code page.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <plenq/barcode.h>

#include "common/run_time_error.h"

namespace {

// Checks the encoder against fixed font codes on the code page of the running Windows. Expect
// turns the encoder's result, or the error it throws, into text such as "204,49,50,206" or "error
// 6", so values and errors are compared in one way. The two counters collect the outcomes, and
// main returns 1 when a check failed.
int g_passed = 0;
int g_failed = 0;

std::string Codes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        const wchar_t wide = static_cast<wchar_t>(c);
        char bytes[4] = {};
        const int n =
            WideCharToMultiByte(CP_ACP, 0, &wide, 1, bytes, sizeof bytes, nullptr, nullptr);
        if (!out.empty()) {
            out += ',';
        }
        out += n == 1 ? std::to_string(static_cast<unsigned char>(bytes[0])) : "?";
    }
    return out;
}

void Expect(const std::u16string& input, const std::string& expected, const char* what) {
    std::string got;
    try {
        got = Codes(plenq::EncodeCode128(input));
    } catch (const plenq::RunTimeError& e) {
        got = "error " + std::to_string(e.number());
    }
    if (got == expected) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL %s: got %s, expected %s\n", what, got.c_str(), expected.c_str());
    }
}

}  // namespace

int main() {
    std::printf("ANSI code page %u\n", GetACP());
    // 204 is start B (value 104) and 206 the stop; the check value is (104 + 17 * 1) mod 103 = 18,
    // shown as 18 + 32 = 50.
    Expect(u"1", "204,49,50,206", "one digit");
    Expect(u"1234", "205,44,66,114,206", "four digits");
    Expect(u"12345", "205,44,66,200,53,86,206", "five digits");
    Expect(u"9999", "205,199,199,125,206", "pair 99");
    Expect(u"AB12345", "204,65,66,49,199,55,77,39,206", "set C later");
    Expect(u"A123456B", "204,65,199,44,66,88,200,66,112,206", "set C inside");
    Expect(u"A\u00C6B", "204,65,198,66,55,206", "code 198");
    Expect(u"AB\u00E9", "", "invalid character");
    // "z" has the value 90: 90 * 364 = 32760 still fits a signed 16-bit integer, 90 * 365 = 32850
    // does not.
    Expect(std::u16string(365, u'z'), "error 6", "weighted term overflow");
    if (GetACP() == 1252) {
        // Best-fit mapping: these become "l" and "?" before validation.
        Expect(u"\u0142", Codes(plenq::EncodeCode128(u"l")), "best fit l");
        Expect(u"\u4E2D", Codes(plenq::EncodeCode128(u"?")), "substitute ?");
        const std::u16string font = plenq::EncodeCode128(u"A\u0142");
        const bool plain = font.find(u'\u0142') == std::u16string::npos && font[2] == u'l';
        g_passed += plain;
        g_failed += !plain;
        if (!plain) {
            std::printf("FAIL the font text holds the substituted character\n");
        }
    }
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
