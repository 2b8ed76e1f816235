// plenq_zorvik.funct called early-bound through its virtual table and late-bound through
// IDispatch, the way compiled hosts and scripts call it.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "check.h"
#include "plenq_zorvik_h.h"
#include "servers.h"

namespace wintest {

// Shared with the thread tests.
std::wstring Code128(const std::vector<int>& codes) {
    // Each code becomes one character of the same value, so {204, 49, 50, 206} is U+00CC, "1",
    // "2", U+00CE. Expected barcodes can thus be listed as numbers, not as accented letters.
    std::wstring text;
    for (int code : codes) {
        text.push_back(static_cast<wchar_t>(code));
    }
    return text;
}

namespace {

// The low word of each code is a runtime error number: 6, 13 (0x0D) and 94 (0x5E). The high word
// 0x800A marks a failure in the control facility.
constexpr HRESULT kOverflow = static_cast<HRESULT>(0x800A0006);
constexpr HRESULT kTypeMismatch = static_cast<HRESULT>(0x800A000D);
constexpr HRESULT kInvalidUseOfNull = static_cast<HRESULT>(0x800A005E);

// An RTF fragment, the option text passed with it and the HTML expected in return.
struct HtmlCase {
    const wchar_t* rtf;
    const wchar_t* options;
    const wchar_t* html;
};

// The space after a control word such as \b0 ends that word and isn't text, hence "<b>x</b>y"
// without a gap. Each \par gives one <br>, and +CR adds a line break after each of them. The last
// row shows that +CR is recognised in the middle of other option text.
const HtmlCase kHtmlCases[] = {
    {L"", L"", L""},
    {L"{}", L"+CR", L""},
    {L"\\b x\\b0 y", L"", L"<b>x</b>y"},
    {L"caf\\'e9 noir", L"", L"caf&eacute; noir"},
    {L"a\\par\\par b", L"", L"a<br><br>b"},
    {L"a\\par\\par b", L"+CR", L"a<br>\r\n<br>\r\nb"},
    {L"a\\par\\par b", L"x-FF+CRy", L"a<br>\r\n<br>\r\nb"},
};

// Error information left for the calling thread by the last failing call.
void CheckErrorInfo(const std::wstring& description, const std::string& what) {
    // GetErrorInfo hands over the thread's error object and clears it, so this can be called once
    // per failure and has to come before another call that might replace the information.
    IErrorInfo* info = nullptr;
    if (!CheckHr(GetErrorInfo(0, &info), S_OK, what + " sets error information") ||
        info == nullptr) {
        return;
    }
    BSTR text = nullptr, source = nullptr;
    info->GetDescription(&text);
    info->GetSource(&source);
    CheckText(text ? text : L"", description, what + " description");
    CheckText(source ? source : L"", L"plenq_zorvik.funct", what + " source");
    // The caller owns both strings and the reference to the error object, so all three are
    // released here.
    SysFreeString(text);
    SysFreeString(source);
    info->Release();
}

void EarlyBound(_funct* object) {
    for (const HtmlCase& c : kHtmlCases) {
        Bstr rtf(c.rtf), options(c.options), html;
        BSTR passed = options.get();
        const std::string what =
            "early RTF_TO_HTML(\"" + Narrow(c.rtf) + "\", \"" + Narrow(c.options) + "\")";
        if (CheckHr(object->RTF_TO_HTML(rtf.get(), &passed, html.Out()), S_OK, what)) {
            CheckText(html.Text(), c.html, what);
        }
        Check(passed == options.get(), what + " leaves strOptions alone");
    }
    {
        Bstr rtf(L"a\\par b"), html;
        BSTR none = nullptr;
        CheckHr(object->RTF_TO_HTML(rtf.get(), &none, html.Out()), S_OK,
                "early RTF_TO_HTML with null options");
        CheckText(html.Text(), L"a<br>b", "early RTF_TO_HTML with null options");
        CheckHr(object->RTF_TO_HTML(rtf.get(), nullptr, html.Out()), S_OK,
                "early RTF_TO_HTML without an options pointer");
        CheckText(html.Text(), L"a<br>b", "early RTF_TO_HTML without an options pointer");
    }
    {
        Bstr rtf(L"x"), options(L"+F=32768"), html(L"stale");
        BSTR passed = options.get();
        CheckHr(object->RTF_TO_HTML(rtf.get(), &passed, html.Out()), kOverflow,
                "early RTF_TO_HTML +F=32768 fails with error 6");
        Check(html.IsNull(), "early failed call leaves a null result");
        CheckErrorInfo(L"Overflow", "early RTF_TO_HTML overflow");
    }

    const std::wstring rtfText =
        L"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
        L"Hello\\tab World caf\\'e9\\par Second\\par}";
    {
        Bstr rtf(rtfText), text;
        if (CheckHr(object->RTF_TO_TXT(rtf.get(), text.Out()), S_OK, "early RTF_TO_TXT")) {
            CheckText(text.Text(), L"Hello\tWorld caf\u00e9\r\nSecond", "early RTF_TO_TXT");
        }
        Bstr empty, none;
        if (CheckHr(object->RTF_TO_TXT(empty.get(), none.Out()), S_OK, "early RTF_TO_TXT empty")) {
            CheckText(none.Text(), L"", "early RTF_TO_TXT of an empty document");
        }
    }

    const struct {
        std::wstring chaine;
        HRESULT hr;
        std::wstring text;
    } barcodes[] = {
        {L"1", S_OK, Code128({204, 49, 50, 206})},
        {L"AB", S_OK, Code128({204, 65, 66, 202, 206})},
        {L"", S_OK, L""},
        {std::wstring(365, L'z'), kOverflow, L""},
    };
    for (const auto& c : barcodes) {
        Bstr chaine(c.chaine), result;
        BSTR passed = chaine.get();
        const std::string what = "early code128 of " + std::to_string(c.chaine.size()) + " chars";
        CheckHr(object->code128(&passed, result.Out()), c.hr, what);
        CheckText(result.Text(), c.text, what);
        Check(passed == chaine.get(), what + " leaves its argument alone");
    }

    const std::wstring file = TempDir() + L"\\early.ini";
    {
        Bstr path(file), section(L"Main"), key(L"Color"), value(L"red");
        Variant result;
        CheckHr(object->SchreibeINI(path.get(), section.get(), key.get(), value.get(), &result),
                S_OK, "early SchreibeINI");
        CheckNumber(result.vt, VT_EMPTY, "early SchreibeINI gives Empty");
    }
    struct DefaultCase {
        const char* what;
        const wchar_t* key;
        VARIANT fallback;
        HRESULT hr;
        const wchar_t* text;
    };
    VARIANT number, text, empty, truth, nullValue, missing, error, array, reference;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 5;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"blue");
    VariantInit(&empty);
    VariantInit(&truth);
    truth.vt = VT_BOOL;
    truth.boolVal = VARIANT_TRUE;
    VariantInit(&nullValue);
    nullValue.vt = VT_NULL;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    VariantInit(&error);
    error.vt = VT_ERROR;
    error.scode = 5;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    VariantInit(&reference);
    reference.vt = VT_VARIANT | VT_BYREF;
    reference.pvarVal = &number;
    // The object itself: an object without a default value has no text form.
    VARIANT objectValue;
    VariantInit(&objectValue);
    objectValue.vt = VT_DISPATCH;
    objectValue.pdispVal = object;
    const DefaultCase defaults[] = {
        {"present key", L"Color", text, S_OK, L"red"},
        {"String default", L"Size", text, S_OK, L"blue"},
        {"number default", L"Size", number, S_OK, L"5"},
        {"Empty default", L"Size", empty, S_OK, L""},
        {"Boolean default", L"Size", truth, S_OK, L"True"},
        {"missing default", L"Size", missing, S_OK, L""},
        {"default by reference", L"Size", reference, S_OK, L"5"},
        {"Null default", L"Color", nullValue, kInvalidUseOfNull, nullptr},
        {"error value default", L"Color", error, kTypeMismatch, nullptr},
        {"array default", L"Color", array, kTypeMismatch, nullptr},
        {"object default", L"Color", objectValue, kTypeMismatch, nullptr},
    };
    for (const DefaultCase& c : defaults) {
        Bstr path(file), section(L"Main"), key(c.key);
        Variant result;
        const std::string what = std::string("early LeseINI, ") + c.what;
        CheckHr(object->LeseINI(path.get(), section.get(), key.get(), c.fallback, &result), c.hr,
                what);
        if (c.text != nullptr) {
            Check(result.vt == VT_BSTR, what + " gives a String");
            CheckText(
                result.vt == VT_BSTR ? std::wstring(result.bstrVal ? result.bstrVal : L"") : L"?",
                c.text, what);
        } else {
            CheckNumber(result.vt, VT_EMPTY, what + " leaves an Empty result");
        }
    }
    CheckErrorInfo(L"Type mismatch", "early LeseINI with an object");
    VariantClear(&text);
    VariantClear(&array);
}

// Calls a method as a script engine does: first the names are resolved, then Invoke gets the
// arguments in the order that IDispatch requires. `args` are shallow copies, so the caller keeps
// ownership of what they refer to. `excep` may be null, and if it is filled the caller frees its
// strings.
HRESULT CallByName(IDispatch* object, const wchar_t* method, std::vector<VARIANTARG> args,
                   std::vector<const wchar_t*> names, VARIANT* result, EXCEPINFO* excep) {
    // The method name has to come first: GetIDsOfNames takes the names after it as parameters of
    // that method. ids[0] is then the method and ids[1] onward are the parameters.
    std::vector<LPOLESTR> all{const_cast<LPOLESTR>(method)};
    for (const wchar_t* name : names) {
        all.push_back(const_cast<LPOLESTR>(name));
    }
    std::vector<DISPID> ids(all.size());
    HRESULT hr = object->GetIDsOfNames(IID_NULL, all.data(), static_cast<UINT>(all.size()),
                                       LOCALE_USER_DEFAULT, ids.data());
    // An unknown method or parameter name ends here, before anything is invoked.
    if (FAILED(hr)) {
        return hr;
    }
    // `args` lists the positional arguments first, then one per name. In rgvarg the named
    // ones come first, in the order of their names, then the positional ones, last first.
    const size_t positional = args.size() - names.size();
    // `args` must be at least as long as `names`, or the subtraction above wraps around. With args
    // {doc, cr} and names {strOptions}, `positional` is 1: cr is copied first as the named
    // argument and doc follows. With three positional arguments a, b, c and no names the result is
    // c, b, a.
    std::vector<VARIANTARG> reversed(args.begin() + static_cast<std::ptrdiff_t>(positional),
                                     args.end());
    reversed.insert(reversed.end(), args.rend() - static_cast<std::ptrdiff_t>(positional),
                    args.rend());
    // ids.data() + 1 skips the method's own DISPID, so the named DISPIDs line up one to one with
    // the first entries of `reversed`.
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(),
                         names.empty() ? nullptr : ids.data() + 1,
                         static_cast<UINT>(reversed.size()), static_cast<UINT>(names.size())};
    UINT argErr = 0;
    // Both flags are passed together, as script engines do when a call's result is used and they
    // can't tell a method from a property.
    return object->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT,
                          DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, excep, &argErr);
}

// Covers what a script sees: name lookup, arguments by position, by name and by reference, and
// errors delivered through EXCEPINFO.
void LateBound(IDispatch* object) {
    for (const MethodFacts& method : FunctServer().methods) {
        std::wstring lower = method.name;
        for (wchar_t& c : lower) {
            c = static_cast<wchar_t>(towlower(c));
        }
        // Names resolve without regard to case, as scripts expect.
        for (std::wstring name : {std::wstring(method.name), lower}) {
            // GetIDsOfNames takes pointers to non-const characters, which is why the loop works on
            // its own copy of each name.
            LPOLESTR names[] = {name.data()};
            DISPID id = 0;
            CheckHr(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK,
                    "GetIDsOfNames " + Narrow(name));
            CheckNumber(id, method.id, "DISPID of " + Narrow(name));
        }
    }
    {
        // The parameters are asked for out of order and without strKey, so the answers 3, 0 and 2
        // can't come from merely counting the names in the request.
        LPOLESTR names[] = {const_cast<LPOLESTR>(L"LeseINI"), const_cast<LPOLESTR>(L"strDefault"),
                            const_cast<LPOLESTR>(L"strFile"), const_cast<LPOLESTR>(L"strSetting")};
        DISPID ids[4] = {};
        CheckHr(object->GetIDsOfNames(IID_NULL, names, 4, LOCALE_USER_DEFAULT, ids), S_OK,
                "GetIDsOfNames with parameter names");
        Check(ids[0] == 0x60030004 && ids[1] == 3 && ids[2] == 0 && ids[3] == 2,
              "parameter names resolve to their positions");
        LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"RTF_TO_PDF")};
        CheckHr(object->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, ids),
                DISP_E_UNKNOWNNAME, "GetIDsOfNames of an unknown name");
    }

    Bstr doc(L"a\\par b"), cr(L"+CR"), overflow(L"+F=32768");
    Variant crVariable;
    crVariable.vt = VT_BSTR;
    crVariable.bstrVal = SysAllocString(L"+CR");
    // A separate pointer for the by-reference argument. Comparing it with cr.get() after the calls
    // shows whether Invoke wrote a new string through the reference.
    BSTR crRef = cr.get();
    VARIANTARG missing;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    VARIANTARG byRefString;
    VariantInit(&byRefString);
    byRefString.vt = VT_BSTR | VT_BYREF;
    byRefString.pbstrVal = &crRef;
    Variant docVariable;
    docVariable.vt = VT_BSTR;
    docVariable.bstrVal = SysAllocString(L"a\\par b");

    // Each row lists positional arguments first and then one per entry in `names`, as CallByName
    // expects. In "named, reversed" both are named, so cr belongs to strOptions and doc to strRTF
    // although doc comes second.
    const struct {
        const char* what;
        std::vector<VARIANTARG> args;
        std::vector<const wchar_t*> names;
        const wchar_t* html;
    } calls[] = {
        {"two strings", {StringArg(doc.get()), StringArg(cr.get())}, {}, L"a<br>\r\nb"},
        {"strOptions left out", {StringArg(doc.get())}, {}, L"a<br>b"},
        {"strOptions missing", {StringArg(doc.get()), missing}, {}, L"a<br>b"},
        {"strOptions a variable",
         {StringArg(doc.get()), VariantRefArg(&crVariable)},
         {},
         L"a<br>\r\nb"},
        {"strOptions a string reference", {StringArg(doc.get()), byRefString}, {}, L"a<br>\r\nb"},
        {"strRTF a variable", {VariantRefArg(&docVariable)}, {}, L"a<br>b"},
        {"named, reversed",
         {StringArg(cr.get()), StringArg(doc.get())},
         {L"strOptions", L"strRTF"},
         L"a<br>\r\nb"},
        {"named strRTF only", {StringArg(doc.get())}, {L"strRTF"}, L"a<br>b"},
        {"positional and named",
         {StringArg(doc.get()), StringArg(cr.get())},
         {L"strOptions"},
         L"a<br>\r\nb"},
    };
    for (const auto& call : calls) {
        Variant result;
        EXCEPINFO excep = {};
        const std::string what = std::string("Invoke RTF_TO_HTML, ") + call.what;
        if (CheckHr(CallByName(object, L"RTF_TO_HTML", call.args, call.names, &result, &excep),
                    S_OK, what)) {
            Check(result.vt == VT_BSTR, what + " gives a String");
            CheckText(result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : L"", call.html,
                      what);
        }
    }
    // Checked once after the whole table, so it covers every row that passed a variable or a
    // string reference.
    Check(
        crVariable.vt == VT_BSTR && std::wstring(crVariable.bstrVal) == L"+CR" && crRef == cr.get(),
        "Invoke writes nothing back to by-reference arguments");

    {
        Variant result;
        EXCEPINFO excep = {};
        CheckHr(CallByName(object, L"RTF_TO_HTML",
                           {StringArg(doc.get()), StringArg(overflow.get())}, {}, &result, &excep),
                DISP_E_EXCEPTION, "Invoke RTF_TO_HTML +F=32768");
        // Invoke itself returns the general DISP_E_EXCEPTION; the method's own error code has to
        // be taken from scode.
        CheckHr(excep.scode, kOverflow, "EXCEPINFO code of error 6");
        CheckText(excep.bstrDescription ? excep.bstrDescription : L"", L"Overflow",
                  "EXCEPINFO description");
        CheckText(excep.bstrSource ? excep.bstrSource : L"", L"plenq_zorvik.funct",
                  "EXCEPINFO source");
        CheckNumber(result.vt, VT_EMPTY, "Invoke failure leaves an Empty result");
        // The caller of Invoke owns the strings in EXCEPINFO. SysFreeString accepts null, so
        // fields that weren't filled need no test.
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrHelpFile);
    }
    {
        Variant result;
        // A wrong number of arguments is reported by Invoke's own HRESULT and not as an exception,
        // so no EXCEPINFO is needed here.
        CheckHr(CallByName(object, L"RTF_TO_HTML", {}, {}, &result, nullptr), DISP_E_BADPARAMCOUNT,
                "Invoke RTF_TO_HTML without strRTF");
        CheckHr(CallByName(object, L"RTF_TO_TXT", {StringArg(doc.get()), StringArg(doc.get())}, {},
                           &result, nullptr),
                DISP_E_BADPARAMCOUNT, "Invoke RTF_TO_TXT with two arguments");
        // This one fails while the names are being resolved in CallByName, so the method isn't
        // reached.
        CheckHr(CallByName(object, L"RTF_TO_HTML", {StringArg(doc.get())}, {L"strColour"}, &result,
                           nullptr),
                DISP_E_UNKNOWNNAME, "Invoke with an unknown parameter name");
    }

    // code128: a variable, a number (converted to its text) and Null.
    {
        Variant chaine;
        chaine.vt = VT_BSTR;
        chaine.bstrVal = SysAllocString(L"1");
        // The number must be turned into the text "12" first. Its check symbol is 104 + 17 + 2 x
        // 18 = 157, modulo 103 = 54, written as 54 + 32 = 86, the fourth code expected below.
        VARIANTARG twelve;
        VariantInit(&twelve);
        twelve.vt = VT_I4;
        twelve.lVal = 12;
        VARIANTARG null;
        VariantInit(&null);
        null.vt = VT_NULL;
        Variant first, second, third;
        CheckHr(CallByName(object, L"code128", {VariantRefArg(&chaine)}, {}, &first, nullptr), S_OK,
                "Invoke code128 with a variable");
        CheckText(first.vt == VT_BSTR ? first.bstrVal : L"?", Code128({204, 49, 50, 206}),
                  "Invoke code128 with a variable");
        CheckHr(CallByName(object, L"code128", {twelve}, {}, &second, nullptr), S_OK,
                "Invoke code128 with a number");
        CheckText(second.vt == VT_BSTR ? second.bstrVal : L"?", Code128({204, 49, 50, 86, 206}),
                  "Invoke code128 with a number");
        // Null can't be converted to the string parameter, so this is a plain type mismatch from
        // Invoke. LeseINI below differs: its default is a VARIANT, so Null reaches the method,
        // which raises error 94 itself.
        CheckHr(CallByName(object, L"code128", {null}, {}, &third, nullptr), DISP_E_TYPEMISMATCH,
                "Invoke code128 with Null");
    }

    // The INI pair by name, and error 94 through EXCEPINFO.
    {
        Bstr file(TempDir() + L"\\late.ini"), section(L"Main"), key(L"Color"), value(L"green");
        Variant written, read, failed;
        // All four arguments are named, in the reverse of their positions. Mind the parameter
        // names: strKey takes the section, Main, and strSetting takes the key, Color.
        CheckHr(CallByName(object, L"SchreibeINI",
                           {StringArg(value.get()), StringArg(key.get()), StringArg(section.get()),
                            StringArg(file.get())},
                           {L"strValue", L"strSetting", L"strKey", L"strFile"}, &written, nullptr),
                S_OK, "Invoke SchreibeINI by name");
        CheckNumber(written.vt, VT_EMPTY, "Invoke SchreibeINI gives Empty");
        VARIANTARG five;
        VariantInit(&five);
        five.vt = VT_I2;
        five.iVal = 5;
        // The key was written just above, so the stored "green" must come back and not the default
        // 5.
        CheckHr(CallByName(
                    object, L"LeseINI",
                    {StringArg(file.get()), StringArg(section.get()), StringArg(key.get()), five},
                    {}, &read, nullptr),
                S_OK, "Invoke LeseINI");
        CheckText(read.vt == VT_BSTR ? read.bstrVal : L"?", L"green", "Invoke LeseINI");
        VARIANTARG null;
        VariantInit(&null);
        null.vt = VT_NULL;
        EXCEPINFO excep = {};
        // Null as default is refused although the key exists, the same rule as in the early-bound
        // table.
        CheckHr(CallByName(
                    object, L"LeseINI",
                    {StringArg(file.get()), StringArg(section.get()), StringArg(key.get()), null},
                    {}, &failed, &excep),
                DISP_E_EXCEPTION, "Invoke LeseINI with Null");
        CheckHr(excep.scode, kInvalidUseOfNull, "EXCEPINFO code of error 94");
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrHelpFile);
    }
}

}  // namespace

void RunFunctTests() {
    Ptr<_funct> early;
    if (!CheckHr(CoCreateInstance(FunctServer().clsid, nullptr, CLSCTX_INPROC_SERVER,
                                  FunctServer().iid, early.OutVoid()),
                 S_OK, "CoCreateInstance funct")) {
        return;
    }
    EarlyBound(early.get());

    CLSID byProgId = {};
    CheckHr(CLSIDFromProgID(L"plenq_zorvik.funct", &byProgId), S_OK, "CLSIDFromProgID");
    Check(IsEqualCLSID(byProgId, FunctServer().clsid), "ProgID names the funct class");
    Ptr<IDispatch> late;
    if (CheckHr(CoCreateInstance(byProgId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 late.OutVoid()),
                S_OK, "CoCreateInstance by ProgID")) {
        LateBound(late.get());
    }
}

}  // namespace wintest
