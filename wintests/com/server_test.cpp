// The exports and the class object of each DLL, called directly as COM does.
#include <windows.h>

#include <objbase.h>

#include "check.h"
#include "servers.h"

namespace wintest {
namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(WINAPI*)();
using InstallFn = HRESULT(WINAPI*)(BOOL, PCWSTR);

// A stand-in outer object for the aggregation request.
class Outer : public IUnknown {
  public:
    // Offers no interface at all. The factory is expected to refuse as soon as it sees an outer
    // object, so nothing more is needed here.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the object lives on the stack of CheckServer and isn't
    // destroyed through Release.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// The names in the export directory of a loaded module, sorted as the linker stores them.
std::string ExportedNames(HMODULE module) {
    // A module handle is the address at which the image is loaded, and the offsets in its headers
    // are relative to it. That is why every pointer below is built as `base` plus an offset.
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A module without an export directory has a zero entry here; following it would read the DOS
    // header as if it were the export table.
    if (entry.VirtualAddress == 0) {
        return "";
    }
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::string list;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        list += std::string(reinterpret_cast<const char*>(base + names[i])) + " ";
    }
    // NumberOfFunctions counts the entries of the address table, including any exported by ordinal
    // without a name. An extra unnamed export would thus show in the number although the list of
    // names stays the same.
    return list + "(" + std::to_string(exports->NumberOfFunctions) + " functions)";
}

void CheckServer(const ServerFacts& server) {
    const std::string name = Narrow(server.libName);
    HMODULE module = LoadLibraryW(DllPath(server).c_str());
    if (!Check(module != nullptr, name + " loads")) {
        return;
    }
    const std::string exported = ExportedNames(module);
    Check(exported ==
              "DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer "
              "DllUnregisterServer (5 functions)",
          name + " exports exactly the five functions: " + exported);
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    Check(GetProcAddress(module, "DllRegisterServer") != nullptr &&
              GetProcAddress(module, "DllUnregisterServer") != nullptr &&
              GetProcAddress(module, "DllInstall") != nullptr,
          name + " exports the registration functions");
    if (!Check(getClassObject != nullptr && canUnloadNow != nullptr,
               name + " exports DllGetClassObject and DllCanUnloadNow")) {
        FreeLibrary(module);
        return;
    }

    // DllInstall knows the machine (no text) and "user" only; anything else changes nothing.
    // The accepted forms are tried by the installation checks through regsvr32.
    auto install =
        reinterpret_cast<InstallFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllInstall")));
    for (const wchar_t* command : {L"machine", L"users", L"/user", L"user x", L"i:user"}) {
        for (BOOL doInstall : {TRUE, FALSE}) {
            if (install != nullptr) {
                CheckHr(install(doInstall, command), E_INVALIDARG,
                        name + " DllInstall(" + std::to_string(doInstall) + ", \"" +
                            Narrow(command) + "\") refused");
            }
        }
    }

    Ptr<IClassFactory> factory;
    CheckHr(getClassObject(IID_IUnknown, IID_IClassFactory, factory.OutVoid()),
            CLASS_E_CLASSNOTAVAILABLE, name + " class object for another CLSID");
    if (!CheckHr(getClassObject(server.clsid, IID_IClassFactory, factory.OutVoid()), S_OK,
                 name + " class object")) {
        FreeLibrary(module);
        return;
    }
    CheckHr(canUnloadNow(), S_OK, name + " unloadable with no object and no lock");

    Outer outer;
    Ptr<IUnknown> refused;
    CheckHr(factory->CreateInstance(&outer, IID_IUnknown, refused.OutVoid()), CLASS_E_NOAGGREGATION,
            name + " aggregation refused");
    Check(!refused, name + " no object when aggregation is refused");
    Ptr<IUnknown> wrong;
    CheckHr(factory->CreateInstance(nullptr, IID_IClassFactory, wrong.OutVoid()), E_NOINTERFACE,
            name + " object asked for an interface it lacks");
    CheckHr(canUnloadNow(), S_OK, name + " unloadable after a refused request");

    Ptr<IDispatch> first, second;
    CheckHr(factory->CreateInstance(nullptr, server.iid, first.OutVoid()), S_OK,
            name + " creates through its default interface");
    CheckHr(factory->CreateInstance(nullptr, IID_IDispatch, second.OutVoid()), S_OK,
            name + " creates through IDispatch");
    Check(first.get() != second.get(), name + " every request yields a new object");
    CheckHr(canUnloadNow(), S_FALSE, name + " stays while objects live");

    if (first) {
        Ptr<IUnknown> unknown;
        Ptr<IDispatch> dispatch;
        Ptr<ISupportErrorInfo> errors;
        CheckHr(first->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK, name + " IUnknown");
        CheckHr(first->QueryInterface(IID_IDispatch, dispatch.OutVoid()), S_OK,
                name + " IDispatch");
        Check(dispatch.get() == first.get(), name + " IDispatch is the dual interface");
        if (CheckHr(first->QueryInterface(IID_ISupportErrorInfo, errors.OutVoid()), S_OK,
                    name + " ISupportErrorInfo")) {
            CheckHr(errors->InterfaceSupportsErrorInfo(server.iid), S_OK,
                    name + " error information for its interface");
            CheckHr(errors->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE,
                    name + " no error information for other interfaces");
        }
        Ptr<IUnknown> none;
        CheckHr(first->QueryInterface(IID_IClassFactory, none.OutVoid()), E_NOINTERFACE,
                name + " unknown interface");
        UINT count = 0;
        CheckHr(first->GetTypeInfoCount(&count), S_OK, name + " GetTypeInfoCount");
        CheckNumber(count, 1, name + " one type information");
    }
    first.reset();
    CheckHr(canUnloadNow(), S_FALSE, name + " stays while one object lives");
    second.reset();
    CheckHr(canUnloadNow(), S_OK, name + " unloadable after the last object");

    CheckHr(factory->LockServer(TRUE), S_OK, name + " LockServer");
    CheckHr(factory->LockServer(TRUE), S_OK, name + " second lock");
    CheckHr(canUnloadNow(), S_FALSE, name + " stays while locked");
    factory->LockServer(FALSE);
    CheckHr(canUnloadNow(), S_FALSE, name + " stays while one lock is held");
    factory->LockServer(FALSE);
    CheckHr(canUnloadNow(), S_OK, name + " unloadable after the last unlock");
    factory.reset();
    FreeLibrary(module);
}

}  // namespace

void RunServerTests() {
    CheckServer(FunctServer());
    CheckServer(FileWriterServer());
}

}  // namespace wintest
