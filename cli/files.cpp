/*
 * Moves whole files between disk and memory. Input is mapped or read into one growing buffer;
 * output goes through a temporary file handed to the replace functions. Each such write holds a
 * TempRegistration, which claims a slot in a global table and keeps the temporary path there while
 * the file is created and written. The interrupt handler, once installed, walks that table and
 * deletes what it finds. Files left by a process that ended otherwise are found later by
 * SweepTemporaryFiles, which reads host and process back out of the names TemporaryName built.
 */
#include "cli/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "common/text_encoding.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "cli/messages.h"
#include "common/replace_file.h"

namespace plenq::cli {

namespace fs = std::filesystem;

// Going through char8_t makes the path constructor take the bytes as UTF-8; from plain char,
// Windows would decode them in the ANSI code page.
fs::path PathFromUtf8(std::string_view name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string PathToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Grows the buffer to at least `capacity`, never shrinks it. The new block is allocated before the
// old one is let go, so a bad_alloc leaves the contents as they were. Only the `size_` bytes in
// use are copied; the rest stays uninitialized and must not be read.
void FileBytes::Reserve(size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) {
        std::memcpy(data.get(), data_.get(), size_);
    }
    data_ = std::move(data);
    capacity_ = capacity;
}

// munmap needs the length as well as the address, so the deleter carries it. On Windows nothing is
// ever mapped and this has no work to do.
void FileBytes::Unmap::operator()(char* start) const {
#ifdef _WIN32
    (void)start;
#else
    munmap(start, length);
#endif
}

namespace {

std::string ErrnoText(int error) {
    return SystemErrorText(error);
}

#ifdef _WIN32
using NativeChar = wchar_t;

std::string WindowsErrorText(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text itself and stores its address in `text`,
    // hence the cast of a pointer to a pointer and the LocalFree below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message;
    if (length > 0 && text != nullptr) {
        message.assign(reinterpret_cast<const char16_t*>(text), length);
    }
    LocalFree(text);
    // System messages end in a period and a line break; both go, so that the text can stand inside
    // a longer message.
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' ||
                                message.back() == u' ' || message.back() == u'.')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "system error " + std::to_string(error);
    }
    return EncodeUtf8(message);
}

std::FILE* OpenForReading(const fs::path& path) {
    return _wfopen(path.c_str(), L"rb");
}
using FileStatus = struct _stat64;
// The 64-bit variant, so that sizes past 2 GB come through whole.
int StatusOf(std::FILE* f, FileStatus& status) {
    return _fstat64(_fileno(f), &status);
}
#else
using NativeChar = char;

std::FILE* OpenForReading(const fs::path& path) {
    return std::fopen(path.c_str(), "rb");
}
using FileStatus = struct stat;
int StatusOf(std::FILE* f, FileStatus& status) {
    return fstat(fileno(f), &status);
}
#endif

// Maps `length` bytes of the regular file `f` read-only, its pages read in at once; null where
// the system cannot map it (the caller reads it then).
char* MapWholeFile([[maybe_unused]] std::FILE* f, [[maybe_unused]] size_t length) {
#ifdef _WIN32
    return nullptr;
#else
    // The mapping starts at byte 0 whatever the stream's position, and it outlives the descriptor,
    // so the caller may close the file right after.
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* start = mmap(nullptr, length, PROT_READ, flags, fileno(f), 0);
    return start == MAP_FAILED ? nullptr : static_cast<char*>(start);
#endif
}

}  // namespace

// Tries the mapping first and falls back to reading in a loop. `bytes` is emptied at the start and
// again on failure, so a failed call never leaves the earlier contents or half a file in it. A
// file really named "-" has to be given as "./-".
bool ReadWholeFile(const std::string& name, FileBytes& bytes, std::string& reason) {
    bytes = FileBytes();
    const bool standardInput = name == "-";
    std::FILE* f = nullptr;
    if (standardInput) {
        f = stdin;
#ifdef _WIN32
        // In text mode the C runtime would turn CR LF into LF and stop at a Ctrl+Z byte.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
        errno = 0;
        f = OpenForReading(PathFromUtf8(name));
        if (f == nullptr) {
            // Saved before is_directory runs, since that call may change errno. The directory test
            // is for Windows, where opening a folder fails with a plain "permission denied"; on
            // POSIX the open succeeds and the status check below catches it.
            const int error = errno;
            std::error_code ignored;
            reason = fs::is_directory(PathFromUtf8(name), ignored) ? ErrnoText(EISDIR)
                     : error != 0                                  ? ErrnoText(error)
                                                                   : "cannot open";
            return false;
        }
    }
    FileStatus status;
    size_t expected = 0;
    if (StatusOf(f, status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            if (!standardInput) {
                std::fclose(f);
            }
            reason = ErrnoText(EISDIR);
            return false;
        }
        // Pipes, devices and files that report size 0 leave `expected` at 0. They are read until
        // the end instead, so content behind a reported size of 0 still arrives.
        if (S_ISREG(status.st_mode) && status.st_size > 0) {
            // Staying below half of SIZE_MAX also keeps the first doubling of the buffer, in the
            // loop below, from overflowing.
            if (static_cast<unsigned long long>(status.st_size) >= SIZE_MAX / 2) {
                if (!standardInput) {
                    std::fclose(f);
                }
                reason = "too large to read into memory";
                return false;
            }
            expected = static_cast<size_t>(status.st_size);
        }
    }
    // Standard input is not mapped even when it is redirected from a regular file: part of it may
    // have been consumed already, and a mapping would begin at the start again.
    if (!standardInput && expected > 0) {
        if (char* start = MapWholeFile(f, expected)) {
            // From here `bytes` owns the mapping and view() prefers it over the buffer, which
            // stays null.
            bytes.mapping_ = std::unique_ptr<char, FileBytes::Unmap>(start, {expected});
            bytes.size_ = expected;
            std::fclose(f);
            return true;
        }
    }
    bool ok = true;
    try {
        // One buffer of the file's size; a file that grows meanwhile (or a pipe) takes more.
        bytes.Reserve(std::max<size_t>(expected, 1 << 16));
        errno = 0;
        for (;;) {
            // A full buffer does not yet mean more data. Reading into a stack buffer first avoids
            // doubling for nothing: a file of 100000 bytes fills its 100000-byte buffer, the probe
            // then returns 0, and the loop ends with one allocation.
            if (bytes.size_ == bytes.capacity_) {
                char probe[1 << 16];
                const size_t n = std::fread(probe, 1, sizeof probe, f);
                if (n == 0) {
                    break;
                }
                // The capacity is at least 65536 here, so doubling it adds room for a full probe
                // of 65536 bytes.
                bytes.Reserve(bytes.capacity_ * 2);
                std::memcpy(bytes.data_.get() + bytes.size_, probe, n);
                bytes.size_ += n;
                continue;
            }
            const size_t n =
                std::fread(bytes.data_.get() + bytes.size_, 1, bytes.capacity_ - bytes.size_, f);
            if (n == 0) {
                break;
            }
            bytes.size_ += n;
        }
        // fread returns 0 both at the end and on an error; ferror tells them apart. errno was
        // cleared before the loop, so 0 here means that no cause was given.
        if (std::ferror(f)) {
            const int error = errno;
            reason = error != 0 ? ErrnoText(error) : "read error";
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        reason = "not enough memory to read it";
        ok = false;
    }
    if (!standardInput) {
        std::fclose(f);
    }
    if (!ok) {
        bytes = FileBytes();
    }
    return ok;
}

namespace {

// Temporary files being written, for removal on an interrupt. The handler runs in any thread
// and may only read these slots; a slot's path is set before the file is created. A writer
// marks its slot "creating" before it checks for an interrupt and creates the file; the
// handler marks the interrupt before it looks at the slots and waits for every creation in
// flight, so no file can be created behind its back.
constexpr size_t kTempSlots = 256;
// A fixed array, because a signal handler may neither allocate nor read a string that another
// thread could be changing.
constexpr size_t kTempPathLength = 4096;
// Idle: nothing to delete. Creating: the file may or may not exist yet. Watched: it exists and
// `path` names it.
enum TempState : int { kTempIdle, kTempCreating, kTempWatched };
struct TempSlot {
    // Ownership by one TempRegistration, separate from `state`, which tells the handler what to do
    // with the path.
    std::atomic<bool> taken{false};
    std::atomic<int> state{kTempIdle};
    NativeChar path[kTempPathLength] = {};
};
TempSlot g_tempSlots[kTempSlots];
std::atomic<bool> g_interrupted{false};
// The slot whose file this thread is creating, which the handler must not wait for when it
// interrupts this very thread.
thread_local TempSlot* t_creating = nullptr;

// Removes the temporary files on an interrupt; from a signal handler or the console handler.
void RemoveWatchedTemporaryFiles() {
    // This store and the writer's store of kTempCreating each come before a look at the other's
    // variable. With the sequentially consistent default order at least one side sees the other:
    // either the writer gives up or the handler waits for it.
    g_interrupted.store(true);
    for (TempSlot& slot : g_tempSlots) {
        int state = slot.state.load();
        if (&slot != t_creating) {
            // Spins until the writer's EndCreate; another thread keeps running meanwhile. For the
            // slot of this very thread the wait would never end, as its code is suspended beneath
            // the handler.
            while (state == kTempCreating) {
                state = slot.state.load();
            }
        }
        // The thread's own slot can still be in the creating state here. Deleting a path that does
        // not exist yet merely fails.
        if (state != kTempIdle) {
#ifdef _WIN32
            // The writer opened the file with FILE_SHARE_DELETE, so it goes when closed.
            DeleteFileW(slot.path);
#else
            // unlink is on the POSIX list of functions that may be called from a signal handler.
            unlink(slot.path);
#endif
        }
    }
}

// A slot for the temporary file of one write, claimed for the life of the object.
class TempRegistration final : public files::TemporaryWatch {
  public:
    TempRegistration() {
        // The exchange lets just one thread win a free slot. With all 256 taken `slot_` stays
        // null, and the write goes ahead without being watched.
        for (TempSlot& slot : g_tempSlots) {
            bool expected = false;
            if (slot.taken.compare_exchange_strong(expected, true)) {
                slot_ = &slot;
                return;
            }
        }
    }
    ~TempRegistration() {
        if (slot_ != nullptr) {
            // State first, then the claim: in the other order a new owner could mark the slot as
            // creating and have that overwritten with idle.
            slot_->state.store(kTempIdle);
            slot_->taken.store(false);
        }
    }
    TempRegistration(const TempRegistration&) = delete;
    TempRegistration& operator=(const TempRegistration&) = delete;

    // Call before creating the file at `path`, and EndCreate after: from here on the file is
    // removed on an interrupt. False when an interrupt has come: then nothing may be created.
    bool BeginCreate(const fs::path& path) override {
        const auto& native = path.native();
        if (slot_ == nullptr || native.size() >= kTempPathLength) {
            return !g_interrupted.load();
        }
        // The path must be complete, its terminator included, before the state leaves idle, since
        // the handler reads it without a lock from then on.
        std::copy(native.begin(), native.end(), slot_->path);
        slot_->path[native.size()] = 0;
        // Set before the state: a signal arriving on this thread between the two lines would
        // otherwise find its own slot creating and wait for itself forever.
        t_creating = slot_;
        slot_->state.store(kTempCreating);
        // Checked once more after the slot is marked. An interrupt that came earlier may have
        // passed this slot while it was idle, so the file must not be created.
        if (g_interrupted.load()) {
            EndCreate(false);
            return false;
        }
        return true;
    }
    void EndCreate(bool created) override {
        if (slot_ != nullptr) {
            // The state leaves "creating" before `t_creating` is cleared, for the same reason in
            // reverse: a signal between the two must still recognize the slot as its own.
            slot_->state.store(created ? kTempWatched : kTempIdle);
        }
        t_creating = nullptr;
    }

  private:
    TempSlot* slot_ = nullptr;
};

std::atomic<unsigned> g_tempCounter{0};

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The counter starts at 0 and goes up with every call, across threads too. The fourth name made by
// process 4211 on host "build-7" is ".plenq-zorvik-build-7-4211-3.tmp".
std::string TemporaryName() {
    return std::string(kTemporaryPrefix) + HostName() + "-" + std::to_string(ProcessId()) + "-" +
           std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
}

#ifdef _WIN32
// Windows runs this on a thread of its own, so no slot counts as its own and it waits for every
// creation in flight. FALSE passes the event on to the next handler, by default the one that ends
// the process.
BOOL WINAPI OnConsoleClose(DWORD) {
    RemoveWatchedTemporaryFiles();
    return FALSE;
}
#else
extern "C" void OnInterruptSignal(int signal) {
    RemoveWatchedTemporaryFiles();
    ::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending until the return and
    // then meets the default action. The parent process thus sees a death by that signal, not an
    // ordinary exit.
    raise(signal);
}
#endif

// The error number is a Windows error code on one platform and an errno value on the other, so
// each needs its own text lookup.
std::string ErrorText(files::SystemError error) {
#ifdef _WIN32
    return WindowsErrorText(static_cast<DWORD>(error));
#else
    return ErrnoText(static_cast<int>(error));
#endif
}

}  // namespace

bool TakesOutputAsWritten(const std::string& name) {
#ifdef _WIN32
    (void)name;
    return false;
#else
    struct stat status;
    // stat follows links, so a link to /dev/null counts. A missing name, a regular file and a
    // block device all give false.
    return stat(PathFromUtf8(name).c_str(), &status) == 0 &&
           (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
#endif
}

WriteResult WriteFileReplacing(const std::string& target,
                               std::initializer_list<std::string_view> pieces, bool replace,
                               std::string& reason) {
    return WriteFileReplacing(
        target,
        [&pieces](const PieceWriter& write) {
            for (std::string_view piece : pieces) {
                write(piece);
            }
        },
        replace, reason);
}

WriteResult WriteFileReplacing(const std::string& target, const Producer& produce, bool replace,
                               std::string& reason) {
    return WriteFileReplacingInto(
        target, [&produce](const PieceWriter& write, int) { produce(write); }, replace, reason);
}

WriteResult WriteFileReplacingInto(const std::string& target, const FileProducer& produce,
                                   bool replace, std::string& reason) {
    // Maps the producer onto the platform's replace function and its outcome onto WriteResult.
    // `registration` lives until the return, so its slot covers the whole write, rename included.
    const fs::path targetPath = PathFromUtf8(target);
    TempRegistration registration;
    files::ReplaceOptions options;
    options.overwrite = replace;
    // Outputs are many and written anew on every run: no sync of each before its rename.
    options.durable = false;
    options.writeIntoDevices = true;
    options.temporaryName = TemporaryName;
    options.watch = &registration;
    files::SystemError error = 0;
#ifdef _WIN32
    const files::ReplaceResult result = files::WriteReplacing(
        targetPath, [&produce](const PieceWriter& write) { produce(write, -1); }, options, &error);
#else
    const files::ReplaceResult result = files::WriteReplacingInto(
        targetPath,
        [&produce](int fd) {
            int failure = 0;
            const PieceWriter write = [&](std::string_view piece) {
                // After the first failure later pieces are dropped and the first error is kept, so
                // a producer that ignores the result of `write` does no harm.
                if (failure == 0) {
                    failure = files::WriteAll(fd, piece);
                }
                return failure == 0;
            };
            struct stat status;
            // A device or FIFO written directly has no content to work on at an offset, so its
            // producer gets -1 and must use `write`.
            const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
            try {
                // A system_error from here becomes the error number returned below. Code 0 is
                // turned into EIO, because 0 would count as success.
                produce(write, regular ? fd : -1);
            } catch (const std::system_error& e) {
                // Writing at the descriptor failed.
                failure = e.code().value() != 0 ? e.code().value() : EIO;
            }
            return failure;
        },
        options, &error);
#endif
    switch (result) {
        case files::ReplaceResult::kReplaced:
            return WriteResult::kWritten;
        case files::ReplaceResult::kExists:
            return WriteResult::kExists;
        case files::ReplaceResult::kInterrupted:
            reason = "interrupted";
            return WriteResult::kFailed;
        case files::ReplaceResult::kFailed:
            break;
    }
    reason = ErrorText(error);
    return WriteResult::kFailed;
}

bool WriteStandardOutput(std::initializer_list<std::string_view> pieces, std::string* reason) {
    return WriteStandardOutput(
        [&pieces](const PieceWriter& write) {
            for (std::string_view piece : pieces) {
                if (!write(piece)) {
                    return;
                }
            }
        },
        reason);
}

// Runs the producer and flushes at the end. The first error is the one reported, and `reason` may
// be null.
bool WriteStandardOutput(const Producer& produce, std::string* reason) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    bool ok = true;
    int error = 0;
    produce([&ok, &error](std::string_view piece) {
        if (ok && !piece.empty()) {
            errno = 0;
            ok = std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
            // Taken at once, before another call can change errno.
            error = errno;
        }
        return ok;
    });
    errno = 0;
    // fwrite may only have filled the buffer, so a full disk or a closed pipe can first show here.
    if (std::fflush(stdout) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok && reason != nullptr) {
        *reason = SystemErrorText(error);
    }
    return ok;
}

// Worked out once, on the first call, and then shared; initialization of a local static is
// thread-safe. An unknown or empty name becomes "unknown", so the host part of a temporary name is
// never empty.
const std::string& HostName() {
    static const std::string name = [] {
        std::string host;
#ifdef _WIN32
        wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
        if (GetComputerNameW(buffer, &length)) {
            host =
                EncodeUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
        }
#else
        char buffer[256] = {};
        // One byte less than the zeroed buffer, so the name ends in a null even when it is cut.
        if (gethostname(buffer, sizeof buffer - 1) == 0) {
            host = buffer;
        }
#endif
        for (char& c : host) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
            if (!plain) {
                c = '_';
            }
        }
        return host.empty() ? std::string("unknown") : host;
    }();
    return name;
}

// Splits from the right, because a host may itself contain hyphens: "build-7-4211-3" between
// prefix and ending gives counter "3", process 4211 and host "build-7". `host` and `process` are
// set only on success.
bool ParseTemporaryName(std::string_view name, std::string& host, unsigned long& process) {
    constexpr std::string_view kEnd = ".tmp";
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kEnd)) {
        return false;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kEnd.size());
    const size_t counter = name.rfind('-');
    // A hyphen at position 0 leaves nothing before it, and `counter - 1` below would wrap around.
    if (counter == std::string_view::npos || counter == 0) {
        return false;
    }
    const size_t pid = name.rfind('-', counter - 1);
    // "4211-3", a name without a host, has no second hyphen and is refused here.
    if (pid == std::string_view::npos || pid == 0) {
        return false;
    }
    // Checked by hand because stoul would also accept leading blanks or a sign.
    const std::string_view digits = name.substr(pid + 1, counter - pid - 1);
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    host.assign(name.substr(0, pid));
    process = std::stoul(std::string(digits));
    return true;
}

namespace {

// Whether the process `id` of this host has ended; false when that cannot be known.
bool ProcessHasEnded(unsigned long id) {
    if (id == ProcessId()) {
        return false;
    }
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        // This error means that no process has the id. Others, such as access denied, mean that it
        // may well exist.
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    // A process that ended with the very value of STILL_ACTIVE, 259, looks alive; its file then
    // waits for the lease.
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
#else
    // kill treats 0 as the caller's whole process group, and a larger id would turn negative in
    // the cast and name a group as well.
    if (id == 0 || id > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) {
        return false;
    }
    // Signal 0 sends nothing and just tests. ESRCH alone proves the end; EPERM means that the
    // process exists under another user.
    return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
#endif
}

}  // namespace

size_t SweepTemporaryFiles(const std::string& root, double leaseSeconds) {
    size_t removed = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(PathFromUtf8(root),
                                        fs::directory_options::skip_permission_denied, error);
    // Taken once before the walk: a file written during it gets a negative age and counts as
    // fresh.
    const auto now = fs::file_time_type::clock::now();
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) {
            continue;
        }
        std::string host;
        unsigned long process = 0;
        const std::string name = PathToUtf8(entry.path().filename());
        const bool named = ParseTemporaryName(name, host, process);
        // A name with the right prefix and ending that does not parse remains a candidate, but
        // only its age can condemn it.
        if (!named && !(name.starts_with(kTemporaryPrefix) && name.ends_with(".tmp"))) {
            continue;
        }
        // A process id says something only on the host that gave it out, so files of other hosts
        // fall through to the age test.
        bool stale = named && host == HostName() && ProcessHasEnded(process);
        if (!stale) {
            const auto written = entry.last_write_time(ignored);
            // With a lease of 3600, a file last written 3700 seconds ago is stale and one of 3500
            // is not. This applies to a process that seems alive too, as its id may have been
            // reused. An unreadable time keeps the file.
            stale = !ignored && std::chrono::duration<double>(now - written).count() > leaseSeconds;
        }
        // A file that someone else removed first gives false and is not counted.
        if (stale && fs::remove(entry.path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

void RemoveTemporaryFilesOnInterrupt() {
    static std::atomic<bool> installed{false};
    // The exchange lets only the first call install the handlers; later ones return at once.
    if (installed.exchange(true)) {
        return;
    }
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleClose, TRUE);
#else
    // SIGBUS too: a mapped input cut short by another process faults when its lost pages are
    // read, and the process dies of it like of an interrupt, its temporary files removed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGBUS}) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        // Reads the present setting without changing it.
        sigaction(signal, nullptr, &action);
        // A signal the caller set to be ignored stays ignored (nohup, background jobs).
        if (action.sa_handler == SIG_IGN) {
            continue;
        }
        action.sa_handler = OnInterruptSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
    }
#endif
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, so a redirected stream gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

unsigned TerminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
        return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
    }
    return 0;
#else
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) {
        // A terminal that does not know its size reports 0, which is also the value for "unknown".
        return size.ws_col;
    }
    return 0;
#endif
}

}  // namespace plenq::cli
