// Registry entries of a server, written and removed from its identity table.
#include <cwctype>
#include <string>

#include "component/com_frame.h"

namespace plenq::com {
namespace {

// The type library marshaller, the standard proxy of dual interfaces.
constexpr wchar_t kTypeLibMarshaller[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, ARRAYSIZE(text));
    return text;
}

std::wstring VersionText(WORD major, WORD minor) {
    return std::to_wstring(major) + L"." + std::to_wstring(minor);
}

// Sets the value `name` (nullptr: the default value) of HKCR\`path`, creating the key.
HRESULT SetValue(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                bytes);
        RegCloseKey(key);
    }
    return HRESULT_FROM_WIN32(status);
}

// Deletes HKCR\`path` with everything below it; `view` may name the other registry view.
HRESULT DeleteTree(const std::wstring& path, REGSAM view = 0) {
    std::wstring parentPath, name = path;
    size_t cut = path.rfind(L'\\');
    if (cut != std::wstring::npos) {
        parentPath = path.substr(0, cut);
        name = path.substr(cut + 1);
    }
    HKEY parent = nullptr;
    LONG status =
        RegOpenKeyExW(HKEY_CLASSES_ROOT, parentPath.c_str(), 0, KEY_ALL_ACCESS | view, &parent);
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(parent, name.c_str());
        if (status == ERROR_SUCCESS) {
            // Older systems leave the key itself in place.
            status = RegDeleteKeyExW(parent, name.c_str(), view, 0);
        }
        RegCloseKey(parent);
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        status = ERROR_SUCCESS;
    }
    return HRESULT_FROM_WIN32(status);
}

// True when the server of the other bitness is registered for the same class: the ProgID key
// is shared by both registry views, so it must stay for that one.
#ifdef _WIN64
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif

bool OtherViewHasClass(const std::wstring& clsidPath) {
    HKEY key = nullptr;
    std::wstring path = L"CLSID\\" + clsidPath + L"\\InprocServer32";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE | kOtherView, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Under a shared view both paths name the same key: then it is this DLL's own entry.
    wchar_t other[32768] = {};
    DWORD bytes = sizeof(other) - sizeof(wchar_t);
    DWORD type = 0;
    LONG status =
        RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(other), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ && lstrcmpiW(other, ThisModulePath()) != 0;
}

#ifdef _WIN64
constexpr wchar_t kPlatformKey[] = L"win64";
#else
constexpr wchar_t kPlatformKey[] = L"win32";
#endif

bool HasSubkeys(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD subkeys = 0;
    LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && subkeys > 0;
}

bool IsLocaleKey(const wchar_t* name) {
    if (*name == L'\0') {
        return false;
    }
    for (const wchar_t* c = name; *c != L'\0'; ++c) {
        if (!iswxdigit(*c)) {
            return false;
        }
    }
    return true;
}

// True when a version key still registers the library for some locale.
bool HasLocaleKeys(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool found = false;
    wchar_t name[256];
    for (DWORD i = 0; !found; ++i) {
        DWORD length = ARRAYSIZE(name);
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        found = IsLocaleKey(name);
    }
    RegCloseKey(key);
    return found;
}

// Removes this bitness's entry of the type library, and the keys above it once nothing else
// is registered there. Done by hand: some UnRegisterTypeLib versions also drop the interface
// keys of the other registry view, which the other bitness still needs.
HRESULT UnregisterTypeLibrary(const ServerIdentity& id) {
    const std::wstring library = L"TypeLib\\" + GuidText(id.libid);
    const std::wstring version = library + L"\\" + VersionText(id.libMajor, id.libMinor);
    const std::wstring locale = version + L"\\0";
    HRESULT hr = DeleteTree(locale + L"\\" + kPlatformKey);
    if (SUCCEEDED(hr) && !HasSubkeys(locale)) {
        hr = DeleteTree(locale);
    }
    if (SUCCEEDED(hr) && !HasLocaleKeys(version)) {
        hr = DeleteTree(version);
    }
    if (SUCCEEDED(hr) && !HasSubkeys(library)) {
        hr = DeleteTree(library);
    }
    return hr;
}

HRESULT RegisterEntries() {
    const ServerIdentity& id = ThisServer();
    const std::wstring progId = id.progId;
    const std::wstring clsid = GuidText(id.clsid);
    const std::wstring libid = GuidText(id.libid);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring interfaceKey = L"Interface\\" + GuidText(id.iid);

    // The type library first: RegisterTypeLib also writes the interface keys.
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(ThisModulePath(), REGKIND_NONE, &library);
    if (FAILED(hr)) {
        return hr;
    }
    hr = RegisterTypeLib(library, const_cast<LPOLESTR>(ThisModulePath()), nullptr);
    library->Release();
    if (FAILED(hr)) {
        return hr;
    }
    // The type library has no help files; some RegisterTypeLib versions still name a folder.
    hr = DeleteTree(L"TypeLib\\" + libid + L"\\" + VersionText(id.libMajor, id.libMinor) +
                    L"\\HELPDIR");
    if (FAILED(hr)) {
        return hr;
    }

    const struct {
        std::wstring path;
        const wchar_t* name;
        std::wstring value;
    } entries[] = {
        {progId, nullptr, progId},
        {progId + L"\\CLSID", nullptr, clsid},
        {classKey, nullptr, progId},
        {classKey + L"\\InprocServer32", nullptr, ThisModulePath()},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\ProgID", nullptr, progId},
        {classKey + L"\\VERSION", nullptr, id.classVersion},
        {classKey + L"\\TypeLib", nullptr, libid},
        {interfaceKey, nullptr, id.interfaceName},
        {interfaceKey + L"\\ProxyStubClsid", nullptr, kTypeLibMarshaller},
        {interfaceKey + L"\\ProxyStubClsid32", nullptr, kTypeLibMarshaller},
        {interfaceKey + L"\\TypeLib", nullptr, libid},
        {interfaceKey + L"\\TypeLib", L"Version", VersionText(id.libMajor, id.libMinor)},
    };
    for (const auto& entry : entries) {
        hr = SetValue(entry.path, entry.name, entry.value);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT RegisterServer() {
    try {
        HRESULT hr = RegisterEntries();
        if (FAILED(hr)) {
            // Leave nothing half-registered behind.
            UnregisterServer();
        }
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterServer() {
    try {
        const ServerIdentity& id = ThisServer();
        const std::wstring clsid = GuidText(id.clsid);
        HRESULT result = S_OK;
        const bool keepShared = OtherViewHasClass(clsid);

        HRESULT hr = UnregisterTypeLibrary(id);
        if (FAILED(hr)) {
            result = hr;
        }
        hr = DeleteTree(L"CLSID\\" + clsid);
        if (FAILED(hr)) {
            result = hr;
        }
        if (!keepShared) {
            // Some RegisterTypeLib versions write the interface key into both registry views;
            // with no server of the other bitness left, neither view needs it.
            const std::wstring interfaceKey = L"Interface\\" + GuidText(id.iid);
            for (HRESULT step : {DeleteTree(id.progId), DeleteTree(interfaceKey),
                                 DeleteTree(interfaceKey, kOtherView)}) {
                if (FAILED(step)) {
                    result = step;
                }
            }
        }
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace plenq::com
