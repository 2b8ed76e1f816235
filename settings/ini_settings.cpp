/*
 * Each call stores or fetches one INI value: on Windows through the system's profile functions,
 * elsewhere through the engine in ini_file_engine.h. The UTF-16 arguments become byte strings
 * first, and a null one stays null all the way down, because a null key or value asks for a list
 * or a deletion. A read goes through a buffer of kBufferSize bytes, is turned back into UTF-16 and
 * cut at its first NUL, so a list of names yields its first name alone. A write returns its
 * outcome with a reason, which WriteIniSetting drops.
 */
#include <plenq/settings.h>

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include "common/text_encoding.h"
#include "settings/ini_file_engine.h"
#endif

namespace plenq {
namespace {

// The profile functions take at most this many bytes, the final NUL included.
constexpr int kBufferSize = 1024;

#ifdef _WIN32

// Text in the system's ANSI code page, with the conversion's own substitutes (best fit).
std::optional<std::string> ToAnsi(NullableText text) {
    if (!text.has_value()) {
        return std::nullopt;
    }
    std::string bytes;
    // WideCharToMultiByte fails for a length of 0, so an empty text is answered here. It must stay
    // distinct from null, which means something else to the profile functions.
    if (text->empty()) {
        return bytes;
    }
    // wchar_t has 16 bits on Windows, so the UTF-16 units can be passed as they are.
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text->data());
    const int length = static_cast<int>(text->size());
    // With no target buffer the call only measures; the second call below fills the bytes. The
    // length is explicit, so n counts no final NUL.
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, wide, length, bytes.data(), n, nullptr, nullptr);
    }
    return bytes;
}

// The pointer belongs to the string inside `bytes`, so callers keep the optional in a local
// variable until the system call has returned.
const char* PointerOf(const std::optional<std::string>& bytes) {
    return bytes.has_value() ? bytes->c_str() : nullptr;
}

std::u16string FromAnsi(const char* bytes, int length) {
    std::u16string text;
    if (length <= 0) {
        return text;
    }
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes, length, nullptr, 0);
    if (n > 0) {
        text.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, bytes, length, reinterpret_cast<wchar_t*>(text.data()), n);
    }
    return text;
}

#else

std::optional<std::string> ToAnsi(NullableText text) {
    if (!text.has_value()) {
        return std::nullopt;
    }
    return EncodeWindows1252(*text);
}

// File names are paths of this system, which are UTF-8.
std::optional<std::string> ToPath(NullableText text) {
    if (!text.has_value()) {
        return std::nullopt;
    }
    return EncodeUtf8(*text);
}

ini::NullableBytes ViewOf(const std::optional<std::string>& bytes) {
    if (!bytes.has_value()) {
        return std::nullopt;
    }
    return std::string_view(*bytes);
}

#endif

}  // namespace

#ifdef _WIN32

bool TryWriteIniSetting(NullableText file, NullableText section, NullableText key,
                        NullableText value, std::string& reason) {
    const auto f = ToAnsi(file), s = ToAnsi(section), k = ToAnsi(key), v = ToAnsi(value);
    // Cleared after the conversions, which may set an error of their own, so that the code read
    // below comes from the write.
    SetLastError(ERROR_SUCCESS);
    if (WritePrivateProfileStringA(PointerOf(s), PointerOf(k), PointerOf(v), PointerOf(f))) {
        return true;
    }
    const DWORD error = GetLastError();
    reason = error != ERROR_SUCCESS ? std::system_category().message(static_cast<int>(error))
                                    : "the file cannot be written";
    return false;
}

std::u16string ReadIniSetting(NullableText file, NullableText section, NullableText key,
                              std::u16string_view defaultText) {
    const auto f = ToAnsi(file), s = ToAnsi(section), k = ToAnsi(key);
    const auto d = ToAnsi(defaultText);
    // Filled with zeros, so a call that copies nothing reads as an empty text.
    char buffer[kBufferSize] = {};
    GetPrivateProfileStringA(PointerOf(s), PointerOf(k), PointerOf(d), buffer, kBufferSize,
                             PointerOf(f));
    // The whole buffer is converted, NULs included; the next line cuts the text at the first one.
    const std::u16string text = FromAnsi(buffer, kBufferSize);
    return text.substr(0, text.find(u'\0'));
}

#else

bool TryWriteIniSetting(NullableText file, NullableText section, NullableText key,
                        NullableText value, std::string& reason) {
    const auto f = ToPath(file), s = ToAnsi(section), k = ToAnsi(key), v = ToAnsi(value);
    // errno keeps its value from earlier calls, so it is cleared to keep an old error out of
    // `reason`.
    errno = 0;
    if (ini::WriteString(ViewOf(s), ViewOf(k), ViewOf(v), ViewOf(f))) {
        return true;
    }
    reason = errno != 0 ? std::generic_category().message(errno) : "the file cannot be written";
    return false;
}

std::u16string ReadIniSetting(NullableText file, NullableText section, NullableText key,
                              std::u16string_view defaultText) {
    const auto f = ToPath(file), s = ToAnsi(section), k = ToAnsi(key);
    const auto d = ToAnsi(defaultText);
    char buffer[kBufferSize] = {};
    ini::ReadString(ViewOf(s), ViewOf(k), ViewOf(d), buffer, kBufferSize, ViewOf(f));
    const std::u16string text = DecodeWindows1252(std::string_view(buffer, kBufferSize));
    return text.substr(0, text.find(u'\0'));
}

#endif

void WriteIniSetting(NullableText file, NullableText section, NullableText key,
                     NullableText value) {
    std::string ignored;
    TryWriteIniSetting(file, section, key, value, ignored);
}

}  // namespace plenq
