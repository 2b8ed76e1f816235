// Registry entries of a server, written and removed from its identity table.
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

HRESULT DeleteTree(const std::wstring& path) {
    LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (status == ERROR_FILE_NOT_FOUND) {
        return S_OK;
    }
    if (status == ERROR_SUCCESS) {
        status = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
        if (status == ERROR_FILE_NOT_FOUND) {
            status = ERROR_SUCCESS;
        }
    }
    return HRESULT_FROM_WIN32(status);
}

// True when the server of the other bitness is registered for the same class: the ProgID key
// is shared by both registry views, so it must stay for that one.
bool OtherViewHasClass(const std::wstring& clsidPath) {
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    HKEY key = nullptr;
    std::wstring path = L"CLSID\\" + clsidPath + L"\\InprocServer32";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE | otherView, &key) !=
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
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif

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

        HRESULT hr = UnRegisterTypeLib(id.libid, id.libMajor, id.libMinor, 0, kSysKind);
        if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS && hr != TYPE_E_LIBNOTREGISTERED) {
            result = hr;
        }
        hr = DeleteTree(L"CLSID\\" + clsid);
        if (FAILED(hr)) {
            result = hr;
        }
        if (!keepShared) {
            for (const std::wstring& path :
                 {std::wstring(id.progId), L"Interface\\" + GuidText(id.iid)}) {
                hr = DeleteTree(path);
                if (FAILED(hr)) {
                    result = hr;
                }
            }
        }
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace plenq::com
