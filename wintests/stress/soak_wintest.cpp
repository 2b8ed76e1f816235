// Soak: 16 threads call every method of both servers with a mix of documents and arguments
// (error cases among them) for a while, first as apartment-threaded hosts (each thread with
// its own objects), then as multithreaded ones (COM runs the objects in its host apartment).
// Every result must equal the one a single thread got for the same call; the heap, handle
// and control counts must not grow from the start of a run to its end, nor stay behind when
// the threads are gone. Prints the calls per second of each threading model. Last, one
// long-lived thread converts small documents with RTF_TO_TXT for as long again (and for at
// least 30,000 calls), as a service's worker does all day: the heap may grow by at most 32
// bytes per call; prints the bytes per call and the calls per second.
//   PLENQ_SOAK_SECONDS  seconds per threading model and for the long-lived thread (default 30)
// Needs both DLLs of this bitness registered (scripts/wine-tests.sh does that first).
#include <windows.h>

#include <objbase.h>
#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stress.h"

namespace {

using stress::Bstr;
using stress::ProcessUsage;
using stress::Ptr;
using stress::StringArg;
using stress::Variant;
using wintest::Check;

constexpr int kThreads = 16;

// One call of the mix and the answer a single thread got for it.
struct Job {
    std::string what;
    enum Kind { kHtml, kText, kBarcode, kIni, kFile } kind;
    std::wstring input;    // document, chaine, INI value or file bytes
    std::wstring options;  // RTF_TO_HTML options; for kIni a default of Null when "null"
    bool late = false;     // through IDispatch
    HRESULT hr = S_OK;     // filled by the reference run
    std::wstring result;
    bool endsWithParagraph = false;
};

std::wstring Repeat(const std::wstring& piece, size_t count) {
    std::wstring text;
    for (size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

std::vector<Job> MakeJobs() {
    const std::wstring prose = L"The quick brown fox jumps over the lazy dog.\\par ";
    const std::wstring small =
        L"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        L"{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20 "
        L"Hello \\b bold\\b0  \\cf1 red\\cf0  caf\\'e9 \\u8364? "
        L"\\i italic\\i0\\tab tab\\par second line}";
    const std::wstring medium = L"{\\rtf1\\ansi " + Repeat(prose, 400) + L"end}";  // ~20K
    const std::wstring large = L"{\\rtf1\\ansi " + Repeat(prose, 4000) + L"end}";  // ~200K
    std::vector<Job> jobs;
    auto add = [&jobs](const char* what, Job::Kind kind, std::wstring input, std::wstring options,
                       bool late) {
        Job job;
        job.what = what;
        job.kind = kind;
        job.input = std::move(input);
        job.options = std::move(options);
        job.late = late;
        jobs.push_back(std::move(job));
    };
    add("RTF_TO_HTML small", Job::kHtml, small, L"", false);
    add("RTF_TO_HTML small +CR-FF", Job::kHtml, small, L"+CR-FF", true);
    add("RTF_TO_HTML medium", Job::kHtml, medium, L"+CR", false);
    add("RTF_TO_HTML +F=40000 (error 6)", Job::kHtml, small, L"+F=40000", true);
    add("RTF_TO_HTML plain", Job::kHtml, L"just text {with} braces", L"", false);
    add("RTF_TO_TXT small", Job::kText, small, L"", false);
    add("RTF_TO_TXT small late", Job::kText, small, L"", true);
    add("RTF_TO_TXT ending with a paragraph", Job::kText, L"{\\rtf1\\ansi one\\par two\\par}", L"",
        false);
    add("RTF_TO_TXT as WordPad writes it", Job::kText,
        L"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
        L"\\viewkind4\\uc1\\pard\\sa200\\sl276\\slmult1\\lang7\\f0\\fs22 Sehr geehrte "
        L"Damen und Herren,\\par\r\nanbei die Unterlagen.\\par\r\n}\r\n",
        L"", true);
    add("RTF_TO_TXT medium", Job::kText, medium, L"", true);
    add("RTF_TO_TXT large", Job::kText, large, L"", false);
    add("RTF_TO_TXT empty", Job::kText, L"", L"", false);
    add("RTF_TO_TXT plain text", Job::kText, L"plain\r\ntext\twith tab", L"", true);
    add("code128", Job::kBarcode, L"AB12345678", L"", false);
    add("code128 late", Job::kBarcode, L"Hello 2024", L"", true);
    add("code128 invalid character (error 5)", Job::kBarcode, L"caf\u00e9\u20ac", L"", false);
    add("code128 too long (error 6)", Job::kBarcode, std::wstring(365, L'z'), L"", true);
    add("INI value", Job::kIni, L"value one", L"", false);
    add("INI value late", Job::kIni, L"second", L"", true);
    add("INI Null default (error 94)", Job::kIni, L"", L"null", false);
    add("BINARY_TO_FILE string", Job::kFile, L"AB\u00e9", L"", false);
    add("BINARY_TO_FILE late", Job::kFile, L"late bytes", L"", true);
    add("BINARY_TO_FILE Null (False)", Job::kFile, L"", L"null", false);
    for (Job& job : jobs) {
        job.endsWithParagraph = job.kind == Job::kText && job.input.size() >= 5 &&
                                job.input.compare(job.input.size() - 5, 5, L"\\par}") == 0;
    }
    return jobs;
}

// The objects one thread (or one apartment) calls.
struct Objects {
    Ptr<_funct> funct;
    Ptr<_FileSysObj> writer;
    bool Create() {
        return SUCCEEDED(stress::CreateFunct(funct.Out())) &&
               SUCCEEDED(stress::CreateFileSysObj(writer.Out()));
    }
};

// Runs a job on `objects`; files go to `scratch` (one per thread, so that threads do not
// share files). Gives the HRESULT and the result as text.
HRESULT Run(const Job& job, Objects& objects, const std::wstring& scratch, std::wstring& out) {
    out.clear();
    Variant result;
    HRESULT hr = S_OK;
    switch (job.kind) {
        case Job::kHtml:
        case Job::kText:
        case Job::kBarcode: {
            Bstr input(job.input), options(job.options), text;
            BSTR passed = input.get();
            BSTR passedOptions = options.get();
            if (job.late) {
                const DISPID member = job.kind == Job::kHtml   ? 0x60030000
                                      : job.kind == Job::kText ? 0x60030001
                                                               : 0x60030002;
                std::vector<VARIANTARG> args = {StringArg(input.get())};
                if (job.kind == Job::kHtml) {
                    args.push_back(StringArg(options.get()));
                }
                hr = stress::InvokeMethod(objects.funct.get(), member, args, &result);
                out = stress::TextOf(result);
            } else {
                hr = job.kind == Job::kHtml
                         ? objects.funct->RTF_TO_HTML(input.get(), &passedOptions, text.Out())
                     : job.kind == Job::kText ? objects.funct->RTF_TO_TXT(input.get(), text.Out())
                                              : objects.funct->code128(&passed, text.Out());
                out = text.Text();
            }
            break;
        }
        case Job::kIni: {
            Bstr file(scratch + L".ini"), section(L"Soak"), key(L"Key"), value(job.input);
            Variant written, fallback;
            if (job.options == L"null") {
                fallback.vt = VT_NULL;
            }
            if (job.late) {
                hr = stress::InvokeMethod(objects.funct.get(), 0x60030003,
                                          {StringArg(file.get()), StringArg(section.get()),
                                           StringArg(key.get()), StringArg(value.get())},
                                          &written);
                if (SUCCEEDED(hr)) {
                    hr = stress::InvokeMethod(objects.funct.get(), 0x60030004,
                                              {StringArg(file.get()), StringArg(section.get()),
                                               StringArg(key.get()), fallback},
                                              &result);
                }
            } else {
                hr = objects.funct->SchreibeINI(file.get(), section.get(), key.get(), value.get(),
                                                &written);
                if (SUCCEEDED(hr)) {
                    hr = objects.funct->LeseINI(file.get(), section.get(), key.get(), fallback,
                                                &result);
                }
            }
            out = stress::TextOf(result);
            break;
        }
        case Job::kFile: {
            Bstr path(scratch + L".bin"), data(job.input);
            Variant value;
            if (job.options == L"null") {
                value.vt = VT_NULL;
            } else {
                value.vt = VT_BSTR;
                value.bstrVal = SysAllocString(job.input.c_str());
            }
            VARIANT_BOOL done = VARIANT_FALSE;
            if (job.late) {
                hr = stress::InvokeMethod(objects.writer.get(), 0x60030000,
                                          {StringArg(path.get()), stress::VariantRefArg(&value)},
                                          &result);
                done = result.vt == VT_BOOL ? result.boolVal : VARIANT_FALSE;
            } else {
                BSTR passed = path.get();
                hr = objects.writer->BINARY_TO_FILE(&passed, &value, &done);
            }
            out = done == VARIANT_TRUE ? L"True" : L"False";
            break;
        }
    }
    return hr;
}

// ---- the threads ----

struct SoakShared {
    bool multithreaded = false;
    const std::vector<Job>* jobs = nullptr;
    HANDLE warmedUp = nullptr;  // semaphore: each thread releases it once
    HANDLE go = nullptr;        // manual-reset event: the timed part starts
    volatile LONG stop = 0;
    HANDLE done = nullptr;  // semaphore: each thread releases it once the timed part ends
    HANDLE exit = nullptr;  // manual-reset event: threads may end
};

struct ThreadResult {
    long long calls = 0;
    long long wrong = 0;
    long long paragraphLoads = 0;
    std::string firstWrong;
};

struct ThreadStart {
    SoakShared* run;
    int index;
    ThreadResult result;
};

DWORD WINAPI SoakThread(void* parameter) {
    auto* start = static_cast<ThreadStart*>(parameter);
    SoakShared& run = *start->run;
    ThreadResult& result = start->result;
    CoInitializeEx(nullptr, run.multithreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
    {
        Objects objects;
        const bool created = objects.Create();
        const std::wstring scratch = stress::TempDir() + L"\\soak-" + std::to_wstring(start->index);
        const std::vector<Job>& jobs = *run.jobs;
        auto call = [&](const Job& job) {
            std::wstring out;
            const HRESULT hr = Run(job, objects, scratch, out);
            ++result.calls;
            if (job.endsWithParagraph) {
                ++result.paragraphLoads;
            }
            if (hr != job.hr || out != job.result) {
                if (result.wrong++ == 0) {
                    result.firstWrong = job.what + ": hr " + std::to_string(hr) + " \"" +
                                        wintest::Narrow(out.substr(0, 60)) + "\"";
                }
            }
        };
        if (!created) {
            result.wrong = 1;
            result.firstWrong = "the objects cannot be created";
        }
        // Warm-up: every job once, so that caches and the thread's control exist.
        for (size_t i = 0; created && i < jobs.size(); ++i) {
            call(jobs[i]);
        }
        ReleaseSemaphore(run.warmedUp, 1, nullptr);
        WaitForSingleObject(run.go, INFINITE);
        // Each thread walks the jobs in its own order.
        unsigned state = 2166136261u ^ static_cast<unsigned>(start->index);
        while (created && run.stop == 0) {
            state = state * 1664525u + 1013904223u;
            call(jobs[(state >> 8) % jobs.size()]);
        }
        ReleaseSemaphore(run.done, 1, nullptr);
        WaitForSingleObject(run.exit, INFINITE);
    }
    CoUninitialize();
    return 0;
}

struct Bytes {
    const std::string* text;
    size_t position;
};

DWORD CALLBACK ReadBytes(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    auto* source = reinterpret_cast<Bytes*>(cookie);
    const size_t n = std::min(source->text->size() - source->position, static_cast<size_t>(wanted));
    source->text->copy(reinterpret_cast<char*>(buffer), n, source->position);
    source->position += n;
    *given = static_cast<LONG>(n);
    return 0;
}

// Heap bytes a bare control of the platform keeps per load of a document that ends with a
// paragraph mark (Wine's keeps the mark's text); the allowance for those loads.
long long PlatformLeakPerLoad(const std::string& document) {
    LoadLibraryW(L"msftedit.dll");
    HWND edit = CreateWindowExW(0, L"RICHEDIT50W", L"", WS_CHILD | ES_MULTILINE, 0, 0, 0, 0,
                                HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (edit == nullptr) {
        return 0;
    }
    auto load = [&] {
        Bytes source{&document, 0};
        EDITSTREAM stream{};
        stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
        stream.pfnCallback = ReadBytes;
        SendMessageW(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
        SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    };
    for (int i = 0; i < 50; ++i) {
        load();
    }
    const long long before = stress::SampleUsage().heapBytes;
    constexpr int kLoads = 400;
    for (int i = 0; i < kLoads; ++i) {
        load();
    }
    const long long after = stress::SampleUsage().heapBytes;
    DestroyWindow(edit);
    return after > before ? (after - before + kLoads - 1) / kLoads : 0;
}

bool SoakRun(bool multithreaded, std::vector<Job>& jobs, double seconds, long long leakPerLoad) {
    const char* model = multithreaded ? "multithreaded" : "apartment-threaded";
    SoakShared run;
    run.multithreaded = multithreaded;
    run.jobs = &jobs;
    run.warmedUp = CreateSemaphoreW(nullptr, 0, kThreads, nullptr);
    run.done = CreateSemaphoreW(nullptr, 0, kThreads, nullptr);
    run.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run.exit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const ProcessUsage before = stress::SampleUsage();

    std::vector<ThreadStart> starts(kThreads);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kThreads; ++i) {
        starts[i].run = &run;
        starts[i].index = i + (multithreaded ? 100 : 0);
        threads.push_back(CreateThread(nullptr, 0, SoakThread, &starts[i], 0, nullptr));
    }
    for (int i = 0; i < kThreads; ++i) {
        WaitForSingleObject(run.warmedUp, INFINITE);
    }
    const ProcessUsage warm = stress::SampleUsage();
    long long warmCalls = 0;
    long long warmParagraphs = 0;
    for (const ThreadStart& s : starts) {
        warmCalls += s.result.calls;
        warmParagraphs += s.result.paragraphLoads;
    }
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t0);
    SetEvent(run.go);
    Sleep(static_cast<DWORD>(seconds * 1000));
    InterlockedExchange(&run.stop, 1);
    for (int i = 0; i < kThreads; ++i) {
        WaitForSingleObject(run.done, INFINITE);
    }
    QueryPerformanceCounter(&t1);
    const ProcessUsage end = stress::SampleUsage();
    SetEvent(run.exit);
    WaitForMultipleObjects(kThreads, threads.data(), TRUE, INFINITE);
    for (HANDLE thread : threads) {
        CloseHandle(thread);
    }
    // COM's host apartment of the multithreaded run keeps its objects' thread state until
    // the process ends; a moment for the apartments to go.
    Sleep(200);
    const ProcessUsage after = stress::SampleUsage();

    long long calls = 0;
    long long wrong = 0;
    long long paragraphLoads = 0;
    std::string firstWrong;
    for (const ThreadStart& s : starts) {
        calls += s.result.calls;
        wrong += s.result.wrong;
        paragraphLoads += s.result.paragraphLoads;
        if (firstWrong.empty()) {
            firstWrong = s.result.firstWrong;
        }
    }
    const double elapsed =
        static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart);
    const long long timedCalls = calls - warmCalls;
    std::printf("%s: %d threads, %lld calls in %.1f s = %.1f calls per second, %lld wrong\n", model,
                kThreads, timedCalls, elapsed, static_cast<double>(timedCalls) / elapsed, wrong);
    std::printf(
        "  before threads: %s\n  after warm-up:  %s\n  at the end:     %s\n"
        "  threads gone:   %s\n",
        stress::Describe(before).c_str(), stress::Describe(warm).c_str(),
        stress::Describe(end).c_str(), stress::Describe(after).c_str());

    bool ok = Check(wrong == 0, std::string(model) + ": results equal single-threaded ones (" +
                                    std::to_string(wrong) + " differ, first: " + firstWrong + ")");
    // Growth while the threads run, beyond what the platform's own control keeps per load of
    // a document ending with a paragraph mark, and beyond heap slack.
    const long long slack = 512 * 1024;
    const long long platform = leakPerLoad * (paragraphLoads - warmParagraphs);
    const long long growth = end.heapBytes - warm.heapBytes;
    std::printf(
        "  heap growth while running: %lld bytes (the platform's control keeps %lld bytes"
        " per load of a document ending with a paragraph: %lld for %lld such loads)\n",
        growth, leakPerLoad, platform, paragraphLoads - warmParagraphs);
    ok = Check(growth <= platform + slack, std::string(model) + ": no heap growth while running") &&
         ok;
    ok = Check(end.handles - warm.handles <= 16,
               std::string(model) + ": no handle growth while running") &&
         ok;
    // Thread state goes with the threads (the multithreaded run's host apartment keeps one
    // control, which COM's host thread owns until the process ends).
    ok = Check(after.controls <= before.controls + (multithreaded ? 1 : 0),
               std::string(model) + ": the threads' controls are gone with them") &&
         ok;
    const long long left = after.heapBytes - before.heapBytes;
    std::printf("  heap left behind by the threads: %lld bytes\n", left);
    ok = Check(left <= leakPerLoad * paragraphLoads + 2 * slack,
               std::string(model) + ": the threads leave no heap behind") &&
         ok;
    CloseHandle(run.warmedUp);
    CloseHandle(run.done);
    CloseHandle(run.go);
    CloseHandle(run.exit);
    return ok;
}

// ---- one long-lived thread ----

// What a thread that converts small documents all day may add to the heap per call.
constexpr long long kLongLivedCalls = 30000;  // at least
constexpr double kLongLivedBytesPerCall = 32;

// The small RTF_TO_TXT documents of the mix, and a small table: what the thread converts.
std::vector<Job> LongLivedJobs(const std::vector<Job>& mix) {
    std::vector<Job> jobs;
    for (const Job& job : mix) {
        if (job.kind == Job::kText && job.input.size() < 1024) {
            jobs.push_back(job);
        }
    }
    Job table;
    table.what = "RTF_TO_TXT small table";
    table.kind = Job::kText;
    table.input =
        L"{\\rtf1\\ansi Prices:\\par\\trowd\\cellx2000\\cellx4000\\intbl Tea\\cell 2.50\\cell\\row"
        L"\\trowd\\cellx2000\\cellx4000\\intbl Coffee\\cell 3.00\\cell\\row\\pard Thank you.\\par}";
    jobs.push_back(table);
    return jobs;
}

struct LongLivedRun {
    const std::vector<Job>* jobs = nullptr;
    double seconds = 0;
    long long calls = 0;
    long long wrong = 0;
    std::string firstWrong;
    ProcessUsage warm;
    ProcessUsage end;
    double elapsed = 0;
};

DWORD WINAPI LongLivedThread(void* parameter) {
    auto* run = static_cast<LongLivedRun*>(parameter);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        Objects objects;
        if (!objects.Create()) {
            run->wrong = 1;
            run->firstWrong = "the objects cannot be created";
        }
        const std::wstring scratch = stress::TempDir() + L"\\long-lived";
        size_t next = 0;
        auto call = [&] {
            const Job& job = (*run->jobs)[next++ % run->jobs->size()];
            std::wstring out;
            if (Run(job, objects, scratch, out) != job.hr || out != job.result) {
                if (run->wrong++ == 0) {
                    run->firstWrong = job.what + ": \"" + wintest::Narrow(out.substr(0, 60)) + "\"";
                }
            }
        };
        // Warm-up: the thread's control and the caches of COM and the heap exist.
        for (int i = 0; run->wrong == 0 && i < 500; ++i) {
            call();
        }
        run->warm = stress::SampleUsage();
        LARGE_INTEGER frequency, t0, now;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&t0);
        const auto timeout = static_cast<LONGLONG>(run->seconds * frequency.QuadPart);
        do {
            for (int i = 0; i < 100; ++i) {
                call();
            }
            run->calls += 100;
            QueryPerformanceCounter(&now);
        } while (run->wrong == 0 &&
                 (now.QuadPart - t0.QuadPart < timeout || run->calls < kLongLivedCalls));
        run->elapsed = static_cast<double>(now.QuadPart - t0.QuadPart) /
                       static_cast<double>(frequency.QuadPart);
        run->end = stress::SampleUsage();
    }
    CoUninitialize();
    return 0;
}

bool LongLivedThreadRun(const std::vector<Job>& jobs, double seconds) {
    LongLivedRun run;
    run.seconds = seconds;
    run.jobs = &jobs;
    HANDLE thread = CreateThread(nullptr, 0, LongLivedThread, &run, 0, nullptr);
    if (!Check(thread != nullptr, "long-lived thread: started")) {
        return false;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    const long long growth = run.end.heapBytes - run.warm.heapBytes;
    const double perCall = run.calls > 0 ? static_cast<double>(growth) / run.calls : 0;
    std::printf(
        "long-lived thread, %zu small RTF_TO_TXT documents in turn: %lld calls in %.1f s = %.0f "
        "calls per second, %lld wrong\n  after warm-up:  %s\n  at the end:     %s\n"
        "  heap growth: %lld bytes = %.1f bytes per call\n",
        jobs.size(), run.calls, run.elapsed, static_cast<double>(run.calls) / run.elapsed,
        run.wrong, stress::Describe(run.warm).c_str(), stress::Describe(run.end).c_str(), growth,
        perCall);
    bool ok = Check(
        run.wrong == 0,
        "long-lived thread: results equal single-threaded ones (first: " + run.firstWrong + ")");
    ok = Check(run.calls >= kLongLivedCalls, "long-lived thread: at least 30,000 calls") && ok;
    ok = Check(perCall <= kLongLivedBytesPerCall,
               "long-lived thread: at most 32 bytes of heap per call") &&
         ok;
    return Check(run.end.handles <= run.warm.handles + 4, "long-lived thread: no handle growth") &&
           ok;
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::printf("CoInitializeEx failed\n");
        return 2;
    }
    double seconds = 30;
    wchar_t value[32] = {};
    if (GetEnvironmentVariableW(L"PLENQ_SOAK_SECONDS", value, ARRAYSIZE(value)) > 0) {
        seconds = _wtof(value);
    }
    std::vector<Job> jobs = MakeJobs();
    std::vector<Job> longLived = LongLivedJobs(jobs);
    {
        // The reference: every job once, in this thread alone.
        Objects objects;
        if (!Check(objects.Create(), "create both servers")) {
            return wintest::Summary();
        }
        const std::wstring scratch = stress::TempDir() + L"\\soak-reference";
        for (std::vector<Job>* list : {&jobs, &longLived}) {
            for (Job& job : *list) {
                job.hr = Run(job, objects, scratch, job.result);
            }
        }
    }
    const long long leak = PlatformLeakPerLoad("{\\rtf1\\ansi one\\par two\\par}");
    SoakRun(false, jobs, seconds, leak);
    SoakRun(true, jobs, seconds, leak);
    LongLivedThreadRun(longLived, seconds);
    CoUninitialize();
    return wintest::Summary();
}
