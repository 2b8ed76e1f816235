// Thread churn: a host that starts a thread per request. Threads come and go, each creating
// its own objects and calling the methods once; what stays behind per thread must be what a
// thread that never calls the servers leaves (the host's and platform's own cost). Prints
// the growth per thread for each kind of thread.
// Needs both DLLs of this bitness registered (scripts/wine-tests.sh does that first).
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>

#include "stress.h"

namespace {

using stress::Bstr;
using stress::ProcessUsage;
using stress::Variant;
using wintest::Check;

constexpr int kWarmUpThreads = 20;
constexpr int kThreads = 200;
// At most this many at once, as a host's pool of request threads.
constexpr int kAtOnce = 4;

enum class Work { kComOnly, kNothing, kText, kHtml, kEverything };

struct ThreadWork {
    Work work;
    int index;
    bool ok;
};

DWORD WINAPI RequestThread(void* parameter) {
    auto* request = static_cast<ThreadWork*>(parameter);
    request->ok = true;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (request->work != Work::kComOnly) {
        stress::Ptr<_funct> funct;
        stress::Ptr<_FileSysObj> writer;
        if (FAILED(stress::CreateFunct(funct.Out())) ||
            FAILED(stress::CreateFileSysObj(writer.Out()))) {
            request->ok = false;
        } else if (request->work != Work::kNothing) {
            const std::wstring number = std::to_wstring(request->index % 10);
            if (request->work == Work::kText || request->work == Work::kEverything) {
                // A document longer than a control keeps, then a short one, as requests come.
                Bstr large(L"{\\rtf1\\ansi " + std::wstring(9000, L'x') + L"\\par end}");
                Bstr rtf(L"{\\rtf1\\ansi request\\par " + number + L"}"), text, first;
                request->ok = SUCCEEDED(funct->RTF_TO_TXT(large.get(), first.Out())) &&
                              SUCCEEDED(funct->RTF_TO_TXT(rtf.get(), text.Out())) &&
                              text.Text() == L"request\r\n" + number && request->ok;
            }
            if (request->work == Work::kHtml || request->work == Work::kEverything) {
                Bstr rtf(L"\\b " + std::wstring(5000, L'y') + L"\\b0 " + number), html;
                BSTR options = nullptr;
                request->ok = SUCCEEDED(funct->RTF_TO_HTML(rtf.get(), &options, html.Out())) &&
                              html.Text() == L"<b>" + std::wstring(5000, L'y') + L"</b>" + number &&
                              request->ok;
            }
            if (request->work == Work::kEverything) {
                Bstr chaine(L"AB"), barcode;
                BSTR passed = chaine.get();
                Bstr file(stress::TempDir() + L"\\churn-" + number + L".ini"), section(L"S"),
                    key(L"K"), value(number);
                Variant written, read, fallback;
                Bstr path(stress::TempDir() + L"\\churn-" + number + L".bin");
                BSTR passedPath = path.get();
                Variant data;
                data.vt = VT_BSTR;
                data.bstrVal = SysAllocString(L"bytes");
                VARIANT_BOOL done = VARIANT_FALSE;
                request->ok = SUCCEEDED(funct->code128(&passed, barcode.Out())) &&
                              SUCCEEDED(funct->SchreibeINI(file.get(), section.get(), key.get(),
                                                           value.get(), &written)) &&
                              SUCCEEDED(funct->LeseINI(file.get(), section.get(), key.get(),
                                                       fallback, &read)) &&
                              stress::TextOf(read) == number &&
                              SUCCEEDED(writer->BINARY_TO_FILE(&passedPath, &data, &done)) &&
                              done == VARIANT_TRUE && request->ok;
            }
        }
    }
    CoUninitialize();
    return 0;
}

// Runs `count` threads doing `work`, kAtOnce at a time; false when one of them failed.
bool RunThreads(Work work, int count) {
    bool ok = true;
    int started = 0;
    while (started < count) {
        HANDLE threads[kAtOnce];
        ThreadWork requests[kAtOnce];
        int n = 0;
        for (; n < kAtOnce && started < count; ++n, ++started) {
            requests[n] = {work, started, false};
            threads[n] = CreateThread(nullptr, 0, RequestThread, &requests[n], 0, nullptr);
        }
        WaitForMultipleObjects(n, threads, TRUE, INFINITE);
        for (int i = 0; i < n; ++i) {
            CloseHandle(threads[i]);
            ok = ok && requests[i].ok;
        }
    }
    return ok;
}

struct Growth {
    double heapBytes;
    double heapBlocks;
    double handles;
    long long controls;
};

Growth Measure(Work work, const char* what) {
    RunThreads(work, kWarmUpThreads);
    const ProcessUsage before = stress::SampleUsage();
    const bool ok = RunThreads(work, kThreads);
    const ProcessUsage after = stress::SampleUsage();
    Check(ok, std::string(what) + ": every thread got the right results");
    const Growth growth = {
        static_cast<double>(after.heapBytes - before.heapBytes) / kThreads,
        static_cast<double>(after.heapBlocks - before.heapBlocks) / kThreads,
        static_cast<double>(after.handles - before.handles) / kThreads,
        after.controls - before.controls,
    };
    std::printf("%-40s %9.1f bytes %7.2f blocks %6.2f handles per thread, %lld controls left\n",
                what, growth.heapBytes, growth.heapBlocks, growth.handles, growth.controls);
    std::fflush(stdout);
    return growth;
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::printf("CoInitializeEx failed\n");
        return 2;
    }
    std::printf("growth over %d threads (%d at a time), after %d threads of warm-up:\n", kThreads,
                kAtOnce, kWarmUpThreads);
    std::fflush(stdout);
    Measure(Work::kComOnly, "threads that only initialise COM");
    const Growth bare = Measure(Work::kNothing, "threads that only create the objects");
    const struct {
        Work work;
        const char* what;
    } kinds[] = {
        {Work::kText, "threads calling RTF_TO_TXT"},
        {Work::kHtml, "threads calling RTF_TO_HTML"},
        {Work::kEverything, "threads calling every method"},
    };
    // What the servers add per thread beyond a bare thread: below this, nothing measurable.
    // The heap of the process moves in blocks of Wine's of about 18 KB, one or two of which
    // appear over a run (90 to 180 bytes per thread); a leak per thread is hundreds of blocks.
    constexpr double kMeasurable = 1024;
    for (const auto& kind : kinds) {
        const Growth growth = Measure(kind.work, kind.what);
        const double ours = growth.heapBytes - bare.heapBytes;
        std::printf("  beyond a bare thread: %.1f bytes per thread\n", ours);
        Check(ours < kMeasurable, std::string(kind.what) + ": no heap growth per thread");
        Check(growth.handles - bare.handles < 0.05,
              std::string(kind.what) + ": no handle growth per thread");
        Check(growth.controls == 0, std::string(kind.what) + ": no control left behind");
    }
    CoUninitialize();
    return wintest::Summary();
}
