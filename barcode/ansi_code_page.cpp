#include "barcode/ansi_code_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "common/text_encoding.h"
#endif

namespace plenq {

#ifdef _WIN32

int AnsiCodeOf(char16_t c) {
    const wchar_t wide = static_cast<wchar_t>(c);
    char bytes[4] = {};
    // Default flags: best-fit mapping, then the code page's default character, as the
    // system's own ANSI string conversions do.
    const int n = WideCharToMultiByte(CP_ACP, 0, &wide, 1, bytes, sizeof bytes, nullptr, nullptr);
    if (n != 1) {
        return -1;
    }
    return static_cast<unsigned char>(bytes[0]);
}

char16_t AnsiCharOf(int code) {
    const char byte = static_cast<char>(code);
    wchar_t wide = L'?';
    if (MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) != 1) {
        return u'?';
    }
    return static_cast<char16_t>(wide);
}

#else

int AnsiCodeOf(char16_t c) {
    const int b = Windows1252Byte(c);
    return b < 0 ? '?' : b;
}

char16_t AnsiCharOf(int code) {
    const char byte = static_cast<char>(code);
    return DecodeWindows1252(std::string_view(&byte, 1))[0];
}

#endif

}  // namespace plenq
