// Registry lookups for the test scripts, many in one process: under Wine each reg.exe costs a
// third of a second. Every argument is KEY (does the key exist?) or KEY::NAME (the string value
// NAME of the key; an empty NAME is the default value), KEY starting with HKLM, HKCU or HKCR.
// Keys are seen as a program of this one's bitness sees them. One line per argument: "-" for
// a missing key or value, "+" for an existing key, "=TEXT" for a value (UTF-8).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool OpenKey(const std::wstring& path, HKEY* key) {
    const struct {
        const wchar_t* name;
        HKEY hive;
    } hives[] = {
        {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKCU", HKEY_CURRENT_USER}, {L"HKCR", HKEY_CLASSES_ROOT}};
    const size_t cut = path.find(L'\\');
    const std::wstring hiveName = path.substr(0, cut);
    const std::wstring rest = cut == std::wstring::npos ? L"" : path.substr(cut + 1);
    for (const auto& hive : hives) {
        if (hiveName == hive.name) {
            return RegOpenKeyExW(hive.hive, rest.c_str(), 0, KEY_QUERY_VALUE, key) == ERROR_SUCCESS;
        }
    }
    return false;
}

std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::string Lookup(const std::wstring& spec) {
    std::wstring path = spec;
    const size_t names = path.find(L"::");
    const bool wantValue = names != std::wstring::npos;
    const std::wstring name = wantValue ? path.substr(names + 2) : L"";
    if (wantValue) {
        path.resize(names);
    }
    HKEY key = nullptr;
    if (!OpenKey(path, &key)) {
        return "-";
    }
    std::string answer = "+";
    if (wantValue) {
        wchar_t value[32768] = {};
        DWORD bytes = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        answer = RegQueryValueExW(key, name.empty() ? nullptr : name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS &&
                         type == REG_SZ
                     ? "=" + Utf8(value)
                     : "-";
    }
    RegCloseKey(key);
    return answer;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        std::printf("%s\n", Lookup(argv[i]).c_str());
    }
    return 0;
}
