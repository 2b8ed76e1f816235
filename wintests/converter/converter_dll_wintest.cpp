// The converter's table tests, the corpus and generated documents through RTF_TO_HTML of the
// built plenq_zorvik.dll (loaded from PLENQ_BUILD_DIR, called through its vtable the way a
// compiled host calls it), compared with the library's entry points in this program: the
// DLL's path and the library's paths must give the same HTML or the same error.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "common/text_encoding.h"
#include "conversion.h"
#include "plenq_zorvik_h.h"

namespace {

// Runs RTF documents through the built DLL and the library linked into this program, and turns the
// number of failed checks into the exit code. CreateFunct must succeed first, because
// ConvertThroughDll calls the shared g_funct. The corpus and the generated documents go through
// ConvertAllWays, after the table tests. A RunTimeError is a valid outcome of a document and does
// not end the run.
const CLSID kFunctClass = {
    0x5059083E, 0x8F80, 0x464B, {0x87, 0x8B, 0x28, 0xA9, 0x18, 0xAE, 0x03, 0xFF}};
// Has to match the _funct declaration in the included header, since the object returned for this
// IID is called through that virtual table.
const IID kFunctInterface = {
    0xFE053606, 0xC1BB, 0x4BF4, {0xAA, 0xFA, 0x03, 0x86, 0x9E, 0x82, 0x25, 0x6C}};

// Holds one reference, taken in CreateFunct and released in main before COM is closed.
_funct* g_funct = nullptr;

// The length is passed explicitly, so the view needs no terminator and embedded nulls survive. The
// caller frees the result.
BSTR MakeBstr(std::u16string_view text) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
}

// Asks the DLL itself for its class factory, so the class need not be registered. The module stays
// loaded, because the code behind g_funct lives in it.
bool CreateFunct() {
    wchar_t dir[4096];
    const DWORD n = GetEnvironmentVariableW(L"PLENQ_BUILD_DIR", dir, 4096);
    // 0 means the variable is missing or empty. If the buffer is too small, the result is the size
    // needed, so only 1 to 4095 stands for a complete path.
    if (n == 0 || n >= 4096) {
        std::printf("FAIL PLENQ_BUILD_DIR is not set\n");
        return false;
    }
    const std::wstring path = std::wstring(dir) + L"\\main_library\\plenq_zorvik.dll";
    HMODULE dll = LoadLibraryW(path.c_str());
    if (dll == nullptr) {
        std::printf("FAIL cannot load %ls: error %lu\n", path.c_str(), GetLastError());
        return false;
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    // A missing export becomes E_FAIL and ends in the same message as a failed creation.
    HRESULT hr = get != nullptr
                     ? get(kFunctClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))
                     : E_FAIL;
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, kFunctInterface, reinterpret_cast<void**>(&g_funct));
        // The factory is needed only for the creation; the new object holds its own reference.
        factory->Release();
    }
    if (FAILED(hr)) {
        std::printf("FAIL cannot create funct: hr 0x%08lX\n", static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

// Binary mode keeps line breaks as they are in the file. A file that cannot be opened gives an
// empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every corpus document with a few option strings; returns the number of documents.
long CheckCorpus() {
    wchar_t dir[4096];
    const DWORD n = GetEnvironmentVariableW(L"PLENQ_CORPUS_DIR", dir, 4096);
    std::error_code error;
    // A missing corpus is skipped, not counted as a failure. The error_code overload makes a bad
    // path return false instead of throwing.
    if (n == 0 || n >= 4096 || !std::filesystem::is_directory(dir, error)) {
        std::printf("corpus folder absent: skipped\n");
        return 0;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    const char16_t* const options[] = {u"", u"+CR", u"-FF", u"+F=3-ESC"};
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::u16string rtf = plenq::DecodeWindows1252(ReadBytes(file));
        for (const char16_t* o : options) {
            try {
                plenq::test::ConvertAllWays(rtf, o);
            } catch (const plenq::RunTimeError&) {
                // compared inside; the error itself is the document's
            }
        }
    }
    // Counts files, not conversions: 10 files give 10, although each was converted with four
    // option strings.
    return static_cast<long>(files.size());
}

// Documents made of pieces that exercise the entry points: spaces and line breaks at both
// ends, braces, escapes, character words, code pages, fonts.
long CheckGeneratedDocuments() {
    const char16_t* const pieces[] = {
        u" ",
        u"  ",
        u"\r\n",
        u"{",
        u"}",
        u"\\b ",
        u"\\b0 ",
        u"\\i ",
        u"text ",
        u"abc",
        u"\\par ",
        u"\\pard ",
        u"\\qc ",
        u"\\'e9",
        u"\\'82\\'a0",
        u"\\rquote ",
        u"\\~",
        u"\\-",
        u"\\line ",
        u"\\cell ",
        u"\\u233?",
        u"\\u55357?\\u56832?",
        u"\\f0 ",
        u"\\f1 ",
        u"\\plain ",
        u"{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0 Times;}{\\f1\\fcharset128 \\'82\\'6c;}}",
        u"{\\colortbl;\\red255\\green0\\blue0;}",
        u"\\cf1 ",
        u"\\ansicpg932 ",
        u"\\tab ",
        u"{\\*\\x y}",
        u"\\pntext ",
        u"<&>",
        u"\t",
    };
    // The fixed seed repeats the same documents in every run with the same standard library, so a
    // failure can be reproduced. Adding a piece or changing the order of the draws changes all
    // later documents.
    std::mt19937 random(20261223);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    const char16_t* const options[] = {u"", u"+CR", u"-FF", u"-ESC+F=2"};
    long count = 0;
    // The options take turns by round number, so each of the four strings gets 750 of the 3000
    // documents.
    for (int round = 0; round < 3000; ++round, ++count) {
        std::u16string doc;
        // The length is drawn once, when the loop starts. 0 is possible and gives an empty
        // document.
        for (int i = length(random); i > 0; --i) {
            doc += pieces[piece(random)];
        }
        SCOPED_TRACE(plenq::EncodeUtf8(doc));
        try {
            plenq::test::ConvertAllWays(doc, options[round % 4]);
        } catch (const plenq::RunTimeError&) {
        }
    }
    return count;
}

}  // namespace

namespace plenq::test {

// Makes one call as a compiled host would and turns the outcome into a string or a RunTimeError.
// The options go in by address, so the string freed afterwards is whatever `passed` holds after
// the call.
std::u16string ConvertThroughDll(std::u16string_view rtf, std::u16string_view options) {
    BSTR in = MakeBstr(rtf);
    BSTR passed = MakeBstr(options);
    BSTR out = nullptr;
    const HRESULT hr = g_funct->RTF_TO_HTML(in, &passed, &out);
    SysFreeString(in);
    SysFreeString(passed);
    if (FAILED(hr)) {
        SysFreeString(out);
        // Run-time errors arrive as 0x800A0000 + their number.
        const unsigned long code = static_cast<unsigned long>(hr);
        // 0x800A0005 becomes error 5, while an HRESULT outside that range, such as E_FAIL
        // (0x80004005), becomes -1.
        throw RunTimeError((code & 0xFFFF0000UL) == 0x800A0000UL ? static_cast<int>(code & 0xFFFF)
                                                                 : -1);
    }
    // The length comes from the BSTR, so embedded nulls are kept, and a null BSTR counts as empty
    // text.
    std::u16string html(reinterpret_cast<const char16_t*>(out), SysStringLen(out));
    SysFreeString(out);
    return html;
}

}  // namespace plenq::test

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!CreateFunct()) {
        return 1;
    }
    long tests = 0;
    testing::RunAllTests(&tests);
    const long documents = CheckCorpus();
    const long generated = CheckGeneratedDocuments();
    // Read after all three runs, so that failures from each of them count.
    const long failed = testing::FailureCount();
    // The object must be released while COM is still initialized on this thread.
    g_funct->Release();
    CoUninitialize();
    std::printf(
        "converter through RTF_TO_HTML: %ld table tests, %ld corpus documents, %ld "
        "generated documents, %ld failed checks\n",
        tests, documents, generated, failed);
    return failed == 0 ? 0 : 1;
}
