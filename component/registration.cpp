// Registry entries of a server, written and removed from its identity table, for the whole
// machine (HKLM\Software\Classes) or for the current user only (HKCU\Software\Classes).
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

// The classes of one scope. Keys are opened from the hive by their full path, so that a
// registry view flag applies to the whole of it.
struct Classes {
    HKEY hive;
    std::wstring Path(const std::wstring& key) const { return L"Software\\Classes\\" + key; }
};

Classes ClassesOf(RegistrationScope scope) {
    return {scope == RegistrationScope::kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE};
}

// Sets the value `name` (nullptr: the default value) of the classes key `path`, creating it.
HRESULT SetValue(const Classes& classes, const std::wstring& path, const wchar_t* name,
                 const std::wstring& value) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(classes.hive, classes.Path(path).c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                bytes);
        RegCloseKey(key);
    }
    return HRESULT_FROM_WIN32(status);
}

// Deletes the classes key `path` with everything below it; `view` may name the other registry
// view.
HRESULT DeleteTree(const Classes& classes, const std::wstring& path, REGSAM view = 0) {
    const std::wstring full = classes.Path(path);
    const size_t cut = full.rfind(L'\\');
    const std::wstring parentPath = full.substr(0, cut), name = full.substr(cut + 1);
    HKEY parent = nullptr;
    LONG status =
        RegOpenKeyExW(classes.hive, parentPath.c_str(), 0, KEY_ALL_ACCESS | view, &parent);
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

// True when the server of the other bitness is registered for the same class in this scope:
// the ProgID key is shared by both registry views, so it must stay for that one.
#ifdef _WIN64
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif

bool OtherViewHasClass(const Classes& classes, const std::wstring& clsidPath) {
    HKEY key = nullptr;
    const std::wstring path = classes.Path(L"CLSID\\" + clsidPath + L"\\InprocServer32");
    if (RegOpenKeyExW(classes.hive, path.c_str(), 0, KEY_QUERY_VALUE | kOtherView, &key) !=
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

bool HasSubkeys(const Classes& classes, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(classes.hive, classes.Path(path).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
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
bool HasLocaleKeys(const Classes& classes, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(classes.hive, classes.Path(path).c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) !=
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

std::wstring TypeLibraryVersionKey(const ServerIdentity& id) {
    return L"TypeLib\\" + GuidText(id.libid) + L"\\" + VersionText(id.libMajor, id.libMinor);
}

// Removes this bitness's entry of the type library, and the keys above it once nothing else
// is registered there. Done by hand: some UnRegisterTypeLib versions also drop the interface
// keys of the other registry view, which the other bitness still needs.
HRESULT UnregisterTypeLibrary(const Classes& classes, const ServerIdentity& id) {
    const std::wstring library = L"TypeLib\\" + GuidText(id.libid);
    const std::wstring version = TypeLibraryVersionKey(id);
    const std::wstring locale = version + L"\\0";
    HRESULT hr = DeleteTree(classes, locale + L"\\" + kPlatformKey);
    if (SUCCEEDED(hr) && !HasSubkeys(classes, locale)) {
        hr = DeleteTree(classes, locale);
    }
    if (SUCCEEDED(hr) && !HasLocaleKeys(classes, version)) {
        hr = DeleteTree(classes, version);
    }
    if (SUCCEEDED(hr) && !HasSubkeys(classes, library)) {
        hr = DeleteTree(classes, library);
    }
    return hr;
}

// The entries RegisterTypeLib writes for a library without help files, in `classes`. Written
// here for the user scope: RegisterTypeLibForUser registers for the whole machine on some
// systems (Wine's does), and the user scope must never need more than the user's own keys.
HRESULT WriteTypeLibraryEntries(const Classes& classes, const ServerIdentity& id,
                                ITypeLib* library) {
    TLIBATTR* attr = nullptr;
    HRESULT hr = library->GetLibAttr(&attr);
    if (FAILED(hr)) {
        return hr;
    }
    const LCID lcid = attr->lcid;
    // The library's own flags; "has a disk image" describes the loaded copy, not the library.
    const WORD flags = attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE;
    library->ReleaseTLibAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    hr = library->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    const std::wstring title = (doc != nullptr && doc[0] != L'\0') ? doc : (name ? name : L"");
    SysFreeString(name);
    SysFreeString(doc);
    wchar_t locale[16] = {};
    wsprintfW(locale, L"%lx", static_cast<unsigned long>(lcid));
    const std::wstring version = TypeLibraryVersionKey(id);
    const struct {
        std::wstring path;
        std::wstring value;
    } entries[] = {
        {version, title},
        {version + L"\\FLAGS", std::to_wstring(flags)},
        {version + L"\\" + locale + L"\\" + kPlatformKey, ThisModulePath()},
    };
    for (const auto& entry : entries) {
        hr = SetValue(classes, entry.path, nullptr, entry.value);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT RegisterEntries(RegistrationScope scope) {
    const ServerIdentity& id = ThisServer();
    const Classes classes = ClassesOf(scope);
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
    if (scope == RegistrationScope::kUser) {
        hr = WriteTypeLibraryEntries(classes, id, library);
    } else {
        hr = RegisterTypeLib(library, const_cast<LPOLESTR>(ThisModulePath()), nullptr);
    }
    library->Release();
    if (FAILED(hr)) {
        return hr;
    }
    // The type library has no help files; some RegisterTypeLib versions still name a folder.
    hr = DeleteTree(classes, TypeLibraryVersionKey(id) + L"\\HELPDIR");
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
        hr = SetValue(classes, entry.path, entry.name, entry.value);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT RegisterServer(RegistrationScope scope) {
    try {
        HRESULT hr = RegisterEntries(scope);
        if (FAILED(hr)) {
            // Leave nothing half-registered behind.
            UnregisterServer(scope);
        }
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterServer(RegistrationScope scope) {
    try {
        const ServerIdentity& id = ThisServer();
        const Classes classes = ClassesOf(scope);
        const std::wstring clsid = GuidText(id.clsid);
        HRESULT result = S_OK;
        const bool keepShared = OtherViewHasClass(classes, clsid);

        HRESULT hr = UnregisterTypeLibrary(classes, id);
        if (FAILED(hr)) {
            result = hr;
        }
        hr = DeleteTree(classes, L"CLSID\\" + clsid);
        if (FAILED(hr)) {
            result = hr;
        }
        if (!keepShared) {
            // Some RegisterTypeLib versions write the interface key into both registry views;
            // with no server of the other bitness left, neither view needs it.
            const std::wstring interfaceKey = L"Interface\\" + GuidText(id.iid);
            for (HRESULT step : {DeleteTree(classes, id.progId), DeleteTree(classes, interfaceKey),
                                 DeleteTree(classes, interfaceKey, kOtherView)}) {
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

bool ParseInstallScope(const wchar_t* commandLine, RegistrationScope* scope) {
    std::wstring_view text = commandLine != nullptr ? commandLine : L"";
    while (!text.empty() && iswspace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && iswspace(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        *scope = RegistrationScope::kMachine;
        return true;
    }
    if (text.size() == 4 && CompareStringOrdinal(text.data(), 4, L"user", 4, TRUE) == CSTR_EQUAL) {
        *scope = RegistrationScope::kUser;
        return true;
    }
    return false;
}

}  // namespace plenq::com
