// Library exports, entry point and class object shared by both servers.
#include "component/com_frame.h"

namespace plenq::com {
namespace {

HMODULE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;
// Per thread: the number of live objects the thread created.
DWORD g_threadObjects = TLS_OUT_OF_INDEXES;

uintptr_t ThreadObjects() {
    return g_threadObjects != TLS_OUT_OF_INDEXES
               ? reinterpret_cast<uintptr_t>(TlsGetValue(g_threadObjects))
               : 0;
}
// Room for the longest path Windows allows.
wchar_t g_modulePath[32768] = {};

// The class object is static: it lives as long as the DLL and does not count as an object.
class ClassFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (IsNullReference(riid)) {
            *ppv = nullptr;
            return E_INVALIDARG;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsNullReference(riid)) {
            return E_INVALIDARG;
        }
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        return CreateServerObject(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            InterlockedIncrement(&g_locks);
        } else if (InterlockedDecrement(&g_locks) < 0) {
            // An unbalanced unlock must not leave the DLL unloadable for ever.
            InterlockedIncrement(&g_locks);
        }
        return S_OK;
    }
};

ClassFactory g_factory;

// Once a host has taken a class object, the DLL stays loaded until the process ends. COM frees
// an apartment's DLLs when the apartment ends, so a host that starts a thread per request
// unloads and reloads the DLL while its other threads create objects; under Wine 8 that
// corrupts the process heap in about one run in three (4 threads at a time creating and
// releasing objects, nothing else), never with the DLL held loaded. DllCanUnloadNow still
// answers truthfully.
void KeepLoaded() {
    static LONG kept = 0;
    if (InterlockedCompareExchange(&kept, 1, 0) == 0) {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&KeepLoaded)), &self);
    }
}

}  // namespace

HMODULE ThisModule() {
    return g_module;
}
const wchar_t* ThisModulePath() noexcept {
    return g_modulePath;
}
void ObjectCreated() {
    InterlockedIncrement(&g_objects);
    if (g_threadObjects != TLS_OUT_OF_INDEXES) {
        TlsSetValue(g_threadObjects, reinterpret_cast<void*>(ThreadObjects() + 1));
    }
}
void ObjectDestroyed() {
    // An object released on another thread than its own (outside the apartment rules) leaves
    // the counts of both threads as they are.
    const uintptr_t held = ThreadObjects();
    if (held > 0) {
        TlsSetValue(g_threadObjects, reinterpret_cast<void*>(held - 1));
        if (held == 1) {
            ReleaseThreadState();
        }
    }
    InterlockedDecrement(&g_objects);
}
bool ThreadHoldsObjects() noexcept {
    return ThreadObjects() > 0;
}

}  // namespace plenq::com

using namespace plenq::com;

extern "C" {

// A thread's state goes when the thread stops using the DLL (ObjectDestroyed), while it still
// runs, so thread notifications are not needed. When the process ends (reserved is not null)
// the other threads are gone already and nothing needs freeing.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: {
            g_module = instance;
            DisableThreadLibraryCalls(instance);
            DWORD size = GetModuleFileNameW(instance, g_modulePath, ARRAYSIZE(g_modulePath));
            if (size == 0 || size >= ARRAYSIZE(g_modulePath)) {
                return FALSE;
            }
            g_threadObjects = TlsAlloc();
            break;
        }
        case DLL_PROCESS_DETACH:
            if (reserved == nullptr) {
                ReleaseProcessState();
                if (g_threadObjects != TLS_OUT_OF_INDEXES) {
                    TlsFree(g_threadObjects);
                }
            }
            break;
        default:
            break;
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsNullReference(clsid) || IsNullReference(riid)) {
        return E_INVALIDARG;
    }
    if (!IsEqualCLSID(clsid, ThisServer().clsid)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    KeepLoaded();
    return g_factory.QueryInterface(riid, ppv);
}

HRESULT WINAPI DllCanUnloadNow() {
    return (g_objects == 0 && g_locks == 0) ? S_OK : S_FALSE;
}

HRESULT WINAPI DllRegisterServer() {
    return RegisterServer(RegistrationScope::kMachine);
}

HRESULT WINAPI DllUnregisterServer() {
    return UnregisterServer(RegistrationScope::kMachine);
}

// regsvr32 /n /i:user registers for the current user, regsvr32 /u /n /i:user removes that.
HRESULT WINAPI DllInstall(BOOL install, PCWSTR commandLine) {
    RegistrationScope scope = RegistrationScope::kMachine;
    if (!ParseInstallScope(commandLine, &scope)) {
        return E_INVALIDARG;
    }
    return install ? RegisterServer(scope) : UnregisterServer(scope);
}

}  // extern "C"
