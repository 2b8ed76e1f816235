// RTF_TO_TXT of the built plenq_zorvik.dll, called through its vtable the way a host does,
// with the DLL loaded from the build folder (no registration). Without the DLL the checks
// run against ExtractPlainText directly, and the program says so.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/text_encoding.h"
#include "plaintext/plain_text.h"

// Only the slots this program calls; RTF_TO_HTML comes first after IDispatch. Declared outside
// the anonymous namespace: there the compiler knows no class implements it and drops the calls.
struct IFunct : IDispatch {
    // Not called here, but the declaration holds its vtable slot: without it RTF_TO_TXT would move
    // from index 8 to 7 and the call would land in the wrong method.
    virtual HRESULT STDMETHODCALLTYPE RTF_TO_HTML(BSTR strRTF, BSTR* strOptions, BSTR* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE RTF_TO_TXT(BSTR strRTF, BSTR* result) = 0;
};

namespace {

const CLSID kFunctClass = {
    0x5059083E, 0x8F80, 0x464B, {0x87, 0x8B, 0x28, 0xA9, 0x18, 0xAE, 0x03, 0xFF}};
const IID kFunctInterface = {
    0xFE053606, 0xC1BB, 0x4BF4, {0xAA, 0xFA, 0x03, 0x86, 0x9E, 0x82, 0x25, 0x6C}};

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
// Null selects the direct ExtractPlainText path everywhere. It is set once in main before any
// thread starts and only read afterwards, so it needs no lock.
GetClassObject gGetClassObject = nullptr;

// Both worker threads may change the counters, hence the interlocked increments; main prints them
// after the threads have ended.
long gFailed = 0;
long gPassed = 0;

// Makes line ends and tabs visible in a failure message, where a missing CR would otherwise go
// unnoticed; the rest is output as UTF-8.
std::string Show(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\t') {
            out += "\\t";
        } else {
            plenq::AppendUtf8(out, std::u16string_view(&c, 1));
        }
    }
    return out;
}

// The caller decides the outcome; got and want serve only the message.
void Check(bool ok, const char* what, const std::u16string& got, const std::u16string& want) {
    if (ok) {
        InterlockedIncrement(&gPassed);
        return;
    }
    InterlockedIncrement(&gFailed);
    std::printf("FAIL %s: got \"%s\", want \"%s\"\n", what, Show(got).c_str(), Show(want).c_str());
}

// One funct object, or ExtractPlainText when the DLL is absent.
class TextSource {
  public:
    // Leaves funct_ null both without a DLL and when creation fails. Only the second case counts
    // as a failure, here and once, so Text can then return false without counting again.
    TextSource() {
        if (gGetClassObject == nullptr) {
            return;
        }
        IClassFactory* factory = nullptr;
        HRESULT hr =
            gGetClassObject(kFunctClass, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        // hr is reused, so the one test below covers a failure of either step; factory is touched
        // only if the first succeeded.
        if (SUCCEEDED(hr)) {
            hr = factory->CreateInstance(nullptr, kFunctInterface,
                                         reinterpret_cast<void**>(&funct_));
            factory->Release();
        }
        if (FAILED(hr)) {
            std::printf("FAIL cannot create funct: hr 0x%08lX\n", static_cast<unsigned long>(hr));
            InterlockedIncrement(&gFailed);
        }
    }
    ~TextSource() {
        if (funct_ != nullptr) {
            funct_->Release();
        }
    }
    // A copy would hold the same pointer without its own reference, and both destructors would
    // release it.
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // False when the call failed (the HRESULT is printed).
    bool Text(const std::u16string& rtf, std::u16string& text) {
        if (gGetClassObject == nullptr) {
            text = plenq::ExtractPlainText(rtf);
            return true;
        }
        if (funct_ == nullptr) {
            return false;
        }
        // The explicit length carries embedded NULs through, which the case with "a\0b\r" relies
        // on.
        BSTR in = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(rtf.data()),
                                    static_cast<UINT>(rtf.size()));
        BSTR out = nullptr;
        const HRESULT hr = funct_->RTF_TO_TXT(in, &out);
        // An input BSTR still belongs to the caller, so it is freed before the result is examined,
        // on failure too.
        SysFreeString(in);
        if (FAILED(hr)) {
            std::printf("FAIL RTF_TO_TXT: hr 0x%08lX\n", static_cast<unsigned long>(hr));
            InterlockedIncrement(&gFailed);
            return false;
        }
        // The length comes from the BSTR, not from a search for NUL, so a stray NUL in the result
        // would show up as a mismatch.
        text.assign(reinterpret_cast<const char16_t*>(out), SysStringLen(out));
        SysFreeString(out);
        return true;
    }

  private:
    IFunct* funct_ = nullptr;
};

void CheckCases() {
    struct Case {
        const char* what;
        std::u16string rtf;
        std::u16string want;
    };
    const Case cases[] = {
        {"empty input", u"", u""},
        {"spaces at both ends", u"{\\rtf1\\ansi   two  words  \\par}", u"two  words"},
        {"tab and breaks at the ends kept", u"{\\rtf1\\ansi\\tab a\\par b\\par\\par}",
         u"\ta\r\nb\r\n"},
        {"only spaces", u"{\\rtf1\\ansi    }", u""},
        {"code page and unicode", u"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\u8364? end}",
         u"caf\u00E9 \u20AC end"},
        {"plain text", u"plain\ntext", u"plain\r\ntext"},
        {"plain text with NUL", std::u16string(u"a\0b\r", 4), u"ab\r\n"},
        {"character outside Windows-1252", u"{\\rtf1\\ansi \u0141\u00F3d\u017A}",
         u"\u0141\u00F3d\u017A"},
    };
    // One object serves all the cases, so text left over from an earlier document would spoil a
    // later one.
    TextSource source;
    for (const Case& c : cases) {
        std::u16string got;
        if (source.Text(c.rtf, got)) {
            Check(got == c.want, c.what, got, c.want);
        }
    }
    // The second document replaces the first one completely.
    std::u16string first;
    std::u16string second;
    if (source.Text(u"{\\rtf1\\ansi first document\\par with two paragraphs}", first) &&
        source.Text(u"{\\rtf1\\ansi second}", second)) {
        Check(second == u"second", "second call in one thread", second, u"second");
    }
}

struct ThreadJob {
    HANDLE start;
    int id;
};

DWORD WINAPI ThreadMain(void* parameter) {
    const auto* job = static_cast<ThreadJob*>(parameter);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The inner block makes the destructor release the object before CoUninitialize closes
        // this thread's apartment.
        TextSource source;
        WaitForSingleObject(job->start, INFINITE);
        // The digit cycles through 0 to 9: for id 0, round 13 expects "alpha", CR LF, "3". The
        // space after \par ends the control word; without it the digit would be read as its
        // parameter.
        for (int round = 0; round < 25; ++round) {
            const std::u16string word = job->id == 0 ? u"alpha" : u"beta";
            const std::u16string number =
                std::u16string(1, static_cast<char16_t>(u'0' + round % 10));
            const std::u16string want = word + u"\r\n" + number;
            std::u16string got;
            // Text has already reported a failed call, so the loop just ends.
            if (!source.Text(u"{\\rtf1\\ansi " + word + u"\\par " + number + u"}", got)) {
                break;
            }
            if (got != want) {
                Check(false, "thread with its own control", got, want);
                break;
            }
        }
        InterlockedIncrement(&gPassed);
    }
    CoUninitialize();
    return 0;
}

void CheckTwoThreads() {
    // Manual reset: one SetEvent releases both threads, including one that reaches its wait later.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ThreadJob jobs[2] = {{start, 0}, {start, 1}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = CreateThread(nullptr, 0, ThreadMain, &jobs[i], 0, nullptr);
    }
    SetEvent(start);
    // The jobs and the event handle live in this frame, so it must outlast both threads.
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) {
        CloseHandle(thread);
    }
    CloseHandle(start);
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t dir[4096];
    const DWORD n = GetEnvironmentVariableW(L"PLENQ_BUILD_DIR", dir, 4096);
    HMODULE dll = nullptr;
    // 0 means unset or empty; 4096 or more is the size needed, with the path not delivered in the
    // buffer.
    if (n > 0 && n < 4096) {
        const std::wstring path = std::wstring(dir, n) + L"\\main_library\\plenq_zorvik.dll";
        dll = LoadLibraryW(path.c_str());
    }
    if (dll != nullptr) {
        // If the export is missing the pointer stays null, which leads to the same fallback as a
        // missing DLL.
        gGetClassObject = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    }
    std::printf(gGetClassObject != nullptr
                    ? "calling RTF_TO_TXT of plenq_zorvik.dll\n"
                    : "plenq_zorvik.dll not found: checking ExtractPlainText directly\n");
    CheckCases();
    CheckTwoThreads();
    CoUninitialize();
    std::printf("%ld passed, %ld failed\n", gPassed, gFailed);
    return gFailed == 0 ? 0 : 1;
}
