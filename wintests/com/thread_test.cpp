// Threads: each apartment has its own converter and rich-edit state, shared by the objects of
// that thread. Two threads convert different documents at the same time, each with two
// objects used in turn; any mix-up between them shows as a wrong result.
#include <windows.h>

#include <objbase.h>

#include <string>
#include <vector>

#include "check.h"
#include "plenq_zorvik_h.h"
#include "servers.h"

namespace wintest {

std::wstring Code128(const std::vector<int>& codes);

namespace {

constexpr int kRounds = 150;

struct Work {
    std::wstring rtf;
    std::wstring options;
    std::wstring html;
    std::wstring text;
    // Filled by the thread.
    int wrong = 0;
    std::string firstProblem;
};

void Note(Work* work, const std::string& problem) {
    if (work->wrong++ == 0) {
        work->firstProblem = problem;
    }
}

DWORD WINAPI Run(void* parameter) {
    Work* work = static_cast<Work*>(parameter);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Note(work, "CoInitializeEx");
        return 0;
    }
    {
        Ptr<_funct> objects[2];
        for (Ptr<_funct>& object : objects) {
            if (FAILED(CoCreateInstance(FunctServer().clsid, nullptr, CLSCTX_INPROC_SERVER,
                                        FunctServer().iid, object.OutVoid()))) {
                Note(work, "CoCreateInstance");
            }
        }
        for (int round = 0; round < kRounds && objects[0] && objects[1]; ++round) {
            _funct* object = objects[round % 2].get();
            Bstr rtf(work->rtf), options(work->options), html, text;
            BSTR passed = options.get();
            if (FAILED(object->RTF_TO_HTML(rtf.get(), &passed, html.Out())) ||
                html.Text() != work->html) {
                Note(work, "RTF_TO_HTML gave \"" + Narrow(html.Text()) + "\"");
            }
            // The plain-text path keeps a control per thread; it is slower, so every tenth round.
            if (round % 10 == 0 &&
                (FAILED(object->RTF_TO_TXT(rtf.get(), text.Out())) || text.Text() != work->text)) {
                Note(work, "RTF_TO_TXT gave \"" + Narrow(text.Text()) + "\"");
            }
        }
    }
    CoUninitialize();
    return 0;
}

}  // namespace

void RunThreadTests() {
    Work works[2] = {
        {L"{\\rtf1\\ansi \\b bold\\b0  text\\par more}",
         L"",
         L"<b>bold</b> text<br>more",
         L"bold text\r\nmore",
         0,
         {}},
        {L"{\\rtf1\\ansi \\i one\\par two\\par}",
         L"+CR",
         L"<i>one<br>\r\ntwo</i>",
         L"one\r\ntwo",
         0,
         {}},
    };
    HANDLE threads[2] = {};
    for (int i = 0; i < 2; ++i) {
        threads[i] = CreateThread(nullptr, 0, Run, &works[i], 0, nullptr);
        Check(threads[i] != nullptr, "CreateThread");
    }
    for (HANDLE thread : threads) {
        if (thread != nullptr) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
    for (int i = 0; i < 2; ++i) {
        Check(works[i].wrong == 0, "thread " + std::to_string(i) + ": " +
                                       std::to_string(works[i].wrong) +
                                       " wrong results, first: " + works[i].firstProblem);
    }
}

}  // namespace wintest
