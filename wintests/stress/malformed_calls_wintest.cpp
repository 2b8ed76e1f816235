// Malformed calls into both servers, the way a careless or hostile host makes them: null
// pointers at every entry point, wrong VARIANT types, chains of references, huge strings and
// strings holding NULs or lone surrogates, SAFEARRAYs of every shape a descriptor can have.
// Each row must get its proper HRESULT (or result), and each is followed by a normal call of
// the same method, early and late bound, that must still give the right result.
// Needs both DLLs of this bitness registered (scripts/wine-tests.sh does that first).
#include <windows.h>

#include <objbase.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "stress.h"

namespace {

using stress::Bstr;
using stress::Method;
using stress::Ptr;
using stress::StringArg;
using stress::Variant;
using stress::VariantRefArg;
using wintest::Check;
using wintest::CheckHr;
using wintest::CheckText;

// The low 16 bits of these HRESULTs hold the number of a Basic runtime error: 0x800A0007 is error
// 7, 0x800A0005 is the error 5 that the string rows accept, and 0x800A000D is error 13. An
// early-bound call returns them directly. Through Invoke they arrive as the scode of the
// EXCEPINFO, with DISP_E_EXCEPTION as the return value.
constexpr HRESULT kErrorOutOfMemory = static_cast<HRESULT>(0x800A0007);
constexpr HRESULT kErrorOverflow = static_cast<HRESULT>(0x800A0006);
constexpr HRESULT kErrorInvalidCall = static_cast<HRESULT>(0x800A0005);
constexpr HRESULT kErrorTypeMismatch = static_cast<HRESULT>(0x800A000D);
constexpr HRESULT kErrorInvalidNull = static_cast<HRESULT>(0x800A005E);
// Either answer Automation gives for a value of a type it cannot convert.
constexpr HRESULT kWrongType = static_cast<HRESULT>(0x8002FFFF);
// A DISPID has a meaning only together with its object. kRtfToHtml and kBinaryToFile are both
// 0x60030000, so a call that pairs a number with the wrong server does not fail as an unknown
// member but reaches a different method.
constexpr DISPID kRtfToHtml = 0x60030000;
constexpr DISPID kRtfToTxt = 0x60030001;
constexpr DISPID kCode128 = 0x60030002;
constexpr DISPID kSchreibeIni = 0x60030003;
constexpr DISPID kLeseIni = 0x60030004;
constexpr DISPID kBinaryToFile = 0x60030000;

// The objects the rows call.
struct Servers {
    // Both pointers are borrowed from the smart pointers in main, which hold the references while
    // the rows run. A row must not release them.
    _funct* funct;
    _FileSysObj* writer;
};

// One malformed call: `run` makes it and checks its answer; then the normal call of `method`.
struct Row {
    // Labels the row in two places: the normal call made after it, and the "in row" line printed
    // when something failed.
    std::string what;
    Method method;
    // Runs long after the Add function that built it has returned, so a lambda stored here must
    // capture by value or point at static data. The objects come in as a parameter rather than by
    // capture, which keeps interface pointers out of the row list.
    std::function<void(const Servers&)> run;
};

// ---- argument shapes ----

VARIANTARG Value(VARTYPE type) {
    // VARIANTARG is a plain struct without a destructor. Whatever a shape points at is borrowed
    // and is not freed when the shape or one of its copies goes away.
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = type;
    return arg;
}

VARIANTARG ByRef(VARTYPE type, void* pointer) {
    // VT_BYREF is a flag added to the type of the thing pointed at: VT_BSTR (8) becomes 0x4008.
    // The OR yields an int, hence the cast back to VARTYPE. A null pointer is accepted on purpose,
    // since the null reference shapes are made here.
    VARIANTARG arg = Value(static_cast<VARTYPE>(type | VT_BYREF));
    arg.byref = pointer;
    return arg;
}

// Storage the shapes point into; lives for the whole program.
struct Storage {
    // The one string behind several shapes. textRef and target.bstrVal are copies of this pointer,
    // not strings of their own, so neither may be freed or reallocated through them.
    Bstr text{L"42"};
    BSTR textRef = nullptr;
    LONG number = 42;
    VARIANT target;
    VARIANT chain[20];
    VARIANT cycle;
    VARIANT toNullString;
    SAFEARRAY* bytes = nullptr;
    SAFEARRAY* longs = nullptr;
    Storage() {
        textRef = text.get();
        VariantInit(&target);
        target.vt = VT_BSTR;
        target.bstrVal = text.get();
        // chain[i] leads to target through i + 1 references.
        for (int i = 0; i < 20; ++i) {
            VariantInit(&chain[i]);
            chain[i].vt = VT_VARIANT | VT_BYREF;
            // Builds the chain from its end: chain[0] points at target, chain[1] at chain[0], and
            // so on. These are addresses inside the object itself, so a copied Storage would still
            // point into the original.
            chain[i].pvarVal = i == 0 ? &target : &chain[i - 1];
        }
        VariantInit(&cycle);
        cycle.vt = VT_VARIANT | VT_BYREF;
        // A reader that follows references until it finds a plain value would loop here without
        // end, so only a limit on the depth can stop it.
        cycle.pvarVal = &cycle;
        VariantInit(&toNullString);
        toNullString.vt = VT_BSTR | VT_BYREF;
        // The null is one level down. The argument made from this variant is a valid reference,
        // and the null BSTR pointer shows only after it has been followed, so checking the
        // outermost pointer is not enough.
        toNullString.pbstrVal = nullptr;
        bytes = SafeArrayCreateVector(VT_UI1, 0, 2);
        longs = SafeArrayCreateVector(VT_I4, 0, 2);
    }
};

Storage& Store() {
    // Built on the first call and at the same address from then on. Shapes() runs several times
    // while the rows are being built, and the copies of its result kept in the rows still point
    // here when they run.
    static Storage storage;
    return storage;
}

// An argument shape and what Invoke answers when a String parameter, LeseINI's strDefault or
// BINARY_TO_FILE's binData gets it.
struct Shape {
    const char* what;
    // A shallow value: copying a Shape into a lambda copies the pointers, not the data. All rows
    // given the same shape therefore see the same storage, and a call that changed it would affect
    // later rows.
    VARIANTARG arg;
    HRESULT asString;
    HRESULT asDefault;
    HRESULT defaultScode;  // EXCEPINFO scode when asDefault is DISP_E_EXCEPTION
    // Success here says only that the call itself goes through. The Boolean it returns may still
    // be False, as no bytes can be had from some of the accepted shapes.
    HRESULT asData;
};

std::vector<Shape> Shapes() {
    Storage& s = Store();
    VARIANTARG record = Value(VT_RECORD);
    VARIANTARG error = Value(VT_ERROR);
    // An ordinary failure code, not DISP_E_PARAMNOTFOUND, because Automation uses that one to mark
    // an omitted optional argument and the row would then test something else.
    error.scode = E_FAIL;
    VARIANTARG nothing = Value(VT_DISPATCH);
    VARIANTARG array = Value(VT_ARRAY | VT_UI1);
    array.parray = s.bytes;
    VARIANTARG unset = Value(VT_ARRAY | VT_UI1);
    VARIANTARG number = Value(VT_I4);
    number.lVal = 42;
    VARIANTARG real = Value(VT_R8);
    real.dblVal = 2.5;
    VARIANTARG truth = Value(VT_BOOL);
    truth.boolVal = VARIANT_TRUE;
    // 0x7FFF fills the whole type mask (0xFFF) and also sets the VT_VECTOR, VT_ARRAY and VT_BYREF
    // flags. Code that looks at a flag before checking the type could take the value for an array
    // or a reference.
    VARIANTARG badType = Value(0x7FFF);
    const HRESULT ex = DISP_E_EXCEPTION;
    const HRESULT bad = DISP_E_TYPEMISMATCH;
    const HRESULT null = kErrorInvalidNull;
    const HRESULT wrong = kErrorTypeMismatch;
    // The columns after the argument are asString, asDefault, defaultScode and asData. The chain
    // labels count the argument itself as one reference: VariantRefArg(&chain[0]) is 2 references
    // from the string, chain[14] gives 1 + 15 = 16, the deepest one accepted, and chain[15] gives
    // 17, the first refused. The two rows together pin the limit from both sides.
    return {
        {"Empty", Value(VT_EMPTY), S_OK, S_OK, 0, S_OK},
        {"Null", Value(VT_NULL), bad, ex, null, S_OK},
        {"a Long", number, S_OK, S_OK, 0, S_OK},
        {"a Double", real, S_OK, S_OK, 0, S_OK},
        {"a Boolean", truth, S_OK, S_OK, 0, S_OK},
        {"an error value", error, bad, ex, wrong, S_OK},
        {"Nothing", nothing, kWrongType, ex, wrong, S_OK},
        // As in Basic, a byte array converts to the string its bytes make.
        {"a byte array", array, S_OK, ex, wrong, S_OK},
        {"an array never dimensioned", unset, E_INVALIDARG, ex, wrong, S_OK},
        {"a record without record information", record, bad, bad, 0, bad},
        {"an unknown VARTYPE", badType, bad, bad, 0, bad},
        {"a String reference", ByRef(VT_BSTR, &s.textRef), S_OK, S_OK, 0, S_OK},
        {"a Long reference", ByRef(VT_I4, &s.number), S_OK, S_OK, 0, S_OK},
        {"a null String reference", ByRef(VT_BSTR, nullptr), bad, bad, 0, bad},
        {"a null Long reference", ByRef(VT_I4, nullptr), bad, bad, 0, bad},
        {"a null Variant reference", ByRef(VT_VARIANT, nullptr), bad, bad, 0, bad},
        {"a null array reference", ByRef(VT_ARRAY | VT_UI1, nullptr), bad, bad, 0, bad},
        {"a null Date reference", ByRef(VT_DATE, nullptr), bad, bad, 0, bad},
        {"a chain of 2 references", VariantRefArg(&s.chain[0]), S_OK, S_OK, 0, S_OK},
        {"a chain of 16 references", VariantRefArg(&s.chain[14]), S_OK, S_OK, 0, S_OK},
        {"a chain of 17 references", VariantRefArg(&s.chain[15]), bad, bad, 0, bad},
        {"a reference to itself", VariantRefArg(&s.cycle), bad, bad, 0, bad},
        {"a reference to a null String reference", VariantRefArg(&s.toNullString), bad, bad, 0,
         bad},
    };
}

// ---- helpers of the rows ----

void FreeExcepInfo(EXCEPINFO& info) {
    // The caller of Invoke owns these three strings. SysFreeString ignores null, so this also
    // works on a structure that was not filled in, and resetting it afterwards makes a second call
    // harmless.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
}

// A late-bound call that must give `expected` (and, for DISP_E_EXCEPTION, `scode`).
void ExpectInvoke(IDispatch* object, DISPID member, std::vector<VARIANTARG> args, HRESULT expected,
                  HRESULT scode, const std::string& what) {
    Variant result;
    EXCEPINFO info = {};
    UINT argErr = UINT_MAX;
    HRESULT hr = stress::InvokeMethod(object, member, args, &result, &info, &argErr);
    // Folds the two permitted answers into the marker, so that one comparison covers both: with
    // kWrongType expected, DISP_E_BADVARTYPE becomes 0x8002FFFF and matches. Other codes stay as
    // they are and fail the check below.
    if (expected == kWrongType && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADVARTYPE)) {
        hr = kWrongType;
    }
    CheckHr(hr, expected, what);
    // The scode means something only when an exception was both expected and reported. If just one
    // of the two holds, the check above has already failed, and a second message would add
    // nothing.
    if (hr == DISP_E_EXCEPTION && expected == DISP_E_EXCEPTION) {
        CheckHr(info.scode, scode, what + ": EXCEPINFO code");
    }
    // Still true after the folding above, because 0x8002FFFF has the failure bit set. A refused
    // call must leave the result variant empty, or a host that ignores the HRESULT would go on
    // with a stale value.
    if (FAILED(hr)) {
        wintest::CheckNumber(result.vt, VT_EMPTY, what + ": no result");
    }
    FreeExcepInfo(info);
}

BSTR MakeBstr(const std::wstring& text) {
    // The length is passed explicitly, so NULs inside the text are kept. The caller owns the BSTR
    // and frees it with SysFreeString. It is null when memory runs out, which the row with the
    // huge strings checks for.
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::wstring Repeat(const std::wstring& piece, size_t count) {
    std::wstring text;
    // Reserving the full size avoids growth by reallocation, which for a while needs the old and
    // the new buffer together. The huge strings built here would make that costly in a 32-bit
    // process.
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// ---- the rows ----

void AddExportRows(std::vector<Row>& rows) {
    struct Library {
        const wchar_t* dll;
        CLSID clsid;
        Method method;
    };
    const Library libraries[] = {
        {L"\\main_library\\plenq_zorvik.dll", __uuidof(funct), Method::kRtfToHtml},
        {L"\\file_writer_library\\zorvikRes.dll", __uuidof(FileSysObj), Method::kBinaryToFile},
    };
    using GetClassObject = HRESULT(WINAPI*)(const CLSID*, const IID*, void**);
    for (const Library& library : libraries) {
        const std::string name = wintest::Narrow(library.dll);
        // `library` and `name` are captured by value because the array and the loop variable are
        // gone when the row runs. The dll pointer inside the copy stays valid, since it refers to
        // a string literal.
        rows.push_back(
            {"exports of " + name + " with null pointers", library.method,
             [library, name](const Servers&) {
                 // Loading the DLL and calling its exports directly keeps COM out of the way.
                 // CoGetClassObject could reject a null pointer itself, and the answer would then
                 // say nothing about the server.
                 HMODULE module = LoadLibraryW((stress::BuildDir() + library.dll).c_str());
                 if (!Check(module != nullptr, name + " loads")) {
                     return;
                 }
                 // Called the way a C host can: the GUIDs by (null) pointer.
                 auto get = reinterpret_cast<GetClassObject>(
                     reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
                 // Points at itself just to be non-null. Without such a starting value, the check
                 // that a failed call clears *ppv would pass even if the server did not touch it.
                 void* object = &object;
                 CheckHr(get(&library.clsid, &IID_IClassFactory, nullptr), E_POINTER,
                         name + ": null ppv");
                 CheckHr(get(nullptr, &IID_IClassFactory, &object), E_INVALIDARG,
                         name + ": null CLSID");
                 Check(object == nullptr, name + ": null CLSID clears *ppv");
                 CheckHr(get(&library.clsid, nullptr, &object), E_INVALIDARG, name + ": null IID");
                 // IID_IUnknown stands in for a class the server does not have: a well-formed
                 // GUID, so the refusal must come from the lookup of the class and not from a null
                 // check.
                 CheckHr(get(&IID_IUnknown, &IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE,
                         name + ": other CLSID");
                 CheckHr(get(&library.clsid, &IID_IDispatch, &object), E_NOINTERFACE,
                         name + ": class object asked for IDispatch");
                 if (CheckHr(get(&library.clsid, &IID_IClassFactory, &object), S_OK,
                             name + ": well-formed call")) {
                     // The successful call handed over a reference. Keeping it would leave the
                     // class object counted as in use.
                     static_cast<IClassFactory*>(object)->Release();
                 }
                 // A null command line is the machine scope: registering again where the
                 // harness registered changes nothing.
                 auto install = reinterpret_cast<HRESULT(WINAPI*)(BOOL, const wchar_t*)>(
                     reinterpret_cast<void*>(GetProcAddress(module, "DllInstall")));
                 if (Check(install != nullptr, name + " exports DllInstall")) {
                     CheckHr(install(TRUE, nullptr), S_OK,
                             name + ": DllInstall, null command line");
                     // FALSE asks for unregistration, so the refusal matters beyond this row: the
                     // factory row that runs later finds its class through the registry and would
                     // fail if the entries had been removed.
                     CheckHr(install(FALSE, L"users"), E_INVALIDARG,
                             name + ": DllInstall, unknown scope");
                 }
                 // Gives back only the reference LoadLibraryW took. Freeing once too often could
                 // unload code that the objects held by main still need.
                 FreeLibrary(module);
             }});
    }
}

void AddFactoryRows(std::vector<Row>& rows) {
    rows.push_back(
        {"IClassFactory with null pointers", Method::kRtfToHtml, [](const Servers&) {
             Ptr<IClassFactory> factory;
             if (!CheckHr(CoGetClassObject(__uuidof(funct), CLSCTX_INPROC_SERVER, nullptr,
                                           IID_IClassFactory, factory.OutVoid()),
                          S_OK, "CoGetClassObject")) {
                 return;
             }
             // REFIID is a pointer in the vtable: a C host can pass a null one.
             using QueryFn = HRESULT(STDMETHODCALLTYPE*)(IClassFactory*, const IID*, void**);
             using CreateFn =
                 HRESULT(STDMETHODCALLTYPE*)(IClassFactory*, IUnknown*, const IID*, void**);
             // In C++ a REFIID is a reference and cannot properly be null, so the methods are
             // taken from the vtable and called through types that use pointers. The slots follow
             // declaration order: QueryInterface 0, AddRef 1, Release 2, CreateInstance 3,
             // LockServer 4. The calling convention in those types must match too, or a 32-bit
             // call would leave the stack unbalanced.
             void** table = *reinterpret_cast<void***>(factory.get());
             auto query = reinterpret_cast<QueryFn>(table[0]);
             auto create = reinterpret_cast<CreateFn>(table[3]);
             void* object = &object;
             CheckHr(query(factory.get(), &IID_IUnknown, nullptr), E_POINTER,
                     "factory QueryInterface, null ppv");
             CheckHr(query(factory.get(), nullptr, &object), E_INVALIDARG,
                     "factory QueryInterface, null IID");
             Check(object == nullptr, "factory QueryInterface clears *ppv");
             CheckHr(create(factory.get(), nullptr, &IID_IDispatch, nullptr), E_POINTER,
                     "CreateInstance, null ppv");
             // The null-IID query above has cleared the variable. It must be non-null again, or
             // the check after CreateInstance would pass without proving anything.
             object = &object;
             CheckHr(create(factory.get(), nullptr, nullptr, &object), E_INVALIDARG,
                     "CreateInstance, null IID");
             Check(object == nullptr, "CreateInstance clears *ppv");
             CheckHr(create(factory.get(), nullptr, &IID_IClassFactory, &object), E_NOINTERFACE,
                     "CreateInstance of an interface not offered");
             // An unlock without a lock before it must be accepted, and the normal call that
             // follows the row shows that the server still answers afterwards.
             CheckHr(factory->LockServer(FALSE), S_OK, "LockServer(FALSE) unbalanced");
         }});
}

void AddObjectRows(std::vector<Row>& rows) {
    rows.push_back(
        {"IUnknown and ISupportErrorInfo with null pointers", Method::kCode128,
         [](const Servers& s) {
             using QueryFn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, const IID*, void**);
             // The casts give both objects a common type, so the same checks run on each server
             // through its own vtable.
             for (IUnknown* object :
                  {static_cast<IUnknown*>(s.funct), static_cast<IUnknown*>(s.writer)}) {
                 auto query = reinterpret_cast<QueryFn>((*reinterpret_cast<void***>(object))[0]);
                 void* out = &out;
                 CheckHr(query(object, &IID_IDispatch, nullptr), E_POINTER,
                         "QueryInterface, null ppv");
                 CheckHr(query(object, nullptr, &out), E_INVALIDARG, "QueryInterface, null IID");
                 Check(out == nullptr, "QueryInterface clears *ppv");
                 Ptr<ISupportErrorInfo> info;
                 if (!CheckHr(object->QueryInterface(IID_ISupportErrorInfo, info.OutVoid()), S_OK,
                              "ISupportErrorInfo")) {
                     // Goes on with the other object instead of leaving the row, so a server
                     // without this interface does not hide the results of the second one.
                     continue;
                 }
                 using SupportsFn = HRESULT(STDMETHODCALLTYPE*)(ISupportErrorInfo*, const IID*);
                 // Slot 3 is the first method after the three of IUnknown.
                 auto supports =
                     reinterpret_cast<SupportsFn>((*reinterpret_cast<void***>(info.get()))[3]);
                 CheckHr(supports(info.get(), nullptr), E_INVALIDARG,
                         "InterfaceSupportsErrorInfo, null IID");
                 // S_FALSE is a success code that means "no". The comparison has to be exact,
                 // because SUCCEEDED would take it for a yes.
                 CheckHr(info->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE,
                         "InterfaceSupportsErrorInfo(IUnknown)");
             }
         }});
}

void AddDispatchRows(std::vector<Row>& rows) {
    rows.push_back(
        {"IDispatch type information with null pointers", Method::kRtfToTxt, [](const Servers& s) {
             for (IDispatch* object :
                  {static_cast<IDispatch*>(s.funct), static_cast<IDispatch*>(s.writer)}) {
                 CheckHr(object->GetTypeInfoCount(nullptr), E_POINTER, "GetTypeInfoCount(null)");
                 CheckHr(object->GetTypeInfo(0, 0, nullptr), E_POINTER, "GetTypeInfo(0, null)");
                 // Non-null but not an interface: it serves only to show that the failing call
                 // resets it, and it must not be used as an object if that check fails.
                 ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&info);
                 CheckHr(object->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX, "GetTypeInfo(1)");
                 Check(info == nullptr, "GetTypeInfo(1) clears its result");
             }
         }});

    rows.push_back(
        {"GetIDsOfNames with null and empty arrays", Method::kCode128, [](const Servers& s) {
             LPOLESTR good[] = {const_cast<LPOLESTR>(L"code128")};
             LPOLESTR nullName[] = {nullptr};
             // The first name is the method and those after it are its parameters. With a valid
             // method in front, the null is reached only by code that looks at the parameter names
             // as well.
             LPOLESTR withNull[] = {const_cast<LPOLESTR>(L"LeseINI"), nullptr};
             DISPID ids[2] = {};
             using NamesFn = HRESULT(STDMETHODCALLTYPE*)(IDispatch*, const IID*, LPOLESTR*, UINT,
                                                         LCID, DISPID*);
             auto names = reinterpret_cast<NamesFn>(
                 (*reinterpret_cast<void***>(static_cast<IDispatch*>(s.funct)))[5]);
             // The table fixes the order of the checks as well as the codes: with both the names
             // and the DISPID array null, the answer is E_POINTER, so the missing output array
             // takes precedence over the missing names. IDispatch adds GetTypeInfoCount 3,
             // GetTypeInfo 4, GetIDsOfNames 5 and Invoke 6 to the slots of IUnknown.
             const struct {
                 const char* what;
                 const IID* riid;
                 LPOLESTR* names;
                 UINT count;
                 DISPID* ids;
                 HRESULT hr;
             } cases[] = {
                 {"null names, count 0", &IID_NULL, nullptr, 0, ids, E_INVALIDARG},
                 {"null names, count 1", &IID_NULL, nullptr, 1, ids, E_INVALIDARG},
                 {"null DISPID array", &IID_NULL, good, 1, nullptr, E_POINTER},
                 {"null DISPID array, count 0", &IID_NULL, nullptr, 0, nullptr, E_POINTER},
                 {"names present, count 0", &IID_NULL, good, 0, ids, E_INVALIDARG},
                 {"a null name", &IID_NULL, nullName, 1, ids, E_INVALIDARG},
                 {"a null parameter name", &IID_NULL, withNull, 2, ids, E_INVALIDARG},
                 {"null IID", nullptr, good, 1, ids, E_INVALIDARG},
                 {"IID not IID_NULL", &IID_IUnknown, good, 1, ids, DISP_E_UNKNOWNINTERFACE},
             };
             for (const auto& c : cases) {
                 CheckHr(names(s.funct, c.riid, c.names, c.count, 0, c.ids), c.hr,
                         std::string("GetIDsOfNames, ") + c.what);
             }
             CheckHr(names(s.funct, &IID_NULL, good, 1, 0, ids), S_OK,
                     "GetIDsOfNames, well-formed");
             wintest::CheckNumber(ids[0], kCode128, "DISPID of code128");
         }});

    rows.push_back(
        {"Invoke with malformed DISPPARAMS", Method::kRtfToHtml, [](const Servers& s) {
             Bstr doc(L"x");
             VARIANTARG arg = StringArg(doc.get());
             DISPID named = 0;
             DISPID putNamed = DISPID_PROPERTYPUT;
             using InvokeFn =
                 HRESULT(STDMETHODCALLTYPE*)(IDispatch*, DISPID, const IID*, LCID, WORD,
                                             DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*);
             auto invoke = reinterpret_cast<InvokeFn>(
                 (*reinterpret_cast<void***>(static_cast<IDispatch*>(s.funct)))[6]);
             // The fields are the argument array, the array of named DISPIDs, the argument count
             // and the count of names. noArgs thus claims one argument and supplies no array, and
             // tooManyNames claims one name for zero arguments.
             DISPPARAMS noArgs = {nullptr, nullptr, 1, 0};
             DISPPARAMS noNames = {&arg, nullptr, 1, 1};
             DISPPARAMS tooManyNames = {&arg, &named, 0, 1};
             // Well-formed for a property put, which must name its value DISPID_PROPERTYPUT.
             // DISP_E_MEMBERNOTFOUND therefore comes from the member being a method and not from a
             // fault in the arguments.
             DISPPARAMS badName = {&arg, &putNamed, 1, 1};
             // One argument is enough, as the second parameter of RTF_TO_HTML may be left out. The
             // rows about the IID and the DISPID use this block so that they have exactly one
             // thing wrong with them.
             DISPPARAMS good = {&arg, nullptr, 1, 0};
             const WORD method = DISPATCH_METHOD;
             const struct {
                 const char* what;
                 DISPID member;
                 const IID* riid;
                 WORD flags;
                 DISPPARAMS* params;
                 HRESULT hr;
             } cases[] = {
                 {"null DISPPARAMS", kRtfToHtml, &IID_NULL, method, nullptr, E_INVALIDARG},
                 {"null argument array, count 1", kRtfToHtml, &IID_NULL, method, &noArgs,
                  E_INVALIDARG},
                 {"null name array, count 1", kRtfToHtml, &IID_NULL, method, &noNames,
                  E_INVALIDARG},
                 {"more names than arguments", kRtfToHtml, &IID_NULL, method, &tooManyNames,
                  E_INVALIDARG},
                 {"null IID", kRtfToHtml, nullptr, method, &good, E_INVALIDARG},
                 {"IID not IID_NULL", kRtfToHtml, &IID_IUnknown, method, &good,
                  DISP_E_UNKNOWNINTERFACE},
                 {"unknown DISPID", 0x12345, &IID_NULL, method, &good, DISP_E_MEMBERNOTFOUND},
                 {"property put of a method", kRtfToHtml, &IID_NULL, DISPATCH_PROPERTYPUT, &badName,
                  DISP_E_MEMBERNOTFOUND},
             };
             for (const auto& c : cases) {
                 // A new result for each case, so nothing left by one call can be seen by the
                 // next.
                 Variant result;
                 CheckHr(invoke(s.funct, c.member, c.riid, 0, c.flags, c.params, &result, nullptr,
                                nullptr),
                         c.hr, std::string("Invoke, ") + c.what);
             }
             // No result, exception or argument-error pointer wanted: all optional.
             CheckHr(invoke(s.funct, kRtfToHtml, &IID_NULL, 0, method, &good, nullptr, nullptr,
                            nullptr),
                     S_OK, "Invoke without result pointers");
         }});
}

// Every shape in every String parameter and in LeseINI's Variant parameter, late bound.
void AddShapeRows(std::vector<Row>& rows) {
    struct Parameter {
        const char* method;
        Method normal;
        DISPID member;
        int count;     // parameters
        int position;  // the one that gets the shape
        // Selects the asDefault column instead of asString. A Variant parameter reaches the method
        // unconverted, so a bad value is the method's own error there, where for a String
        // parameter it is Invoke's.
        bool isDefault;
        bool fileWriter;
    };
    const Parameter parameters[] = {
        {"RTF_TO_HTML strRTF", Method::kRtfToHtml, kRtfToHtml, 2, 0, false, false},
        {"RTF_TO_HTML strOptions", Method::kRtfToHtml, kRtfToHtml, 2, 1, false, false},
        {"RTF_TO_TXT strRTF", Method::kRtfToTxt, kRtfToTxt, 1, 0, false, false},
        {"code128 chaine", Method::kCode128, kCode128, 1, 0, false, false},
        {"SchreibeINI strValue", Method::kSchreibeIni, kSchreibeIni, 4, 3, false, false},
        {"LeseINI strSetting", Method::kLeseIni, kLeseIni, 4, 2, false, false},
        {"LeseINI strDefault", Method::kLeseIni, kLeseIni, 4, 3, true, false},
    };
    for (const Parameter& p : parameters) {
        // Crosses the 7 parameters with the 23 shapes, which makes 161 rows. A shape added to
        // Shapes() therefore needs right answers for String, default and data parameters alike.
        for (const Shape& shape : Shapes()) {
            rows.push_back({std::string(p.method) + " given " + shape.what, p.normal,
                            [p, shape](const Servers& s) {
                                Bstr file(stress::TempDir() + L"\\shapes.ini"), text(L"S");
                                std::vector<VARIANTARG> args;
                                for (int i = 0; i < p.count; ++i) {
                                    // The methods with four parameters here are the two INI ones,
                                    // which take a file name first; the other arguments are simply
                                    // "S". A further four-parameter method without a file name
                                    // would need a different test.
                                    args.push_back(StringArg(i == 0 && p.count == 4 ? file.get()
                                                                                    : text.get()));
                                }
                                // Arguments are listed in declaration order. For LeseINI
                                // strSetting (position 2) the call becomes file, "S", shape, "S";
                                // for strDefault (position 3) it becomes file, "S", "S", shape.
                                args[p.position] = shape.arg;
                                const HRESULT hr = p.isDefault ? shape.asDefault : shape.asString;
                                ExpectInvoke(s.funct, p.member, args, hr, shape.defaultScode,
                                             std::string(p.method) + " given " + shape.what);
                            }});
        }
    }
    // BINARY_TO_FILE answers every shape of binData with a result, never an error.
    for (const Shape& shape : Shapes()) {
        rows.push_back({std::string("BINARY_TO_FILE binData given ") + shape.what,
                        Method::kBinaryToFile, [shape](const Servers& s) {
                            Bstr path(stress::TempDir() + L"\\shapes.bin");
                            Variant result;
                            const HRESULT hr =
                                stress::InvokeMethod(s.writer, kBinaryToFile,
                                                     {StringArg(path.get()), shape.arg}, &result);
                            const std::string what =
                                std::string("BINARY_TO_FILE binData given ") + shape.what;
                            // CheckHr also succeeds when an expected failure arrives, so SUCCEEDED
                            // is needed as well: a null reference is refused with
                            // DISP_E_TYPEMISMATCH and leaves no Boolean to look at.
                            if (CheckHr(hr, shape.asData, what) && SUCCEEDED(hr)) {
                                Check(result.vt == VT_BOOL, what + " gives a Boolean");
                            }
                        }});
    }
}

void AddEarlyBoundRows(std::vector<Row>& rows) {
    rows.push_back(
        {"early-bound null result pointers", Method::kRtfToHtml, [](const Servers& s) {
             Bstr doc(L"x"), none;
             BSTR chaine = doc.get();
             VARIANT empty;
             VariantInit(&empty);
             CheckHr(s.funct->RTF_TO_HTML(doc.get(), nullptr, nullptr), E_POINTER,
                     "RTF_TO_HTML, null result");
             CheckHr(s.funct->RTF_TO_TXT(doc.get(), nullptr), E_POINTER, "RTF_TO_TXT, null result");
             // code128 treats a null input pointer as an error, unlike BINARY_TO_FILE, where a
             // null path or data pointer gives S_OK and False as long as there is somewhere to put
             // the result.
             CheckHr(s.funct->code128(nullptr, none.Out()), E_POINTER, "code128, null chaine");
             CheckHr(s.funct->code128(&chaine, nullptr), E_POINTER, "code128, null result");
             CheckHr(s.funct->SchreibeINI(nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER,
                     "SchreibeINI, null result");
             CheckHr(s.funct->LeseINI(nullptr, nullptr, nullptr, empty, nullptr), E_POINTER,
                     "LeseINI, null result");
             CheckHr(s.writer->BINARY_TO_FILE(nullptr, nullptr, nullptr), E_POINTER,
                     "BINARY_TO_FILE, null result");
         }});

    // LeseINI's default by value, early bound: what the type library's Invoke would have
    // refused reaches the method itself.
    for (const Shape& shape : Shapes()) {
        rows.push_back(
            {std::string("early LeseINI default given ") + shape.what, Method::kLeseIni,
             [shape](const Servers& s) {
                 // The rows do not write this key, so LeseINI has to fall back on the default,
                 // which is the argument under test.
                 Bstr file(stress::TempDir() + L"\\early-shapes.ini"), section(L"S"),
                     key(L"missing");
                 Variant result;
                 HRESULT expected = S_OK;
                 // Derives the early-bound answer from the late-bound one. Through Invoke the
                 // method's own error is wrapped in DISP_E_EXCEPTION, so here its scode comes back
                 // directly: Null gives 0x800A005E. Where Invoke refused the argument before the
                 // call, as for the record, the method sees it and answers with a type mismatch,
                 // 0x800A000D.
                 if (shape.asDefault == DISP_E_EXCEPTION) {
                     expected = shape.defaultScode;
                 } else if (FAILED(shape.asDefault)) {
                     expected = kErrorTypeMismatch;
                 }
                 CheckHr(s.funct->LeseINI(file.get(), section.get(), key.get(), shape.arg, &result),
                         expected, std::string("early LeseINI default given ") + shape.what);
             }});
        rows.push_back({std::string("early BINARY_TO_FILE given ") + shape.what,
                        Method::kBinaryToFile, [shape](const Servers& s) {
                            Bstr path(stress::TempDir() + L"\\early-shapes.bin");
                            BSTR passed = path.get();
                            // The method takes a VARIANT pointer, while the captured shape is
                            // const inside the lambda, so a local copy is passed. It is shallow
                            // and is not cleared afterwards.
                            VARIANT data = shape.arg;
                            // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a method
                            // that returned S_OK without setting its result would fail the check
                            // below.
                            VARIANT_BOOL done = 1;
                            CheckHr(s.writer->BINARY_TO_FILE(&passed, &data, &done), S_OK,
                                    std::string("early BINARY_TO_FILE given ") + shape.what);
                            Check(done == VARIANT_TRUE || done == VARIANT_FALSE,
                                  "early BINARY_TO_FILE gives a Boolean");
                        }});
    }
    rows.push_back(
        {"early BINARY_TO_FILE with null arguments", Method::kBinaryToFile, [](const Servers& s) {
             Bstr path(stress::TempDir() + L"\\null-args.bin"), data(L"AB");
             BSTR passed = path.get();
             BSTR nullPath = nullptr;
             VARIANT value = StringArg(data.get());
             // Starts as the opposite of the expected answer and is set again before each call, so
             // False can only come from the method.
             VARIANT_BOOL done = VARIANT_TRUE;
             CheckHr(s.writer->BINARY_TO_FILE(nullptr, &value, &done), S_OK,
                     "BINARY_TO_FILE, null strOutPutFile");
             Check(done == VARIANT_FALSE, "null strOutPutFile gives False");
             done = VARIANT_TRUE;
             // Differs from the call before: the pointer is valid and the string it leads to is
             // null. Both levels have to be handled.
             CheckHr(s.writer->BINARY_TO_FILE(&nullPath, &value, &done), S_OK,
                     "BINARY_TO_FILE, null path string");
             Check(done == VARIANT_FALSE, "null path string gives False");
             done = VARIANT_TRUE;
             CheckHr(s.writer->BINARY_TO_FILE(&passed, nullptr, &done), S_OK,
                     "BINARY_TO_FILE, null binData");
             Check(done == VARIANT_FALSE, "null binData gives False");
         }});
}

// Strings no caller should send: huge ones, ones holding NULs, lone surrogates, odd lengths.
void AddStringRows(std::vector<Row>& rows) {
    rows.push_back(
        {"strings holding NULs, lone surrogates and an odd byte", Method::kCode128,
         [](const Servers& s) {
             // The entries with NULs give their length, because a string built from the bare
             // literal would end at the first NUL: "{\rtf1 a", the NUL and "b}" are 8 + 1 + 2 = 11
             // characters. The last entry has 9 bytes, which is 4 whole characters and half of a
             // fifth, so code that works from the byte length must round down.
             const struct {
                 const char* what;
                 BSTR text;
             } texts[] = {
                 {"a NUL inside", MakeBstr(std::wstring(L"{\\rtf1 a\0b}", 11))},
                 {"only NULs", MakeBstr(std::wstring(64, L'\0'))},
                 {"a lone high surrogate", MakeBstr(L"{\\rtf1 a\xD800 b}")},
                 {"a lone low surrogate", MakeBstr(L"a\xDC00")},
                 {"reversed surrogates", MakeBstr(L"\xDC00\xD800")},
                 {"an odd byte length", SysAllocStringByteLen("{\\rtf1 ab}", 9)},
             };
             for (const auto& t : texts) {
                 const std::string what = std::string(" of a string with ") + t.what;
                 Bstr html, text, barcode;
                 BSTR passed = t.text;
                 CheckHr(s.funct->RTF_TO_HTML(t.text, nullptr, html.Out()), S_OK,
                         "RTF_TO_HTML" + what);
                 CheckHr(s.funct->RTF_TO_TXT(t.text, text.Out()), S_OK, "RTF_TO_TXT" + what);
                 const HRESULT hr = s.funct->code128(&passed, barcode.Out());
                 // Which of the two comes back depends on whether the characters can be encoded,
                 // which differs between the entries. The row demands only one of the two defined
                 // outcomes.
                 Check(hr == S_OK || hr == kErrorInvalidCall,
                       "code128" + what + " gives a result or error 5");
                 VARIANT fallback = StringArg(t.text);
                 Variant read;
                 Bstr file(stress::TempDir() + L"\\strings.ini"), section(L"S");
                 CheckHr(s.funct->LeseINI(file.get(), section.get(), t.text, fallback, &read), S_OK,
                         "LeseINI" + what);
                 // The only release of the string. `passed` and `fallback` hold the same pointer
                 // without owning it, so this has to come after the last call that uses them.
                 SysFreeString(t.text);
             }
         }});

    rows.push_back(
        {"huge strings", Method::kRtfToTxt, [](const Servers& s) {
             // Far more than the control can hold in this process's memory: error 7
             // before the control sees it (a 100 MB document in a 32-bit process).
             const bool wide = sizeof(void*) == 8;
             // In a 64-bit process this makes 4 × 67,108,864 characters plus 7, about 512 MB as
             // UTF-16. In a 32-bit one it is 49 × 2,000,000 plus 13, about 196 MB, which can still
             // be allocated but leaves little address space for the conversion.
             std::wstring huge =
                 wide ? L"{\\rtf1" + Repeat(L"\\par", size_t{64} << 20) + L"}"
                      : L"{\\rtf1\\ansi " +
                            Repeat(L"The quick brown fox jumps over the lazy dog.\\par ", 2000000) +
                            L"}";
             BSTR document = MakeBstr(huge);
             // Swapping with an empty string really returns the memory, where clear() would keep
             // the capacity. The call under test then competes with one copy of the document
             // instead of two.
             std::wstring().swap(huge);
             if (!Check(document != nullptr, "a huge BSTR can be made")) {
                 return;
             }
             Bstr text;
             // The shift turns the length into units of 1,048,576 characters for the message: 256M
             // in a 64-bit process and 93M in a 32-bit one.
             CheckHr(
                 s.funct->RTF_TO_TXT(document, text.Out()), kErrorOutOfMemory,
                 "RTF_TO_TXT of " + std::to_string(SysStringLen(document) >> 20) + "M characters");
             Check(text.IsNull(), "RTF_TO_TXT out of memory gives no result");
             SysFreeString(document);

             // Long, but fine for the converter and the other methods.
             BSTR plain = MakeBstr(std::wstring(size_t{16} << 20, L'a'));
             Bstr html, barcode, value;
             if (CheckHr(s.funct->RTF_TO_HTML(plain, nullptr, html.Out()), S_OK,
                         "RTF_TO_HTML of 16M characters")) {
                 // The input has no RTF header and consists of plain letters, so it comes back as
                 // long as it went in. A shorter result would mean that it was cut somewhere.
                 wintest::CheckNumber(SysStringLen(html.get()), SysStringLen(plain),
                                      "RTF_TO_HTML of 16M characters: length");
             }
             BSTR passed = plain;
             CheckHr(s.funct->code128(&passed, barcode.Out()), kErrorOverflow,
                     "code128 of 16M characters");
             VARIANT fallback = StringArg(plain);
             Variant read;
             Bstr file(stress::TempDir() + L"\\huge.ini"), section(L"S"), key(L"K");
             CheckHr(s.funct->LeseINI(file.get(), section.get(), key.get(), fallback, &read), S_OK,
                     "LeseINI with a default of 16M characters");
             // `passed` and `fallback` share this string, so it is freed only after the last of
             // the three calls.
             SysFreeString(plain);
         }});
}

// Byte arrays of every dimension count and bound a descriptor can have: BINARY_TO_FILE
// writes their elements in storage order.
void AddArrayRows(std::vector<Row>& rows) {
    const struct {
        USHORT dims;
        LONG lowerBound;
        ULONG elements;  // in each dimension
    } shapes[] = {
        {1, 0, 3},         {1, 1, 3}, {1, -5, 3},    {1, LONG_MIN, 3}, {1, LONG_MAX, 1},
        {1, 0, 0},         {2, 0, 3}, {2, -1, 2},    {3, 7, 2},        {8, 0, 2},
        {64, LONG_MIN, 1}, {3, 0, 0}, {65535, 0, 1},
    };
    // The list covers the limits of the descriptor: 65535 is the largest dimension count a USHORT
    // holds, and at LONG_MAX a single element is all that fits before the upper bound would
    // overflow. {8, 0, 2} has the most data, 2^8 = 256 bytes, and the entries with 0 elements have
    // none but must still give True.
    for (const auto& shape : shapes) {
        const std::string what = "BINARY_TO_FILE of a " + std::to_string(shape.dims) +
                                 "-dimensional byte array from " +
                                 std::to_string(shape.lowerBound) + ", " +
                                 std::to_string(shape.elements) + " per dimension";
        rows.push_back(
            {what, Method::kBinaryToFile, [shape, what](const Servers& s) {
                 // All dimensions get the same bounds. SAFEARRAYBOUND takes the element count
                 // first and the lower bound second, the reverse of the order in the table above.
                 std::vector<SAFEARRAYBOUND> bounds(shape.dims, {shape.elements, shape.lowerBound});
                 SAFEARRAY* array = SafeArrayCreate(VT_UI1, shape.dims, bounds.data());
                 if (!Check(array != nullptr, what + ": the array can be made")) {
                     return;
                 }
                 size_t count = 1;
                 for (USHORT d = 0; d < shape.dims; ++d) {
                     count *= shape.elements;
                 }
                 unsigned char* data = nullptr;
                 // Gives the storage as one flat block, so it can be filled without regard to
                 // dimensions or lower bounds. It also locks the array, and a locked array cannot
                 // be destroyed, so the matching SafeArrayUnaccessData must follow.
                 SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
                 std::wstring expected;
                 for (size_t i = 0; i < count; ++i) {
                     // 37 is odd, so the values repeat only after 256 elements, and even the
                     // largest array here has no two equal bytes. The sequence starts 1, 38, 75;
                     // element 7 is 260, stored as 4. An element swapped or skipped therefore
                     // shows in the comparison.
                     data[i] = static_cast<unsigned char>(i * 37 + 1);
                     expected.push_back(data[i]);
                 }
                 SafeArrayUnaccessData(array);
                 const std::wstring target = stress::TempDir() + L"\\array.bin";
                 // Removes what an earlier row left under the same name, so the comparison cannot
                 // succeed on an old file.
                 DeleteFileW(target.c_str());
                 Bstr path(target);
                 Variant value;
                 value.vt = VT_ARRAY | VT_UI1;
                 value.parray = array;
                 for (bool late : {false, true}) {
                     VARIANT_BOOL done = VARIANT_FALSE;
                     Variant result;
                     BSTR passed = path.get();
                     HRESULT hr =
                         late ? stress::InvokeMethod(s.writer, kBinaryToFile,
                                                     {StringArg(path.get()), VariantRefArg(&value)},
                                                     &result)
                              : s.writer->BINARY_TO_FILE(&passed, &value, &done);
                     if (late) {
                         // An answer of another type counts as 0, that is False, and so fails the
                         // check for True below.
                         done = result.vt == VT_BOOL ? result.boolVal : 0;
                     }
                     const std::string how = what + (late ? " (late)" : " (early)");
                     CheckHr(hr, S_OK, how);
                     Check(done == VARIANT_TRUE, how + " gives True");
                     std::wstring written;
                     HANDLE file = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, 0, nullptr);
                     if (file != INVALID_HANDLE_VALUE) {
                         unsigned char buffer[4096];
                         DWORD got = 0;
                         while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
                             // Widens one byte to one character, the same way `expected` was
                             // built. Because the buffer is unsigned, bytes from 0x80 up do not
                             // turn into negative values on the way.
                             written.append(buffer, buffer + got);
                         }
                         CloseHandle(file);
                     }
                     Check(written == expected, how + " writes the elements in order");
                 }
             }});
    }
    // A descriptor of three elements whose data was never allocated holds no bytes: no file
    // and False, however the call is made (Invoke's copy of an argument passed by value would
    // get zeroed data of its own).
    const struct {
        const char* how;
        bool late;
        bool byReference;
    } ways[] = {
        {"early bound", false, false},
        {"late bound, by value", true, false},
        {"late bound, by reference", true, true},
    };
    for (const auto& way : ways) {
        const std::string what =
            std::string("BINARY_TO_FILE of a byte array descriptor without data, ") + way.how;
        rows.push_back({what, Method::kBinaryToFile, [way, what](const Servers& s) {
                            SAFEARRAY* array = nullptr;
                            if (!CheckHr(SafeArrayAllocDescriptorEx(VT_UI1, 1, &array), S_OK,
                                         what + ": the descriptor can be made")) {
                                return;
                            }
                            // Three elements from index 0 are declared, while
                            // SafeArrayAllocDescriptorEx has allocated the descriptor alone and
                            // pvData is null. Code that trusts the element count would read from a
                            // null pointer.
                            array->rgsabound[0] = {3, 0};
                            Variant value;
                            value.vt = VT_ARRAY | VT_UI1;
                            value.parray = array;
                            const std::wstring target = stress::TempDir() + L"\\no-data.bin";
                            DeleteFileW(target.c_str());
                            Bstr path(target);
                            BSTR passed = path.get();
                            VARIANT_BOOL done = VARIANT_TRUE;
                            Variant result;
                            const HRESULT hr =
                                !way.late ? s.writer->BINARY_TO_FILE(&passed, &value, &done)
                                          : stress::InvokeMethod(
                                                s.writer, kBinaryToFile,
                                                {StringArg(path.get()),
                                                 way.byReference ? VariantRefArg(&value) : value},
                                                &result);
                            if (way.late) {
                                // The fallback is the reverse of the one used for the filled
                                // arrays: False is expected here, so a missing Boolean has to
                                // count as True to be noticed.
                                done = result.vt == VT_BOOL ? result.boolVal : VARIANT_TRUE;
                            }
                            CheckHr(hr, S_OK, what);
                            Check(done == VARIANT_FALSE, what + " gives False");
                            Check(GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES,
                                  what + " writes no file");
                            // Two things are checked: the variant still refers to the same
                            // descriptor, and the call did not give it data, as it would if the
                            // server had filled in the missing storage.
                            Check(value.parray == array && array->pvData == nullptr,
                                  what + " leaves the caller's descriptor as it was");
                        }});
    }
    rows.push_back({"BINARY_TO_FILE of arrays that hold no bytes", Method::kBinaryToFile,
                    [](const Servers& s) {
                        Bstr path(stress::TempDir() + L"\\not-bytes.bin");
                        // VT_I1 is the close case: its elements are one byte wide like those of
                        // VT_UI1, yet it must be refused too. The decision thus rests on the
                        // declared type and not on the element size.
                        for (VARTYPE type : {VT_I4, VT_VARIANT, VT_BSTR, VT_I1, VT_BOOL}) {
                            Variant value;
                            value.vt = static_cast<VARTYPE>(VT_ARRAY | type);
                            value.parray = SafeArrayCreateVector(type, 0, 4);
                            BSTR passed = path.get();
                            VARIANT_BOOL done = VARIANT_TRUE;
                            CheckHr(
                                s.writer->BINARY_TO_FILE(&passed, &value, &done), S_OK,
                                "BINARY_TO_FILE of an array of VARTYPE " + std::to_string(type));
                            Check(done == VARIANT_FALSE,
                                  "an array of VARTYPE " + std::to_string(type) + " gives False");
                        }
                    }});
}

}  // namespace

int main() {
    // Exit code 2 keeps a failed start of COM apart from the result of Summary(), as nothing has
    // been tested at that point.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::printf("CoInitializeEx failed\n");
        return 2;
    }
    // Scratch files of the rows (and an INI named by a converted number) stay in one folder.
    SetCurrentDirectoryW(stress::TempDir().c_str());
    Ptr<_funct> funct;
    Ptr<_FileSysObj> writer;
    // If the first object cannot be created, the second is not tried. The rows need both servers,
    // so the run ends here with the failure counted.
    if (!CheckHr(stress::CreateFunct(funct.Out()), S_OK, "create plenq_zorvik.funct") ||
        !CheckHr(stress::CreateFileSysObj(writer.Out()), S_OK, "create zorvikRes.FileSysObj")) {
        return wintest::Summary();
    }
    std::vector<Row> rows;
    AddExportRows(rows);
    AddFactoryRows(rows);
    AddObjectRows(rows);
    AddDispatchRows(rows);
    AddShapeRows(rows);
    AddEarlyBoundRows(rows);
    AddStringRows(rows);
    AddArrayRows(rows);
    const Servers servers{funct.get(), writer.get()};
    for (const Row& row : rows) {
        // Remembered so that failures inside the row and in the normal call after it can both be
        // traced to this row. The checks report only their own text, which several rows share.
        const int failedBefore = wintest::g_failed;
        row.run(servers);
        // Runs even when the row itself failed, because damage left in the server by a malformed
        // call may show only in the next proper one.
        stress::CheckNormalCall(funct.get(), writer.get(), row.method, row.what);
        if (wintest::g_failed != failedBefore) {
            std::printf("  in row: %s\n", row.what.c_str());
        }
    }
    std::printf("%zu malformed-call rows\n", rows.size());
    // The references must go before CoUninitialize, which may unload the server DLLs. Left to
    // their destructors, the pointers would call Release only when main returns, after that has
    // happened.
    funct.reset();
    writer.reset();
    CoUninitialize();
    return wintest::Summary();
}
