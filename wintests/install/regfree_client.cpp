// An application that carries both servers privately: the DLLs and their assembly manifests in
// its own folder, nothing registered. It creates each class through an activation context made
// from an application manifest that depends on them, by ProgID and by CLSID, early and late
// bound, or calls an object through a proxy from another apartment.
//   regfree_client activate APP_MANIFEST SCRATCH  the context is made and activated here
//   regfree_client default SCRATCH                the context is the process's own, from
//                                                 regfree_client.exe.manifest beside the program
//   regfree_client proxy APP_MANIFEST             a call through the interface's proxy
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "check.h"
#include "plenq_zorvik_h.h"
#include "zorvikRes_h.h"

namespace wintest {
namespace {

// Creates two COM classes that are not registered and checks their methods early bound, late bound
// and through a proxy. wmain enters a single-threaded apartment and, in the two modes that take a
// manifest, first checks that the classes are unknown and then activates a context. CheckCreation
// then puts both classes through the same steps, with the early and late checks handed in as
// function pointers, while proxy mode runs CheckProxy instead. The context has to stay active
// during all of this, since every lookup by ProgID, CLSID or type library id depends on it.
const GUID kFunctLibrary = {
    0x9CF54526, 0xF301, 0x445A, {0x9A, 0x36, 0x95, 0x9E, 0x15, 0x13, 0x68, 0x49}};
const GUID kFileWriterLibrary = {
    0xB947C06F, 0xAB6D, 0x4CB6, {0xA5, 0xBA, 0x9B, 0x20, 0x9E, 0xD7, 0xA8, 0x45}};

// Cuts at the last slash of either kind and drops it: C:\app\x.exe gives C:\app. A bare file name
// gives ".", the current folder.
std::wstring FolderOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? L"." : path.substr(0, cut);
}

std::wstring ModuleFolder(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return FolderOf(path);
}

// Both paths are made absolute first, so "." and the full name of the current folder match, and
// case is ignored. Only the spelling is compared: a short 8.3 name does not match the long one.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
    wchar_t fullA[MAX_PATH] = {}, fullB[MAX_PATH] = {};
    GetFullPathNameW(a.c_str(), MAX_PATH, fullA, nullptr);
    GetFullPathNameW(b.c_str(), MAX_PATH, fullB, nullptr);
    return lstrcmpiW(fullA, fullB) == 0;
}

// Looks up the id on each call, then invokes by position with no named arguments. The arguments
// must come last first, as DISPPARAMS wants them. No exception details are requested, so a
// method's failure shows only in the returned HRESULT.
HRESULT InvokeByName(IDispatch* object, const wchar_t* method, VARIANTARG* reversed, UINT count,
                     VARIANT* result) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(method)};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        return hr;
    }
    DISPPARAMS params = {reversed, nullptr, count, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                          nullptr, nullptr);
}

// The space after \b and \b0 only ends the control word, so the expected HTML has no space before
// y. The HTML call gets a bare fragment, while the text call gets a whole document with its \rtf1
// header and expects \par as CR LF.
void CheckFunctEarly(_funct* object, const std::string& how) {
    Bstr rtf(L"\\b x\\b0 y"), options, html;
    BSTR passed = options.get();
    if (CheckHr(object->RTF_TO_HTML(rtf.get(), &passed, html.Out()), S_OK, how + " RTF_TO_HTML")) {
        CheckText(html.Text(), L"<b>x</b>y", how + " RTF_TO_HTML");
    }
    Bstr doc(L"{\\rtf1\\ansi one\\par two}"), text;
    if (CheckHr(object->RTF_TO_TXT(doc.get(), text.Out()), S_OK, how + " RTF_TO_TXT")) {
        CheckText(text.Text(), L"one\r\ntwo", how + " RTF_TO_TXT");
    }
}

void CheckFunctLate(IDispatch* object, const std::string& how) {
    Bstr rtf(L"a\\par b");
    VARIANTARG arg;
    VariantInit(&arg);
    // The argument only borrows the string that rtf holds, so it is not passed to VariantClear,
    // which would free it.
    arg.vt = VT_BSTR;
    arg.bstrVal = rtf.get();
    Variant result;
    if (CheckHr(InvokeByName(object, L"RTF_TO_HTML", &arg, 1, &result), S_OK,
                how + " Invoke RTF_TO_HTML")) {
        // The type is tested before bstrVal is read, because another type would keep something
        // else in the same union. A wrong type or a null string becomes "?", which cannot equal
        // the expected text.
        CheckText(result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : L"?", L"a<br>b",
                  how + " Invoke RTF_TO_HTML");
    }
}

// A file that cannot be opened gives "(missing)", which matches none of the expected bytes, so the
// caller's check fails without a separate error path. At the end of the file ReadFile succeeds
// with zero bytes, and that ends the loop.
std::string FileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "(missing)";
    }
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return bytes;
}

void CheckWriterEarly(_FileSysObj* object, const std::wstring& file, const std::string& how) {
    Bstr path(file);
    Variant data;
    data.vt = VT_BSTR;
    data.bstrVal = SysAllocString(L"AB");
    BSTR passed = path.get();
    // Starts as False so that a method that never sets its result fails the next check.
    VARIANT_BOOL done = VARIANT_FALSE;
    CheckHr(object->BINARY_TO_FILE(&passed, &data, &done), S_OK, how + " BINARY_TO_FILE");
    Check(done == VARIANT_TRUE, how + " BINARY_TO_FILE gives True");
    // The length 4 is given because the text holds zero bytes; without it the string would stop
    // after the A. The bytes are the UTF-16 units of AB, with no byte order mark and no
    // terminator.
    Check(FileBytes(file) == std::string("A\0B\0", 4), how + " BINARY_TO_FILE wrote 41 00 42 00");
}

void CheckWriterLate(IDispatch* object, const std::wstring& file, const std::string& how) {
    Bstr path(file), text(L"CD");
    VARIANTARG args[2];
    VariantInit(&args[0]);
    // The arguments are in reverse order: args[0] is the text, the method's second parameter, and
    // args[1] is the path, its first.
    args[0].vt = VT_BSTR;
    args[0].bstrVal = text.get();
    VariantInit(&args[1]);
    args[1].vt = VT_BSTR;
    args[1].bstrVal = path.get();
    Variant result;
    if (CheckHr(InvokeByName(object, L"BINARY_TO_FILE", args, 2, &result), S_OK,
                how + " Invoke BINARY_TO_FILE")) {
        Check(result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE,
              how + " Invoke BINARY_TO_FILE gives True");
        Check(FileBytes(file) == std::string("C\0D\0", 4), how + " Invoke wrote 43 00 44 00");
    }
}

// Creates through the class and through the ProgID the manifest declares.
template <class Interface>
void CheckCreation(const wchar_t* progId, REFCLSID expected, const GUID& library,
                   void (*early)(Interface*, const std::string&),
                   void (*late)(IDispatch*, const std::string&)) {
    const std::string name = Narrow(progId);
    // The context may answer with an alias of its own for the class (Wine's does); creating
    // through it must give the same class.
    CLSID clsid = {};
    CheckHr(CLSIDFromProgID(progId, &clsid), S_OK, name + " ProgID from the manifest");
    Ptr<Interface> direct;
    // Asks for the class's own interface, so the early check calls its methods directly. The
    // second creation asks only for IDispatch, so the late check has to go through names.
    if (CheckHr(CoCreateInstance(expected, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface),
                                 direct.OutVoid()),
                S_OK, name + " created by CLSID")) {
        early(direct.get(), name + " early bound");
    }
    Ptr<IDispatch> byName;
    if (CheckHr(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, byName.OutVoid()),
            S_OK, name + " created by ProgID")) {
        late(byName.get(), name + " late bound");
    }
    Ptr<ITypeLib> registered;
    CheckHr(LoadRegTypeLib(library, 0, 0, 0, registered.Out()), TYPE_E_LIBNOTREGISTERED,
            name + " no type library version 0.0");
    // The two libraries differ in major version: kFunctLibrary is looked up as 1.0 and the other
    // as 5.0. A third library would need its own case here.
    const WORD major = IsEqualGUID(library, kFunctLibrary) ? 1 : 5;
    CheckHr(LoadRegTypeLib(library, major, 0, 0, registered.Out()), S_OK,
            name + " type library found through the manifest");
}

// The check functions receive only an object and a label, so the writer checks take their folder
// from here. wmain must set it before CheckCreation runs.
std::wstring g_scratch;

void FunctEarly(_funct* object, const std::string& how) {
    CheckFunctEarly(object, how);
}
// Early and late calls write different files with different text, so neither can pass on what the
// other wrote.
void WriterEarly(_FileSysObj* object, const std::string& how) {
    CheckWriterEarly(object, g_scratch + L"\\early.bin", how);
}
void WriterLate(IDispatch* object, const std::string& how) {
    CheckWriterLate(object, g_scratch + L"\\late.bin", how);
}

// A multithreaded apartment calls an apartment object through a proxy: the interface's proxy
// and stub come from the type library the manifest names.
struct ProxyCall {
    IStream* stream = nullptr;
    // Starts as a failure, so a thread that cannot enter its apartment is reported and not taken
    // for a success.
    HRESULT hr = E_FAIL;
    std::wstring html;
};

// Runs on a second thread in the multithreaded apartment, so the interface it unmarshals is a
// proxy to the object in the first thread's apartment. Results go back through the ProxyCall,
// which belongs to CheckProxy. The stream is released by the unmarshalling call and can be used
// only once.
DWORD WINAPI CallThroughProxy(void* parameter) {
    auto* call = static_cast<ProxyCall*>(parameter);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return 0;
    }
    _funct* proxy = nullptr;
    call->hr = CoGetInterfaceAndReleaseStream(call->stream, __uuidof(_funct),
                                              reinterpret_cast<void**>(&proxy));
    if (SUCCEEDED(call->hr)) {
        Bstr rtf(L"\\i y"), options, html;
        BSTR passed = options.get();
        call->hr = proxy->RTF_TO_HTML(rtf.get(), &passed, html.Out());
        call->html = html.Text();
        // The proxy belongs to this apartment, so it is released before CoUninitialize closes the
        // apartment.
        proxy->Release();
    }
    CoUninitialize();
    return 0;
}

void CheckProxy() {
    Ptr<_funct> object;
    if (!CheckHr(CoCreateInstance(__uuidof(funct), nullptr, CLSCTX_INPROC_SERVER, __uuidof(_funct),
                                  object.OutVoid()),
                 S_OK, "funct for the proxy")) {
        return;
    }
    ProxyCall call;
    if (!CheckHr(
            CoMarshalInterThreadInterfaceInStream(__uuidof(_funct), object.get(), &call.stream),
            S_OK, "funct marshalled to another apartment")) {
        return;
    }
    HANDLE thread = CreateThread(nullptr, 0, CallThroughProxy, &call, 0, nullptr);
    // The apartment of the object must keep pumping messages for the proxy's calls.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        // Each call from the proxy arrives as a window message, and dispatching it is what runs
        // the method. The queue is emptied fully because the wait above does not wake again for
        // messages it has already reported.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }
    CloseHandle(thread);
    if (CheckHr(call.hr, S_OK, "RTF_TO_HTML through the proxy")) {
        CheckText(call.html, L"<i>y</i>", "RTF_TO_HTML through the proxy");
    }
}

}  // namespace
}  // namespace wintest

int wmain(int argc, wchar_t** argv) {
    using namespace wintest;
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (!((mode == L"activate" && argc == 4) || (mode == L"default" && argc == 3) ||
          (mode == L"proxy" && argc == 3))) {
        std::printf(
            "usage: regfree_client activate APP_MANIFEST SCRATCH | default SCRATCH | "
            "proxy APP_MANIFEST\n");
        return 2;
    }
    // The last argument is the scratch folder in activate and default modes. In proxy mode it is
    // the manifest, but nothing there reads g_scratch.
    g_scratch = argv[argc - 1];
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring appFolder = FolderOf(self);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::printf("CoInitializeEx failed\n");
        return 2;
    }

    // Stays invalid in default mode, which is how the end of the program knows there is no context
    // to undo.
    HANDLE context = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie = 0;
    if (mode != L"default") {
        // Without the context nothing of ours is known: the prefix has no registration.
        CLSID none = {};
        Check(FAILED(CLSIDFromProgID(L"plenq_zorvik.funct", &none)),
              "no ProgID before the context is active");
        Ptr<IUnknown> refused;
        CheckHr(CoCreateInstance(__uuidof(funct), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 refused.OutVoid()),
                REGDB_E_CLASSNOTREG, "no class before the context is active");
        ACTCTXW description = {};
        description.cbSize = sizeof(description);
        description.lpSource = argv[2];
        context = CreateActCtxW(&description);
        // The second test runs only if the first passed, so an invalid handle is never activated.
        // Either failure ends the run, since no class could be found afterwards.
        if (!Check(context != INVALID_HANDLE_VALUE, "CreateActCtxW from " + Narrow(argv[2]) +
                                                        ", error " +
                                                        std::to_string(GetLastError())) ||
            !Check(ActivateActCtx(context, &cookie) != FALSE, "ActivateActCtx")) {
            return Summary();
        }
    }

    if (mode == L"proxy") {
        CheckProxy();
    } else {
        CheckCreation<_funct>(L"plenq_zorvik.funct", __uuidof(funct), kFunctLibrary, FunctEarly,
                              CheckFunctLate);
        CheckCreation<_FileSysObj>(L"zorvikRes.FileSysObj", __uuidof(FileSysObj),
                                   kFileWriterLibrary, WriterEarly, WriterLate);
        // Has to run before CoUninitialize, which unloads the servers.
        for (const wchar_t* dll : {L"plenq_zorvik.dll", L"zorvikRes.dll"}) {
            HMODULE module = GetModuleHandleW(dll);
            // The null test must come first: a null handle means the program itself, whose folder
            // would match and hide a DLL that was never loaded.
            Check(module != nullptr && SameFolder(ModuleFolder(module), appFolder),
                  Narrow(dll) + " loaded from the application's folder");
        }
    }

    if (context != INVALID_HANDLE_VALUE) {
        // The cookie comes from the successful activation above. The context is taken off the
        // thread first and its handle released after.
        DeactivateActCtx(0, cookie);
        ReleaseActCtx(context);
    }
    CoUninitialize();
    return Summary();
}
