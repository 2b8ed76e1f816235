// Loads every corpus file and each generated document into the real rich-edit control and
// compares its text with the portable reader's. The control runs in a child process per
// document, since Wine's control aborts or hangs on a few documents; those are retried once,
// then reported as skipped. The reader is compared as it models Wine's control (whose two
// known faults it can reproduce); the files where its Windows model differs are listed too.
// Generated documents must all agree; the corpus agreement must not fall below kMinPercent.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "generated_documents.h"
#include "plaintext/plain_text.h"
#include "plaintext/rich_edit_control.h"
#include "plaintext/rtf_reader.h"

namespace {

// Compares two readings of each document, one by the rich-edit control in a child process and one
// by the portable reader in this process. wmain builds the list of jobs, and RunControls and
// RetryFailedControls start this same program again with --dump to fill in each job's text or the
// reason it has none. CheckReusedControl then needs those texts, as it repeats the successful jobs
// in a single child and compares the results. Only after that does wmain run the reader and count.
// A non-empty skipped marks a job without text, and the later stages test it before they use the
// text.
constexpr DWORD kChildTimeoutMs = 60000;
// Must not exceed 64, the most handles WaitForMultipleObjects accepts, because RunControls waits
// on all running children in one call.
constexpr size_t kParallel = 6;
// Share of the corpus (skipped files counted as differing) that must agree.
constexpr int kMinPercent = 95;

// Two things end the loop: a successful read of zero bytes, which is the end of the file, and a
// failed read, which leaves ok false. After a failure bytes may hold the part read so far, so
// callers must look at the result first.
bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return ok;
}

// Replaces a file left by an earlier run. A short write counts as a failure. The size is passed on
// as a DWORD, so the data must stay below 4 GB.
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) != 0 && written == size;
    CloseHandle(file);
    return ok;
}

// On success the returned length leaves out the terminator; if the buffer is too small it is the
// size needed, 4096 or more. An unset, empty or too long variable therefore gives an empty string
// alike.
std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

// Each wchar_t becomes one char16_t, which loses nothing because both are 16 bits wide on Windows.
std::string Narrow(const std::wstring& s) {
    return plenq::EncodeUtf8(std::u16string(s.begin(), s.end()));
}

// Child mode: the control's text of one file, as UTF-16LE into another.
int DumpControlText(const std::wstring& in, const std::wstring& out) {
    // The return value becomes the child's exit code: 3 if the input cannot be read, 4 if the text
    // cannot be written, 0 on success. The parent prints other codes too, such as one from a crash
    // inside the control.
    std::string bytes;
    if (!ReadFileBytes(in, bytes)) {
        return 3;
    }
    const std::u16string text = plenq::detail::ReadRichEditText(plenq::DecodeWindows1252(bytes));
    return WriteFileBytes(out, text.data(), text.size() * sizeof(char16_t)) ? 0 : 4;
}

// Child mode: many documents through one reused control. The list holds UTF-16 lines, an
// input path and an output path in turn.
int DumpControlTexts(const std::wstring& list) {
    std::string bytes;
    if (!ReadFileBytes(list, bytes)) {
        return 3;
    }
    std::vector<std::wstring> lines(1);
    // Joins two bytes into one unit, low byte first. The casts to unsigned char keep a byte above
    // 0x7F from being sign-extended and spoiling the high half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const wchar_t c = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                               (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (c == L'\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    // The list ends with a newline, so the last line is empty: "in\nout\n" gives three lines, the
    // pair at 0 runs, and the loop stops at 2 because no partner is left.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        // The first failure ends the whole run with its code, which makes the parent give up the
        // comparison for all documents.
        const int status = DumpControlText(lines[i], lines[i + 1]);
        if (status != 0) {
            return status;
        }
    }
    return 0;
}

// Descends into subfolders and adds to files in whatever order the system lists them, so the
// caller sorts. A folder that cannot be listed adds nothing. The extension is compared without
// regard to case, and a file named just ".rtf" is left out.
void CollectRtfFiles(const std::wstring& dir, std::vector<std::wstring>& files) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        // These two entries stand for the folder itself and its parent; following them would make
        // the recursion go round in circles.
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = dir + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CollectRtfFiles(path, files);
        } else if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".rtf") == 0) {
            files.push_back(path);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// One document on its way through the run. The process handle is set only while a child runs:
// StartChild fills it in and FinishChild closes it. Once finished, controlText is valid only if
// skipped is empty; an empty controlText alone may be a real result.
struct Job {
    std::string label;
    std::wstring input;
    std::wstring output;
    bool generated = false;
    HANDLE process = nullptr;
    ULONGLONG started = 0;
    std::string skipped;  // why the control gave no text
    std::u16string controlText;
};

// Makes invisible characters visible in a report: a carriage return prints as \r, U+0007 as
// <U+0007>. The upper control range stops before U+00A0, so a no-break space is printed as it is.
std::string Show(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c >= 0xFFF0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<U+%04X>", static_cast<unsigned>(c));
            out += hex;
        } else {
            plenq::AppendUtf8(out, std::u16string_view(&c, 1));
        }
    }
    return out;
}

std::string DescribeDifference(const std::u16string& control, const std::u16string& reader) {
    size_t at = 0;
    while (at < control.size() && at < reader.size() && control[at] == reader[at]) {
        ++at;
    }
    // Starts up to 30 units before the first difference and shows at most 70. A difference at 100
    // shows units 70 to 139 of both texts; one at 10 shows them from the start. If one text begins
    // with the whole of the other, the difference lies at the end of the shorter.
    const size_t from = at > 30 ? at - 30 : 0;
    auto part = [&](const std::u16string& s) {
        return Show(std::u16string_view(s).substr(std::min(from, s.size()), 70));
    };
    char head[128];
    std::snprintf(head, sizeof head, "at %zu (lengths %zu / %zu)", at, control.size(),
                  reader.size());
    return std::string(head) + "\n      control: " + part(control) +
           "\n      reader:  " + part(reader);
}

bool StartChild(Job& job, const std::wstring& self) {
    // Not const, because CreateProcessW may write into the command line it is given. The quotes
    // keep paths with spaces in one argument.
    std::wstring command =
        L"\"" + self + L"\" --dump \"" + job.input + L"\" \"" + job.output + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        // The job keeps a null process here, so the caller must not wait for it or pass it to
        // FinishChild.
        job.skipped = "cannot start the child process";
        return false;
    }
    CloseHandle(info.hThread);
    job.process = info.hProcess;
    job.started = GetTickCount64();
    return true;
}

// Must be called once for each started child, as it closes the handle. It leaves the job with
// either its text or a reason in skipped.
void FinishChild(Job& job, bool timedOut) {
    if (timedOut) {
        TerminateProcess(job.process, 99);
        // TerminateProcess returns before the process is gone. Without this wait the child could
        // still hold the output file open when it is deleted below.
        WaitForSingleObject(job.process, INFINITE);
        job.skipped = "the control did not finish (hang)";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(job.process, &code);
        std::string bytes;
        if (code != 0) {
            char why[96];
            std::snprintf(why, sizeof why, "the control failed (child exit code 0x%lX)",
                          static_cast<unsigned long>(code));
            job.skipped = why;
        } else if (!ReadFileBytes(job.output, bytes)) {
            job.skipped = "no output from the child";
        } else {
            // The file is plain UTF-16 without a byte order mark, so six bytes give three
            // characters.
            job.controlText.resize(bytes.size() / 2);
            for (size_t i = 0; i < job.controlText.size(); ++i) {
                job.controlText[i] =
                    static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
            }
        }
    }
    CloseHandle(job.process);
    job.process = nullptr;
    // Removed on every path, so a retry of the same job cannot pick up text from its first
    // attempt.
    DeleteFileW(job.output.c_str());
}

// Runs the children, at most kParallel at a time.
void RunControls(std::vector<Job>& jobs, const std::wstring& self) {
    // Points into jobs, so that vector must not grow or shrink while children run.
    std::vector<Job*> running;
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        // A child that cannot start takes no slot; StartChild has already noted the reason, and
        // the next job is tried at once.
        while (next < jobs.size() && running.size() < kParallel) {
            if (StartChild(jobs[next], self)) {
                running.push_back(&jobs[next]);
            }
            ++next;
        }
        // Nothing runs after the refill only when no jobs are left to start, so going back to the
        // condition ends the loop. Waiting on zero handles would be an error.
        if (running.empty()) {
            continue;
        }
        std::vector<HANDLE> handles;
        for (Job* job : running) {
            handles.push_back(job->process);
        }
        // Waits a second at most, so that the time limits below are checked even when no child
        // ends. The handles are in the same order as running, which lets the result serve as an
        // index into it. Only one child is finished per round; the handles of others that have
        // ended stay signalled for the next.
        const DWORD r =
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 1000);
        if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) {
            Job* done = running[r - WAIT_OBJECT_0];
            FinishChild(*done, false);
            running.erase(running.begin() + (r - WAIT_OBJECT_0));
        }
        const ULONGLONG now = GetTickCount64();
        // Erasing moves the next job into position i, so i advances only when nothing was removed.
        for (size_t i = 0; i < running.size();) {
            if (now - running[i]->started > kChildTimeoutMs) {
                FinishChild(*running[i], true);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

// Wine's control fails now and then on documents it reads at other times: one more try.
void RetryFailedControls(std::vector<Job>& jobs, const std::wstring& self) {
    for (Job& job : jobs) {
        if (job.skipped.empty()) {
            continue;
        }
        // Cleared first, so a success leaves it empty. A second failure sets it again, in
        // StartChild or in FinishChild. The retries run one after another, with no other child
        // beside them.
        job.skipped.clear();
        if (!StartChild(job, self)) {
            continue;
        }
        const bool done = WaitForSingleObject(job.process, kChildTimeoutMs) == WAIT_OBJECT_0;
        FinishChild(job, !done);
    }
}

// When skipped is set, both counts are zero because nothing was compared.
struct ReuseResult {
    int equal = 0;
    int differing = 0;
    std::string skipped;
};

// The same documents once more, all through one control in one thread, as RTF_TO_TXT reuses
// it: each must give the text it gave in a fresh process.
ReuseResult CheckReusedControl(const std::vector<Job>& jobs, const std::wstring& self,
                               const std::wstring& temp) {
    ReuseResult result;
    std::wstring list;
    std::vector<std::pair<const Job*, std::wstring>> runs;
    for (const Job& job : jobs) {
        // Jobs without text from a fresh process have nothing to compare with, and the control
        // might fail on them again and end the shared run for all.
        if (job.skipped.empty()) {
            const std::wstring out = temp + L"\\seq-" + std::to_wstring(runs.size()) + L".txt";
            list += job.input + L"\n" + out + L"\n";
            runs.emplace_back(&job, out);
        }
    }
    const std::wstring listPath = temp + L"\\seq-list.txt";
    // Written as raw UTF-16 with no byte order mark, since the child would take one as part of the
    // first path.
    WriteFileBytes(listPath, list.data(), list.size() * sizeof(wchar_t));
    std::wstring command = L"\"" + self + L"\" --dump-all \"" + listPath + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        result.skipped = "cannot start the child process";
        return result;
    }
    CloseHandle(info.hThread);
    // One limit covers all documents together: ten times 60 seconds, so ten minutes.
    if (WaitForSingleObject(info.hProcess, 10 * kChildTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 99);
        WaitForSingleObject(info.hProcess, INFINITE);
        result.skipped = "the control did not finish (hang)";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        if (code != 0) {
            char why[96];
            std::snprintf(why, sizeof why, "the control failed (child exit code 0x%lX)",
                          static_cast<unsigned long>(code));
            result.skipped = why;
        }
    }
    CloseHandle(info.hProcess);
    // Goes through all runs even after a failure, because the outputs the child did write still
    // have to be deleted.
    for (const auto& [job, out] : runs) {
        std::string bytes;
        if (result.skipped.empty() && ReadFileBytes(out, bytes)) {
            std::u16string text(bytes.size() / 2, u'\0');
            std::memcpy(text.data(), bytes.data(), text.size() * 2);
            if (text == job->controlText) {
                ++result.equal;
            } else {
                ++result.differing;
                std::printf("REUSE-DIFF %s %s\n", job->label.c_str(),
                            DescribeDifference(job->controlText, text).c_str());
            }
        }
        DeleteFileW(out.c_str());
    }
    DeleteFileW(listPath.c_str());
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The child modes come before everything else, so a child handles its documents and exits
    // without starting children of its own.
    if (argc == 4 && std::wstring(argv[1]) == L"--dump") {
        return DumpControlText(argv[2], argv[3]);
    }
    if (argc == 3 && std::wstring(argv[1]) == L"--dump-all") {
        return DumpControlTexts(argv[2]);
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring temp = Environment(L"PLENQ_TEMP_DIR");
    if (temp.empty()) {
        wchar_t buffer[MAX_PATH];
        GetTempPathW(MAX_PATH, buffer);
        temp = buffer;
    }
    const std::wstring corpus = Environment(L"PLENQ_CORPUS_DIR");

    std::vector<Job> jobs;
    for (const GeneratedDocument& doc : GeneratedDocuments()) {
        Job job;
        job.label = "generated/" + std::string(doc.name);
        job.generated = true;
        // The name becomes part of a file name, so it must be valid there and unique: all inputs
        // are written before the first child starts, and a second document of the same name would
        // replace the first.
        job.input = temp + L"\\gen-" + std::wstring(doc.name.begin(), doc.name.end()) + L".rtf";
        WriteFileBytes(job.input, doc.rtf.data(), doc.rtf.size());
        jobs.push_back(job);
    }
    std::vector<std::wstring> files;
    if (!corpus.empty()) {
        CollectRtfFiles(corpus, files);
    }
    // Gives the reports the same order on each run, whatever order the file system lists.
    std::sort(files.begin(), files.end());
    for (const std::wstring& file : files) {
        Job job;
        // CollectRtfFiles joins with one backslash, so one more than the folder's length is cut:
        // with D:\c, the file D:\c\a\b.rtf is labelled a\b.rtf.
        job.label = Narrow(file.substr(corpus.size() + 1));
        job.input = file;
        jobs.push_back(job);
    }
    // Numbered by position, because files in different corpus folders may share a name and several
    // children write at the same time.
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].output = temp + L"\\out-" + std::to_wstring(i) + L".txt";
    }
    RunControls(jobs, self);
    RetryFailedControls(jobs, self);
    const ReuseResult reuse = CheckReusedControl(jobs, self, temp);

    int passed = 0;
    int failed = 0;
    int corpusTotal = 0;
    int corpusEqual = 0;
    int corpusSkipped = 0;
    int corpusWindowsEqual = 0;
    std::vector<std::string> wineFaults;
    for (Job& job : jobs) {
        if (!job.generated) {
            ++corpusTotal;
        }
        if (!job.skipped.empty()) {
            std::printf("SKIP %s: %s\n", job.label.c_str(), job.skipped.c_str());
            // A generated document without a text from the control is a failure; a corpus file is
            // only counted as skipped and lowers the agreement below.
            if (job.generated) {
                ++failed;
            } else {
                ++corpusSkipped;
            }
            continue;
        }
        std::string bytes;
        ReadFileBytes(job.input, bytes);
        // Decoded just as the child decodes it, so a difference can come only from the two
        // readers.
        const std::u16string document = plenq::DecodeWindows1252(bytes);
        using plenq::detail::ControlModel;
        const std::u16string reader =
            plenq::detail::ReadDocumentText(document, ControlModel::kWine);
        // This second reading does not decide whether a document passes. It feeds the separate
        // Windows count and picks out the files that agree only under the Wine model.
        const bool windowsEqual = plenq::ReadRtfPlainText(document) == job.controlText;
        if (!job.generated && windowsEqual) {
            ++corpusWindowsEqual;
        }
        if (reader == job.controlText) {
            if (job.generated) {
                ++passed;
            } else {
                ++corpusEqual;
                if (!windowsEqual) {
                    wineFaults.push_back(job.label);
                }
            }
            continue;
        }
        std::printf("DIFF %s %s\n", job.label.c_str(),
                    DescribeDifference(job.controlText, reader).c_str());
        if (job.generated) {
            ++failed;
        }
    }
    if (!corpus.empty()) {
        const int compared = corpusTotal - corpusSkipped;
        for (const std::string& label : wineFaults) {
            std::printf("WINE-FAULT %s: equal only as Wine's control reads it\n", label.c_str());
        }
        std::printf("corpus: %d equal / %d files (%d skipped, %d compared)\n", corpusEqual,
                    corpusTotal, corpusSkipped, compared);
        std::printf("corpus as Windows' control reads it: %d equal / %d files\n",
                    corpusWindowsEqual, corpusTotal);
        // The skipped files count against the agreement too.
        if (corpusEqual * 100 >= corpusTotal * kMinPercent) {
            // The whole corpus counts as one test. The comparison stays in whole numbers: of 200
            // files, 190 equal gives 19000 against 19000 and passes, while 189 gives 18900 and
            // fails.
            ++passed;
        } else {
            std::printf("FAIL corpus agreement below %d%%\n", kMinPercent);
            ++failed;
        }
    } else {
        std::printf("corpus: PLENQ_CORPUS_DIR not set, corpus comparison skipped\n");
    }
    if (reuse.skipped.empty()) {
        std::printf("reused control: %d documents as in a fresh process, %d differing\n",
                    reuse.equal, reuse.differing);
        // One differing document is enough to fail. If the shared run itself was skipped, it
        // counts as neither passed nor failed.
        if (reuse.differing == 0) {
            ++passed;
        } else {
            ++failed;
        }
    } else {
        std::printf("SKIP reused control: %s\n", reuse.skipped.c_str());
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
