// The type libraries as a host reads them: through the registry and ITypeLib/ITypeInfo, the
// raw header of the TYPELIB resource, and the version resource of each DLL.
#include <windows.h>

#include <oleauto.h>

#include <cstring>
#include <string>

#include "check.h"
#include "servers.h"

namespace wintest {
namespace {

#ifdef _WIN64
// Holds each server's type information against its ServerFacts record, going on after a mismatch
// unless a later step needs what failed. RunTypeLibraryTests opens each library twice, through the
// registry and straight from the DLL, and sends both through CheckLibrary. That passes type 0 to
// CheckInterface, which goes on to CheckMethods, and type 1 to CheckCoclass. CheckResource then
// reads the raw resources of the same DLL. Attribute and function records are borrowed from the
// COM object that gave them out, and must be read before they are released to it.
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif
// The stdole2 library that holds IDispatch.
constexpr GUID kStdOle = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Compared for equality, not as a mask, so an extra flag fails just like a missing one.
constexpr WORD kInterfaceFlags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE |
                                 TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

std::string Name(const ServerFacts& server) {
    return Narrow(server.libName);
}

// With MEMBERID_NIL the answer is about the type itself, otherwise about one member. The BSTRs
// belong to the caller, so they are copied and freed here; SysFreeString accepts null. A null
// string comes back as an empty one, so callers cannot tell the two apart.
std::wstring Documentation(ITypeInfo* info, MEMBERID member, std::wstring* doc = nullptr,
                           DWORD* context = nullptr, std::wstring* file = nullptr) {
    BSTR name = nullptr, docString = nullptr, helpFile = nullptr;
    DWORD helpContext = 0;
    info->GetDocumentation(member, &name, &docString, &helpContext, &helpFile);
    std::wstring result = name ? name : L"";
    if (doc)
        *doc = docString ? docString : L"";
    if (context)
        *context = helpContext;
    if (file)
        *file = helpFile ? helpFile : L"";
    SysFreeString(name);
    SysFreeString(docString);
    SysFreeString(helpFile);
    return result;
}

// The parameter type as the tables describe it: base type and whether passed by pointer.
bool TypeIs(const TYPEDESC& type, VARTYPE base, bool byRef) {
    // A pointer is described in two steps: BSTR* is VT_PTR whose lptdesc says VT_BSTR, while a
    // plain BSTR is VT_BSTR alone. The null test has to come before lptdesc is followed.
    if (byRef) {
        return type.vt == VT_PTR && type.lptdesc != nullptr && type.lptdesc->vt == base;
    }
    return type.vt == base;
}

// Expects the virtual-table face, not the dispatch face, which would also list the inherited
// IDispatch methods. Index i serves as function index and as slot number, so ServerFacts must list
// the methods in the order of the virtual table.
void CheckMethods(const ServerFacts& server, ITypeInfo* face) {
    TYPEATTR* attr = nullptr;
    if (!CheckHr(face->GetTypeAttr(&attr), S_OK, Name(server) + " interface attributes")) {
        return;
    }
    // On this face cFuncs leaves out inherited methods, so it must equal the length of the facts'
    // list.
    CheckNumber(attr->cFuncs, static_cast<long long>(server.methods.size()),
                Name(server) + " method count");
    CheckNumber(attr->cVars, 0, Name(server) + " has no properties or constants");
    CheckNumber(attr->cImplTypes, 1, Name(server) + " one base interface");
    face->ReleaseTypeAttr(attr);

    for (size_t i = 0; i < server.methods.size(); ++i) {
        const MethodFacts& method = server.methods[i];
        const std::string what = Name(server) + "." + Narrow(method.name);
        FUNCDESC* desc = nullptr;
        if (!CheckHr(face->GetFuncDesc(static_cast<UINT>(i), &desc), S_OK, what + " FUNCDESC")) {
            continue;
        }
        CheckNumber(desc->memid, method.id, what + " DISPID");
        CheckNumber(desc->invkind, INVOKE_FUNC, what + " is a method");
        CheckNumber(desc->funckind, FUNC_PUREVIRTUAL, what + " function kind");
        CheckNumber(desc->callconv, CC_STDCALL, what + " calling convention");
        // oVft is a byte offset. IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so the first
        // method sits in slot 7: offset 56 with 8-byte pointers, 28 with 4-byte ones. The next one
        // follows at 64 or 32.
        CheckNumber(desc->oVft, static_cast<long long>((7 + i) * sizeof(void*)), what + " slot");
        CheckNumber(desc->wFuncFlags, 0, what + " member flags");
        // The virtual-table face shows the real signature: HRESULT is returned and the [out,
        // retval] value is the last parameter. That is why the parameter count below includes it.
        CheckNumber(desc->elemdescFunc.tdesc.vt, VT_HRESULT, what + " returns HRESULT");
        CheckNumber(desc->cParams, static_cast<long long>(method.params.size()),
                    what + " parameter count");
        // Stops at the shorter of the two lists. A different count has been reported above and
        // must not lead to a read past the end of either.
        for (SHORT p = 0; p < desc->cParams && p < static_cast<SHORT>(method.params.size()); ++p) {
            const ParamFacts& param = method.params[p];
            const ELEMDESC& element = desc->lprgelemdescParam[p];
            const std::string where = what + " parameter " + std::to_string(p);
            Check(TypeIs(element.tdesc, param.type, param.byRef), where + " type");
            CheckNumber(element.paramdesc.wParamFlags, param.flags, where + " flags");
        }

        // GetNames puts the method's own name first and the parameter names after it, so eight
        // entries are enough for a method with up to seven named parameters. The caller frees each
        // string.
        BSTR names[8] = {};
        UINT count = 0;
        face->GetNames(method.id, names, ARRAYSIZE(names), &count);
        std::wstring listed;
        for (UINT n = 0; n < count; ++n) {
            listed += std::wstring(names[n] ? names[n] : L"") + L" ";
            SysFreeString(names[n]);
        }
        // Built in the same form as the listed names, each followed by a space, and then compared
        // as a prefix. For a method M with parameter a, "M a " accepts both "M a " and "M a result
        // ", while the closing space keeps "M ab " out. A parameter without a name in the facts is
        // left out here.
        std::wstring expected = std::wstring(method.name) + L" ";
        for (const ParamFacts& param : method.params) {
            if (param.name != nullptr) {
                expected += std::wstring(param.name) + L" ";
            }
        }
        // The [out, retval] parameter may or may not carry a name.
        Check(listed.rfind(expected, 0) == 0, what + " names: \"" + Narrow(listed) + "\"");

        std::wstring doc;
        DWORD context = 1;
        Documentation(face, method.id, &doc, &context);
        Check(doc.empty() && context == 0, what + " has no help string or context");
        face->ReleaseFuncDesc(desc);
    }
}

// A dual interface has two descriptions under one GUID. The library hands out the dispatch face,
// so its kind, flags and name are checked first, and the virtual-table face is then reached from
// it.
void CheckInterface(const ServerFacts& server, ITypeInfo* dispatchFace) {
    TYPEATTR* attr = nullptr;
    if (!CheckHr(dispatchFace->GetTypeAttr(&attr), S_OK, Name(server) + " type 0 attributes")) {
        return;
    }
    Check(IsEqualGUID(attr->guid, server.iid), Name(server) + " type 0 is the interface");
    CheckNumber(attr->typekind, TKIND_DISPATCH, Name(server) + " interface is dispatchable");
    // Wine reports the dispatch face of a dual interface without the oleautomation flag.
    Check(attr->wTypeFlags == kInterfaceFlags ||
              attr->wTypeFlags == (kInterfaceFlags & ~TYPEFLAG_FOLEAUTOMATION),
          Name(server) + " dispatch face flags " + std::to_string(attr->wTypeFlags));
    // Major and minor are packed into one number: version 1.0 gives 1 * 100 + 0 = 100.
    CheckNumber(attr->wMajorVerNum * 100 + attr->wMinorVerNum, 100,
                Name(server) + " interface version");
    dispatchFace->ReleaseTypeAttr(attr);
    CheckText(Documentation(dispatchFace, MEMBERID_NIL), server.interfaceName,
              Name(server) + " interface name");

    // The virtual-table face: flags as stored, the methods in their slots, IDispatch as base.
    HREFTYPE ref = 0;
    Ptr<ITypeInfo> face;
    // Index -1 is the special value by which the dispatch face of a dual interface refers to its
    // virtual-table face. Without that face neither the slots nor the base can be checked, so the
    // function ends here on failure.
    if (!CheckHr(dispatchFace->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK,
                 Name(server) + " dual interface face") ||
        !CheckHr(dispatchFace->GetRefTypeInfo(ref, face.Out()), S_OK,
                 Name(server) + " dual interface type info")) {
        return;
    }
    if (SUCCEEDED(face->GetTypeAttr(&attr))) {
        CheckNumber(attr->typekind, TKIND_INTERFACE, Name(server) + " vtable face kind");
        // The stored flags have to be complete here; the allowance for a missing oleautomation
        // flag holds for the dispatch face alone.
        CheckNumber(attr->wTypeFlags, kInterfaceFlags, Name(server) + " interface flags");
        face->ReleaseTypeAttr(attr);
    }
    CheckMethods(server, face.get());

    Ptr<ITypeInfo> base;
    // On the virtual-table face, implemented type 0 is the interface it inherits from. A reference
    // has meaning only for the type info that gave it out, so both calls go to the same object.
    if (SUCCEEDED(face->GetRefTypeOfImplType(0, &ref)) &&
        SUCCEEDED(face->GetRefTypeInfo(ref, base.Out()))) {
        CheckText(Documentation(base.get(), MEMBERID_NIL), L"IDispatch",
                  Name(server) + " base interface");
        Ptr<ITypeLib> container;
        UINT index = 0;
        TLIBATTR* lib = nullptr;
        if (SUCCEEDED(base->GetContainingTypeLib(container.Out(), &index)) &&
            SUCCEEDED(container->GetLibAttr(&lib))) {
            Check(
                IsEqualGUID(lib->guid, kStdOle) && lib->wMajorVerNum == 2 && lib->wMinorVerNum == 0,
                Name(server) + " IDispatch comes from stdole2 2.0");
            container->ReleaseTLibAttr(lib);
        } else {
            Check(false, Name(server) + " library of IDispatch");
        }
    } else {
        Check(false, Name(server) + " base interface reference");
    }
}

void CheckCoclass(const ServerFacts& server, ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (!CheckHr(info->GetTypeAttr(&attr), S_OK, Name(server) + " type 1 attributes")) {
        return;
    }
    Check(IsEqualGUID(attr->guid, server.clsid), Name(server) + " type 1 is the class");
    CheckNumber(attr->typekind, TKIND_COCLASS, Name(server) + " class kind");
    // Creatable only: not aggregatable, not hidden, no other flag.
    CheckNumber(attr->wTypeFlags, TYPEFLAG_FCANCREATE, Name(server) + " class flags");
    CheckNumber(attr->wMajorVerNum * 100 + attr->wMinorVerNum, 100,
                Name(server) + " class version");
    // Source interfaces are counted as well, so a count of 1 rules out an event interface.
    CheckNumber(attr->cImplTypes, 1, Name(server) + " class has one interface, no source");
    info->ReleaseTypeAttr(attr);
    CheckText(Documentation(info, MEMBERID_NIL), server.className, Name(server) + " class name");
    // Starts at a value that cannot equal the expected flag, so a call that leaves it untouched
    // fails the check.
    INT flags = -1;
    info->GetImplTypeFlags(0, &flags);
    CheckNumber(flags, IMPLTYPEFLAG_FDEFAULT, Name(server) + " default interface flags");
    HREFTYPE ref = 0;
    Ptr<ITypeInfo> face;
    TYPEATTR* faceAttr = nullptr;
    // Each call needs the result of the one before it; the chain stops at the first failure, and
    // the else branch reports it once.
    if (SUCCEEDED(info->GetRefTypeOfImplType(0, &ref)) &&
        SUCCEEDED(info->GetRefTypeInfo(ref, face.Out())) &&
        SUCCEEDED(face->GetTypeAttr(&faceAttr))) {
        Check(IsEqualGUID(faceAttr->guid, server.iid), Name(server) + " default interface");
        face->ReleaseTypeAttr(faceAttr);
    } else {
        Check(false, Name(server) + " default interface reference");
    }
}

// The text in `how` tells the registry run from the DLL run in the messages, since both make the
// same checks.
void CheckLibrary(const ServerFacts& server, ITypeLib* library, const std::string& how) {
    TLIBATTR* attr = nullptr;
    if (!CheckHr(library->GetLibAttr(&attr), S_OK, how + " library attributes")) {
        return;
    }
    Check(IsEqualGUID(attr->guid, server.libid), how + " LIBID");
    CheckNumber(attr->lcid, 0, how + " locale");
    CheckNumber(attr->syskind, kSysKind, how + " platform");
    CheckNumber(attr->wMajorVerNum, server.libMajor, how + " major version");
    CheckNumber(attr->wMinorVerNum, server.libMinor, how + " minor version");
    library->ReleaseTLibAttr(attr);

    BSTR name = nullptr, doc = nullptr, file = nullptr;
    // Starts at 1 so that the check for 0 passes only if the call has written the value.
    DWORD context = 1;
    // Index -1 asks about the library itself instead of one of its types.
    library->GetDocumentation(-1, &name, &doc, &context, &file);
    CheckText(name ? name : L"", server.libName, how + " library name");
    Check(doc == nullptr && file == nullptr && context == 0,
          how + " has no help string or help file");
    SysFreeString(name);
    SysFreeString(doc);
    SysFreeString(file);

    // The order of the types is part of what is tested: 0 must be the interface and 1 the class.
    CheckNumber(library->GetTypeInfoCount(), 2, how + " type count");
    Ptr<ITypeInfo> first, second;
    if (CheckHr(library->GetTypeInfo(0, first.Out()), S_OK, how + " type 0")) {
        CheckInterface(server, first.get());
    }
    if (CheckHr(library->GetTypeInfo(1, second.Out()), S_OK, how + " type 1")) {
        CheckCoclass(server, second.get());
    }
}

// Header of the MSFT file inside the DLL: the locale field and TYPELIB resource 1.
void CheckResource(const ServerFacts& server) {
    // Mapping the DLL as data gives access to its resources without running its code or loading
    // what it imports.
    HMODULE module = LoadLibraryExW(DllPath(server).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!Check(module != nullptr, Name(server) + " DLL loads as data")) {
        return;
    }
    HRSRC found = FindResourceExW(module, L"TYPELIB", MAKEINTRESOURCEW(1),
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    // The pointer leads into the mapped module, so every read from it must come before
    // FreeLibrary.
    const unsigned char* bytes =
        found ? static_cast<const unsigned char*>(LockResource(LoadResource(module, found)))
              : nullptr;
    if (Check(bytes != nullptr && SizeofResource(module, found) > 20,
              Name(server) + " TYPELIB 1, neutral language")) {
        // The signature fills the first four bytes and the locale the four at offset 12, well
        // inside the size just checked. This field is separate from the locale GetLibAttr reports,
        // which CheckLibrary expects to be 0.
        DWORD lcid = 0;
        std::memcpy(&lcid, bytes + 12, sizeof(lcid));
        Check(std::memcmp(bytes, "MSFT", 4) == 0, Name(server) + " MSFT type library");
        CheckNumber(lcid, 0x0409, Name(server) + " header locale");
    }
    FreeLibrary(module);

    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(DllPath(server).c_str(), &ignored);
    // Used as a plain byte buffer. VerQueryValueW returns pointers into it, so it has to outlive
    // `fixed`, `translation` and `text`.
    std::string block(size, '\0');
    if (!Check(size > 0 && GetFileVersionInfoW(DllPath(server).c_str(), 0, size, block.data()),
               Name(server) + " version resource")) {
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (Check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                  fixed != nullptr,
              Name(server) + " fixed version")) {
        auto high = [](const WORD* v) { return static_cast<DWORD>(MAKELONG(v[1], v[0])); };
        auto low = [](const WORD* v) { return static_cast<DWORD>(MAKELONG(v[3], v[2])); };
        const WORD* v = server.fileVersion;
        Check(fixed->dwFileVersionMS == high(v) && fixed->dwFileVersionLS == low(v),
              Name(server) + " file version");
        // The product version is the project's, the same in both DLLs.
        const WORD p[4] = {PLENQ_PRODUCT_VERSION_WORDS};
        Check(fixed->dwProductVersionMS == high(p) && fixed->dwProductVersionLS == low(p),
              Name(server) + " product version");
    }
    WORD* translation = nullptr;
    // The value is a pair of words, language and code page, so at least 4 bytes must be there
    // before both are read. 1200 is 0x04B0, which together with 0x0407 makes the block name
    // 040704B0 used in the queries below.
    Check(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                         reinterpret_cast<void**>(&translation), &length) &&
              length >= 4 && translation[0] == 0x0407 && translation[1] == 1200,
          Name(server) + " language 0x0407, Unicode");
    wchar_t* text = nullptr;
    // The entry has to exist, so the query must succeed, but its value must be empty. Emptiness
    // may show as length 0, a null pointer or a lone terminator.
    Check(VerQueryValueW(block.data(), L"\\StringFileInfo\\040704B0\\OLESelfRegister",
                         reinterpret_cast<void**>(&text), &length) &&
              (length == 0 || text == nullptr || text[0] == L'\0'),
          Name(server) + " empty OLESelfRegister entry");
    Check(VerQueryValueW(block.data(), L"\\StringFileInfo\\040704B0\\ProductVersion",
                         reinterpret_cast<void**>(&text), &length) &&
              text != nullptr && std::wstring(text) == PLENQ_PRODUCT_VERSION_TEXT,
          Name(server) + " product version text");
    Check(VerQueryValueW(block.data(), L"\\StringFileInfo\\040704B0\\InternalName",
                         reinterpret_cast<void**>(&text), &length) &&
              text != nullptr && std::wstring(text) == server.libName,
          Name(server) + " internal name");
}

}  // namespace

// The registry half finds a library only if the servers have been registered before the test runs.
void RunTypeLibraryTests() {
    for (const ServerFacts* server : {&FunctServer(), &FileWriterServer()}) {
        Ptr<ITypeLib> registered;
        if (CheckHr(LoadRegTypeLib(server->libid, server->libMajor, server->libMinor, 0,
                                   registered.Out()),
                    S_OK, Name(*server) + " registered type library")) {
            CheckLibrary(*server, registered.get(), Name(*server) + " (registry)");
        }
        Ptr<ITypeLib> embedded;
        // REGKIND_NONE opens the library without registering it, so this load cannot alter what
        // the registry load finds.
        if (CheckHr(LoadTypeLibEx(DllPath(*server).c_str(), REGKIND_NONE, embedded.Out()), S_OK,
                    Name(*server) + " type library from the DLL")) {
            CheckLibrary(*server, embedded.get(), Name(*server) + " (DLL)");
        }
        CheckResource(*server);
    }
}

}  // namespace wintest
