// plenq-zorvik.exe run as a Windows user runs it: file and folder names beyond the ANSI code
// page, batches on several threads, outputs replaced in one step, CR LF text, statuses.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Drives the built tool as a child process and judges it by its exit status, its captured output
// and the files it leaves. Tool writes the input file, starts the process with three redirected
// handles, waits, and reads the captured files back into a Run; Check counts each verdict. The
// steps in main build on each other in one folder tree: the second batch meets the outputs of the
// first, and later steps read sources that earlier ones rewrote or added. PLENQ_TEMP_DIR and
// PLENQ_BUILD_DIR must be set before the start.
int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL %s\n", what.c_str());
    }
}

std::string Utf8(const std::wstring& text) {
    // WideCharToMultiByte fails for a length of 0, so empty text is answered here. With an
    // explicit length the size it reports counts no terminator.
    if (text.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring Environment(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD n = GetEnvironmentVariableW(name, value, 32768);
    // An unset variable gives 0 and one that does not fit gives the size it would need; both come
    // back as an empty string.
    return n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The file's bytes, or "<missing ERROR>". Wine may release the handles of a process that has
// ended a little later, so a file still shared with it is tried again for a while.
std::string ReadBytes(const std::wstring& path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    // At 25 ms a try this waits about five seconds in all; any other error, such as a missing
    // file, ends the loop at once.
    for (int attempt = 0; attempt < 200; ++attempt) {
        file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) {
            break;
        }
        Sleep(25);
    }
    if (file == INVALID_HANDLE_VALUE) {
        // A file that is not there reads as "<missing 2>" (ERROR_FILE_NOT_FOUND), so a comparison
        // with expected content simply fails, and main can test for the prefix.
        return "<missing " + std::to_string(GetLastError()) + ">";
    }
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        bytes.append(buffer, n);
    }
    CloseHandle(file);
    return bytes;
}

struct Run {
    // Stays when the process cannot be started, and so fails the checks for 0, 2 and 3.
    DWORD status = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

std::wstring g_tool;
std::wstring g_scratch;

// Runs the tool with the arguments (none may end in a backslash or hold a quote), standard
// input from `input`, standard output and error caught in files.
Run Tool(const std::vector<std::wstring>& args, const std::string& input = "") {
    std::wstring line = L"\"" + g_tool + L"\"";
    for (const std::wstring& arg : args) {
        // The quotes keep a path with a space, such as the input folder, one argument. A backslash
        // right before the closing quote would escape it, hence the condition on the arguments.
        line += L" \"" + arg + L"\"";
    }
    const std::wstring in = g_scratch + L"\\stdin.bin";
    const std::wstring out = g_scratch + L"\\stdout.bin";
    const std::wstring err = g_scratch + L"\\stderr.bin";
    WriteBytes(in, input);
    // The child gets only handles created as inheritable, and CreateProcessW must also be called
    // with inheritance on.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    auto open = [&inherit](const std::wstring& path, DWORD access, DWORD disposition) {
        return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE handles[3] = {open(in, GENERIC_READ, OPEN_EXISTING),
                         open(out, GENERIC_WRITE, CREATE_ALWAYS),
                         open(err, GENERIC_WRITE, CREATE_ALWAYS)};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION process{};
    Run run;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. With no application name given, the quoted first word names the program.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process)) {
        // After two minutes the wait gives up; the exit code is then 259 (STILL_ACTIVE), which no
        // status check accepts.
        WaitForSingleObject(process.hProcess, 120000);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The two output handles have write access, and ReadBytes shares its files for reading only,
    // so they must be closed before the captured text can be opened.
    for (HANDLE handle : handles) {
        CloseHandle(handle);
    }
    run.out = ReadBytes(out);
    run.err = ReadBytes(err);
    return run;
}

bool HasTemporaryFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool any = false;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        // Tested before the directory flag, so a folder with this prefix counts as well. The
        // search goes on after a hit, which leaves one way out, past FindClose.
        if (name.rfind(L".plenq-zorvik-", 0) == 0) {
            any = true;
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            any = any || HasTemporaryFiles(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return any;
}

const char kGood[] = "{\\rtf1 hello \\b world\\b0}";
// The tool ends each result with a line end (LF for HTML, the text's own for text).
const char kGoodHtml[] = "hello <b>world</b>\n";

}  // namespace

int main() {
    g_scratch = Environment(L"PLENQ_TEMP_DIR");
    g_tool = Environment(L"PLENQ_BUILD_DIR") + L"\\cli\\plenq-zorvik.exe";
    // The scratch path is tested before "\cli" is appended, after which it could not be empty.
    if (g_scratch.empty() || GetFileAttributesW(g_tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("FAIL no tool at %s or no PLENQ_TEMP_DIR\n", Utf8(g_tool).c_str());
        return 1;
    }
    g_scratch += L"\\cli";
    CreateDirectoryW(g_scratch.c_str(), nullptr);

    // Names outside every ANSI code page: Greek, a check mark, a character beyond the BMP.
    const std::wstring in = g_scratch + L"\\in \u0394";
    const std::wstring deep = in + L"\\sub \u2713";
    const std::wstring out = g_scratch + L"\\out \u0394";
    CreateDirectoryW(in.c_str(), nullptr);
    CreateDirectoryW(deep.c_str(), nullptr);
    WriteBytes(in + L"\\caf\u00E9 \u20AC.rtf", kGood);
    WriteBytes(deep + L"\\\U0001F600.RTF", "{\\rtf1 deep}");
    WriteBytes(in + L"\\skip.txt", "not RTF by name");

    // Status 0 needs an output folder without results of an earlier run: the next batch, again
    // without --force, is expected to end with 2 because of them.
    Run run = Tool({L"html", L"-r", L"--out-dir", out, L"-j", L"4", in});
    Check(run.status == 0,
          "batch to an out-dir: status " + std::to_string(run.status) + ", " + run.err);
    Check(ReadBytes(out + L"\\caf\u00E9 \u20AC.html") == kGoodHtml, "output beside the input name");
    Check(ReadBytes(out + L"\\sub \u2713\\\U0001F600.html") == "deep\n", "mirrored subfolder");
    Check(ReadBytes(out + L"\\skip.html").rfind("<missing", 0) == 0,
          "only *.rtf taken from a folder");

    run = Tool({L"html", L"-r", L"--out-dir", out, in});
    Check(run.status == 2, "existing outputs kept: status " + std::to_string(run.status));
    Check(run.err.find("exists already") != std::string::npos &&
              run.err.find(Utf8(L"caf\u00E9 \u20AC.html")) != std::string::npos,
          "message names the output in UTF-8: " + run.err);
    // New content tells a replaced output from a kept one: "new" against the earlier "hello
    // <b>world</b>".
    WriteBytes(in + L"\\caf\u00E9 \u20AC.rtf", "{\\rtf1 new}");
    run = Tool({L"html", L"-r", L"--force", L"--out-dir", out, in});
    Check(run.status == 0 && ReadBytes(out + L"\\caf\u00E9 \u20AC.html") == "new\n",
          "--force replaces: status " + std::to_string(run.status) + ", " + run.err);

    const std::wstring bad = in + L"\\bad \u0394.rtf";
    WriteBytes(bad, "{\\rtf1{\\colortbl;\\redx\\green0\\blue0;}x}");
    // The output of the second file exists already; with -f it must add no message, so standard
    // error is exactly the one line about the bad file while the whole run ends with 3.
    run = Tool({L"html", L"--out-dir", out, L"-f", bad, in + L"\\caf\u00E9 \u20AC.rtf"});
    Check(run.status == 3, "failing file: status " + std::to_string(run.status));
    // Standard error is in text mode, as for Windows programs: lines end in CR LF.
    Check(run.err == "plenq-zorvik: " + Utf8(bad) + ": error 13: Type mismatch\r\n",
          "error names the file: " + run.err);
    Check(!HasTemporaryFiles(g_scratch), "no temporary file left");

    const std::wstring lines = g_scratch + L"\\lines \u2713.rtf";
    WriteBytes(lines, "{\\rtf1 one\\par two}");
    run = Tool({L"text", lines});
    Check(run.status == 0 && run.out == "one\r\ntwo\r\n", "text has CR LF by default: " + run.out);
    // A text batch. One thread: rich-edit controls on several threads at once can fault
    // inside Wine's text shaping (usp10), which says nothing about the tool.
    const std::wstring texts = g_scratch + L"\\texts";
    // The file that failed as HTML is still in this folder, so status 0 also requires that the
    // text conversion accept it.
    run = Tool({L"text", L"-r", L"--out-dir", texts, L"-j", L"1", in});
    Check(run.status == 0 && ReadBytes(texts + L"\\caf\u00E9 \u20AC.txt") == "new\r\n" &&
              ReadBytes(texts + L"\\sub \u2713\\\U0001F600.txt") == "deep\r\n",
          "text batch: status " + std::to_string(run.status) + ", " + run.err);
    run = Tool({L"text", L"--eol", L"lf", L"-o", g_scratch + L"\\\u0394.txt", lines});
    Check(run.status == 0 && ReadBytes(g_scratch + L"\\\u0394.txt") == "one\ntwo\n",
          "-o to a Unicode name with --eol lf");
    run = Tool({L"html", L"--standalone"}, kGood);
    Check(run.status == 0 && run.out.rfind("<!DOCTYPE html>", 0) == 0 &&
              run.out.find(kGoodHtml) != std::string::npos,
          "standalone page from standard input");

    run = Tool({L"code128", L"--codes", L"A\u00C6B"});
    // This output ends in LF alone, while the messages on standard error end in CR LF.
    Check(run.out == "204,65,198,66,55,206\n",
          "code128 argument from the UTF-16 command line: " + run.out);
    run = Tool({L"html", L"--help"});
    Check(run.status == 0 && run.out.find("--out-dir") != std::string::npos, "html --help");
    run = Tool({L"--version"});
    Check(run.status == 0 && run.out.rfind("plenq-zorvik ", 0) == 0, "--version");

    std::printf("cli_wintest: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
