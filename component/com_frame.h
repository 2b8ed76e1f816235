// The in-process server frame shared by plenq_zorvik.dll and zorvikRes.dll: module counts, the
// class object, registration, the error convention and an IDispatch base class driven by the
// type library embedded in the DLL.
#pragma once

#include <oaidl.h>
#include <ole2.h>
#include <windows.h>

#include <new>
#include <string>
#include <string_view>

namespace plenq::com {

// Everything that tells one server from the other. One table per DLL drives the class object,
// registration, unregistration and the Source of error information.
struct ServerIdentity {
    const wchar_t* progId;         // "plenq_zorvik.funct"
    const wchar_t* interfaceName;  // "_funct"
    const wchar_t* classVersion;   // "1.0"
    CLSID clsid;
    IID iid;
    GUID libid;
    WORD libMajor;
    WORD libMinor;
};

// Supplied by each DLL.
const ServerIdentity& ThisServer();
// Creates a new object of the DLL's class and asks it for `riid`.
HRESULT CreateServerObject(REFIID riid, void** ppv);
// Frees what the DLL keeps for the calling thread: called when the thread releases the last
// object it created, i.e. stops using the DLL (and so while the thread still runs).
void ReleaseThreadState() noexcept;
// Frees the DLL's process-wide state when it is unloaded while the process goes on.
void ReleaseProcessState() noexcept;

HMODULE ThisModule();
// Full path of this DLL, taken once when it is loaded.
const wchar_t* ThisModulePath() noexcept;
// Live objects keep the DLL loaded (DllCanUnloadNow); they are also counted per thread, for
// ReleaseThreadState.
void ObjectCreated();
void ObjectDestroyed();
// True when the calling thread created objects of the DLL that are still alive.
bool ThreadHoldsObjects() noexcept;

// Where the registration goes: HKLM\Software\Classes (regsvr32) or HKCU\Software\Classes
// (regsvr32 /n /i:user), the classes a user's processes see in addition to the machine's.
enum class RegistrationScope { kMachine, kUser };

// Registry entries of the server and its type library, and their removal.
HRESULT RegisterServer(RegistrationScope scope);
HRESULT UnregisterServer(RegistrationScope scope);
// The scope DllInstall's command line names: none (or blanks) for the machine, "user" in any
// case for the current user. False for anything else.
bool ParseInstallScope(const wchar_t* commandLine, RegistrationScope* scope);

// A chain of VARIANT references longer than this is refused as a type mismatch.
constexpr int kMaxReferenceDepth = 16;

// True when a GUID passed by reference is a null pointer: C callers can pass one, and the
// compiler must not assume that a reference never is.
inline bool IsNullReference(const GUID& guid) noexcept {
    const GUID* address = &guid;
    __asm__("" : "+r"(address));
    return address == nullptr;
}

// The arguments of an IDispatch::Invoke call, checked before anything reads them: argument
// arrays present for their counts, no more named arguments than arguments, and no reference
// argument (also inside a chain of VARIANT references) whose pointer is null. Gives S_OK,
// E_INVALIDARG or DISP_E_TYPEMISMATCH (with `argErr` set to the argument's index).
HRESULT CheckDispatchArguments(const DISPPARAMS* params, UINT* argErr) noexcept;

// Call from a catch block: turns the exception in flight into the HRESULT and error information
// of the automation convention (0x800A0000 + number). Never throws.
HRESULT ReportCurrentException() noexcept;
// Sets the calling thread's error information for `hr` with `description`.
HRESULT ReportError(HRESULT hr, std::wstring_view description) noexcept;

// CreateServerObject of a class whose objects start with one reference.
template <class Object>
HRESULT CreateObjectOf(REFIID riid, void** ppv) {
    Object* object = new (std::nothrow) Object();
    if (object == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Runs `body` and converts anything it throws; the one place exceptions stop at the boundary.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return ReportCurrentException();
    }
}

// Views of BSTRs for the portable core; a null BSTR is the empty string.
std::u16string_view View(BSTR text) noexcept;
// A new BSTR holding `text`; throws std::bad_alloc when memory runs out.
BSTR MakeBstr(std::u16string_view text);

// IDispatch::Invoke through the type information, after putting named arguments in place,
// supplying omitted optional strings and accepting any string value for a BSTR* parameter.
// Nothing is written back to the caller's arguments. `params` has passed
// CheckDispatchArguments.
HRESULT InvokeThroughTypeInfo(ITypeInfo* typeInfo, void* instance, DISPID member, LCID lcid,
                              WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                              UINT* argErr);

// Base of the server's objects: reference counting, QueryInterface, ISupportErrorInfo and
// IDispatch on top of the dual interface `Interface` described by the embedded type library.
template <class Interface>
class DispatchObject : public Interface, public ISupportErrorInfo {
  public:
    DispatchObject() { ObjectCreated(); }
    virtual ~DispatchObject() {
        if (typeInfo_ != nullptr) {
            typeInfo_->Release();
        }
        ObjectDestroyed();
    }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (IsNullReference(riid)) {
            *ppv = nullptr;
            return E_INVALIDARG;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, ThisServer().iid)) {
            *ppv = static_cast<Interface*>(this);
        } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            delete this;
        }
        return left;
    }

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        if (IsNullReference(riid)) {
            return E_INVALIDARG;
        }
        return IsEqualIID(riid, ThisServer().iid) ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) {
            return E_POINTER;
        }
        *info = nullptr;
        if (index != 0) {
            return DISP_E_BADINDEX;
        }
        HRESULT hr = LoadTypeInfo();
        if (SUCCEEDED(hr)) {
            typeInfo_->AddRef();
            *info = typeInfo_;
        }
        return hr;
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                               DISPID* ids) override {
        if (ids == nullptr) {
            return E_POINTER;
        }
        if (IsNullReference(riid) || count == 0 || names == nullptr) {
            return E_INVALIDARG;
        }
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
        }
        for (UINT i = 0; i < count; ++i) {
            if (names[i] == nullptr) {
                return E_INVALIDARG;
            }
        }
        if (!IsEqualIID(riid, IID_NULL)) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        HRESULT hr = LoadTypeInfo();
        return FAILED(hr) ? hr : DispGetIDsOfNames(typeInfo_, names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
        if (IsNullReference(riid)) {
            return E_INVALIDARG;
        }
        if (!IsEqualIID(riid, IID_NULL)) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        HRESULT hr = CheckDispatchArguments(params, argErr);
        if (FAILED(hr)) {
            return hr;
        }
        hr = LoadTypeInfo();
        if (FAILED(hr)) {
            return hr;
        }
        // Keeps the object alive should the call release the caller's last reference.
        AddRef();
        hr = InvokeThroughTypeInfo(typeInfo_, static_cast<Interface*>(this), member, lcid, flags,
                                   params, result, excepInfo, argErr);
        Release();
        return hr;
    }

  protected:
    // Held by every method for the length of the call: an object released by someone else
    // while it runs survives until the call returns.
    class CallScope {
      public:
        explicit CallScope(DispatchObject* self) : self_(self) { self_->AddRef(); }
        ~CallScope() { self_->Release(); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

      private:
        DispatchObject* self_;
    };

  private:
    // Loaded on first late-bound use, so early-bound callers never pay for it. Objects live in
    // one apartment, so no two threads reach this at once.
    HRESULT LoadTypeInfo() {
        if (typeInfo_ != nullptr) {
            return S_OK;
        }
        ITypeLib* library = nullptr;
        HRESULT hr = LoadTypeLibEx(ThisModulePath(), REGKIND_NONE, &library);
        if (FAILED(hr)) {
            return hr;
        }
        hr = library->GetTypeInfoOfGuid(ThisServer().iid, &typeInfo_);
        library->Release();
        return hr;
    }

    LONG refs_ = 1;
    ITypeInfo* typeInfo_ = nullptr;
};

}  // namespace plenq::com
