/*
 * Supplies the stress programs with helpers for creating the two COM servers, calling them and
 * measuring the process. CheckNormalCall drives one method first through its interface and then
 * through IDispatch, and compares the answers with constants kept here. The late calls go through
 * InvokeMethod, and TextOf turns their VARIANT results into comparable text. SampleUsage takes a
 * snapshot of heap, handles and rich edit controls that callers subtract from another one, and
 * Describe prints it. COM must be initialized on the calling thread before objects are created.
 */
#include "stress.h"

#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace stress {
namespace {

// Turns numeric codes into characters one for one, so that expected barcodes can be written as
// numbers. For "AB" the Code 128 check value is (104 + 33*1 + 34*2) mod 103 = 102, which appears
// as 202 between the data and the closing 206.
std::wstring Code128(std::initializer_list<int> codes) {
    std::wstring text;
    for (int code : codes) {
        text.push_back(static_cast<wchar_t>(code));
    }
    return text;
}

// Widens each byte to one wchar_t without decoding, so zero bytes and bytes above 127 stay
// comparable. A file that cannot be opened gives a marker text, which then shows up in the failed
// comparison.
std::wstring ReadFileText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return L"(no file)";
    }
    std::wstring bytes;
    unsigned char buffer[64];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with a count of 0, so both conditions are needed to
    // stop.
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        for (DWORD i = 0; i < got; ++i) {
            bytes.push_back(buffer[i]);
        }
    }
    CloseHandle(file);
    return bytes;
}

// The calls with known results, one per method.
const wchar_t kHtmlIn[] = L"\\b x\\b0 y";
// The space after an RTF control word only delimits it, hence no space between x and y.
const wchar_t kHtmlOut[] = L"<b>x</b>y";
const wchar_t kTextIn[] = L"{\\rtf1\\ansi a\\par b}";
const wchar_t kTextOut[] = L"a\r\nb";
const wchar_t kBarcodeIn[] = L"AB";

// Uses fixed file names in TempDir, so two of these checks running at once would overwrite each
// other's files.
void CheckEarly(_funct* funct, _FileSysObj* writer, Method method, const std::string& what) {
    using wintest::CheckHr;
    using wintest::CheckText;
    const std::wstring ini = TempDir() + L"\\normal.ini";
    switch (method) {
        case Method::kRtfToHtml: {
            Bstr rtf(kHtmlIn), options(L""), html;
            BSTR passed = options.get();
            CheckHr(funct->RTF_TO_HTML(rtf.get(), &passed, html.Out()), S_OK, what);
            CheckText(html.Text(), kHtmlOut, what);
            break;
        }
        case Method::kRtfToTxt: {
            Bstr rtf(kTextIn), text;
            CheckHr(funct->RTF_TO_TXT(rtf.get(), text.Out()), S_OK, what);
            CheckText(text.Text(), kTextOut, what);
            break;
        }
        case Method::kCode128: {
            Bstr chaine(kBarcodeIn), text;
            BSTR passed = chaine.get();
            CheckHr(funct->code128(&passed, text.Out()), S_OK, what);
            CheckText(text.Text(), Code128({204, 65, 66, 202, 206}), what);
            break;
        }
        // Both INI methods share one round trip: the value is written first and then read back,
        // whichever of the two was asked for.
        case Method::kSchreibeIni:
        case Method::kLeseIni: {
            Bstr file(ini), section(L"S"), key(L"K"), value(L"early");
            Variant written, read, fallback;
            CheckHr(funct->SchreibeINI(file.get(), section.get(), key.get(), value.get(), &written),
                    S_OK, what + " (SchreibeINI)");
            CheckHr(funct->LeseINI(file.get(), section.get(), key.get(), fallback, &read), S_OK,
                    what + " (LeseINI)");
            CheckText(TextOf(read), L"early", what);
            break;
        }
        case Method::kBinaryToFile: {
            const std::wstring target = TempDir() + L"\\normal.bin";
            Bstr path(target);
            BSTR passed = path.get();
            Variant data;
            data.vt = VT_ARRAY | VT_UI1;
            data.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
            // SafeArrayPutElement copies the byte, so the loop's local may go out of scope. The
            // array ends up holding 1, 2, 3.
            for (LONG i = 0; i < 3; ++i) {
                unsigned char b = static_cast<unsigned char>(i + 1);
                SafeArrayPutElement(data.parray, &i, &b);
            }
            VARIANT_BOOL done = VARIANT_FALSE;
            CheckHr(writer->BINARY_TO_FILE(&passed, &data, &done), S_OK, what);
            wintest::Check(done == VARIANT_TRUE, what + " gives True");
            CheckText(ReadFileText(target), std::wstring(L"\x01\x02\x03"), what + " file");
            break;
        }
    }
}

// Same checks by DISPID. The ids count per interface, which is why 0x60030000 means RTF_TO_HTML on
// funct but BINARY_TO_FILE on writer.
void CheckLate(_funct* funct, _FileSysObj* writer, Method method, const std::string& what) {
    using wintest::CheckHr;
    using wintest::CheckText;
    Variant result;
    switch (method) {
        case Method::kRtfToHtml: {
            Bstr rtf(kHtmlIn);
            CheckHr(InvokeMethod(funct, 0x60030000, {StringArg(rtf.get())}, &result), S_OK, what);
            CheckText(TextOf(result), kHtmlOut, what);
            break;
        }
        case Method::kRtfToTxt: {
            Bstr rtf(kTextIn);
            CheckHr(InvokeMethod(funct, 0x60030001, {StringArg(rtf.get())}, &result), S_OK, what);
            CheckText(TextOf(result), kTextOut, what);
            break;
        }
        case Method::kCode128: {
            Bstr chaine(kBarcodeIn);
            CheckHr(InvokeMethod(funct, 0x60030002, {StringArg(chaine.get())}, &result), S_OK,
                    what);
            CheckText(TextOf(result), Code128({204, 65, 66, 202, 206}), what);
            break;
        }
        case Method::kSchreibeIni:
        case Method::kLeseIni: {
            // The file, section and key are those of CheckEarly but the value differs, so a late
            // write that did nothing would be noticed by reading "early".
            Bstr file(TempDir() + L"\\normal.ini"), section(L"S"), key(L"K"), value(L"late");
            Variant written;
            CheckHr(InvokeMethod(funct, 0x60030003,
                                 {StringArg(file.get()), StringArg(section.get()),
                                  StringArg(key.get()), StringArg(value.get())},
                                 &written),
                    S_OK, what + " (SchreibeINI)");
            VARIANTARG none;
            VariantInit(&none);
            CheckHr(InvokeMethod(funct, 0x60030004,
                                 {StringArg(file.get()), StringArg(section.get()),
                                  StringArg(key.get()), none},
                                 &result),
                    S_OK, what + " (LeseINI)");
            CheckText(TextOf(result), L"late", what);
            break;
        }
        case Method::kBinaryToFile: {
            const std::wstring target = TempDir() + L"\\normal-late.bin";
            Bstr path(target);
            Bstr data(L"AB");
            CheckHr(InvokeMethod(writer, 0x60030000, {StringArg(path.get()), StringArg(data.get())},
                                 &result),
                    S_OK, what);
            wintest::Check(result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE,
                           what + " gives True");
            // The string arrives in the file as UTF-16LE, 41 00 42 00. The explicit length 4 is
            // needed because the literal would otherwise end at its first zero.
            CheckText(ReadFileText(target), std::wstring(L"A\0B\0", 4), what + " file");
            break;
        }
    }
}

}  // namespace

std::wstring BuildDir() {
    static const std::wstring dir = wintest::Environment(L"PLENQ_BUILD_DIR");
    return dir;
}

// The environment is read once, at the first call; later changes to the variable have no effect.
// Initialization of the static is thread-safe, so threads may call this at the same time.
std::wstring TempDir() {
    static const std::wstring dir = wintest::Environment(L"PLENQ_TEMP_DIR");
    return dir;
}

// On success the caller owns one reference. The server is loaded into this process, so what it
// allocates on the process's heaps counts in SampleUsage.
HRESULT CreateFunct(_funct** object) {
    return CoCreateInstance(__uuidof(funct), nullptr, CLSCTX_INPROC_SERVER, __uuidof(_funct),
                            reinterpret_cast<void**>(object));
}

HRESULT CreateFileSysObj(_FileSysObj** object) {
    return CoCreateInstance(__uuidof(FileSysObj), nullptr, CLSCTX_INPROC_SERVER,
                            __uuidof(_FileSysObj), reinterpret_cast<void**>(object));
}

// Takes the arguments in declaration order; the VARIANTs are copied shallowly and not cleared
// here, so the caller keeps ownership of their strings.
HRESULT InvokeMethod(IDispatch* object, DISPID member, std::vector<VARIANTARG> args,
                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    // IDispatch expects the last argument first: {file, section, key} is passed as {key, section,
    // file}.
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         static_cast<UINT>(reversed.size()), 0};
    UINT ignored = 0;
    return object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT,
                          DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, excepInfo,
                          argErr != nullptr ? argErr : &ignored);
}

// Takes the length from the BSTR, so embedded zeros survive; a null BSTR counts as empty.
std::wstring TextOf(BSTR text) {
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
}

// Another type gives a text naming it, for example "(not a String: vt 11)" for a Boolean, so a
// comparison fails readably.
std::wstring TextOf(const VARIANT& value) {
    if (value.vt != VT_BSTR) {
        return L"(not a String: vt " + std::to_wstring(value.vt) + L")";
    }
    return TextOf(value.bstrVal);
}

void CheckNormalCall(_funct* funct, _FileSysObj* writer, Method method, const std::string& after) {
    CheckEarly(funct, writer, method, "normal early call after " + after);
    CheckLate(funct, writer, method, "normal late call after " + after);
}

ProcessUsage SampleUsage() {
    ProcessUsage usage;
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(ARRAYSIZE(heaps), heaps);
    for (DWORD i = 0; i < count && i < ARRAYSIZE(heaps); ++i) {
        // The lock keeps other threads from changing the heap during the walk. The loop must not
        // allocate, and each locked heap has to be unlocked.
        if (!HeapLock(heaps[i])) {
            continue;
        }
        // HeapWalk starts at the first block only when lpData is null, so the entry is zeroed for
        // each heap.
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            // Wine's walk reports one block now and then with the size 2^32 - 8.
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && entry.cbData < 0x80000000u) {
                usage.heapBytes += entry.cbData;
                ++usage.heapBlocks;
            }
        }
        HeapUnlock(heaps[i]);
    }
    // Wine's GetProcessHandleCount gives 0; then the valid handle values are counted.
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) {
        usage.handles = handles;
    } else {
        DWORD flags = 0;
        // Handle values are multiples of 4; this probes 16,383 candidates, from 4 to 65532.
        for (uintptr_t value = 4; value < 0x10000; value += 4) {
            if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
                ++usage.handles;
            }
        }
    }
    for (const wchar_t* name : {L"RICHEDIT50W", L"RichEdit20W"}) {
        HWND window = nullptr;
        // Passing the previous match back continues the search behind it. Message-only windows of
        // other processes are found too, hence the process check.
        while ((window = FindWindowExW(HWND_MESSAGE, window, name, nullptr)) != nullptr) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId()) {
                ++usage.controls;
            }
        }
    }
    return usage;
}

std::string Describe(const ProcessUsage& usage) {
    // Four 64-bit numbers of up to 20 characters plus 43 of fixed text need 124 bytes with the
    // terminator.
    char text[160];
    std::snprintf(text, sizeof(text), "heap %lld bytes in %lld blocks, %lld handles, %lld controls",
                  usage.heapBytes, usage.heapBlocks, usage.handles, usage.controls);
    return text;
}

}  // namespace stress
