/*
 * Writes new content to a temporary file in the target's folder and moves it to the target's name
 * only when it is complete, so a failed write leaves the old file in place. Each platform has its
 * own Replace, which checks the target, creates the temporary file, runs the producer, closes the
 * file and renames it; on failure or an exception the temporary file is removed. On POSIX systems
 * a producer of pieces is adapted to one that fills a descriptor, and devices can be written in
 * place instead. The first error is the one kept and handed to the caller.
 */
#include "common/replace_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plenq::files {
namespace {

namespace fs = std::filesystem;

// Attempts at a free temporary name before giving up.
constexpr int kNameAttempts = 100;

#ifdef _WIN32

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 GiB; 3 GiB
        // take at least three calls. A call that writes nothing counts as a failure, or the loop
        // might not end.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Creates the temporary file in `folder`; INVALID_HANDLE_VALUE with the error on failure, and
// `interrupted` set when the watch allowed no creation.
HANDLE CreateTemporary(const fs::path& folder, const ReplaceOptions& options, fs::path& temp,
                       bool& interrupted) {
    // GetTempFileNameW both chooses a name and creates an empty file under it, which is why the
    // file is then opened with TRUNCATE_EXISTING and not CREATE_NEW.
    if (!options.temporaryName) {
        const std::wstring& where = folder.empty() ? std::wstring(L".") : folder.native();
        wchar_t name[MAX_PATH] = {};
        const std::wstring prefix(options.systemPrefix);
        // The limit counts the folder with its closing separator.
        const bool closed = where.back() == L'\\' || where.back() == L'/';
        // MAX_PATH is 260, so the folder with its separator may have at most 245 characters: 244
        // without a closing separator pass, 245 do not.
        if (where.size() + (closed ? 0 : 1) >= MAX_PATH - 14) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        if (GetTempFileNameW(where.c_str(), prefix.c_str(), 0, name) == 0) {
            return INVALID_HANDLE_VALUE;
        }
        temp = name;
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // DeleteFileW may change the last error, and the caller needs the one from the failed
            // open.
            const DWORD error = GetLastError();
            DeleteFileW(name);
            SetLastError(error);
        }
        return file;
    }
    // Sharing for deletion lets the file be deleted by name while this handle is still open.
    const DWORD share = options.watch != nullptr ? FILE_SHARE_DELETE : 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = options.temporaryName();
        temp = folder / fs::path(std::u8string(name.begin(), name.end()));
        if (options.watch != nullptr && !options.watch->BeginCreate(temp)) {
            interrupted = true;
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // Saved at once, because EndCreate may change the last error. It is set again below, since
        // Replace reads it with GetLastError.
        const DWORD error = GetLastError();
        if (options.watch != nullptr) {
            options.watch->EndCreate(file != INVALID_HANDLE_VALUE);
        }
        SetLastError(error);
        // Only a name already taken is worth another attempt; other errors would come back with
        // the next name too.
        if (file != INVALID_HANDLE_VALUE || error != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

ReplaceResult Replace(const fs::path& target, const Producer& produce,
                      const ReplaceOptions& options, DWORD& error) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = ERROR_ACCESS_DENIED;
        return options.overwrite ? ReplaceResult::kFailed : ReplaceResult::kExists;
    }
    if (exists && options.refuseReadOnly && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error = ERROR_ACCESS_DENIED;
        return ReplaceResult::kFailed;
    }
    fs::path temp;
    bool interrupted = false;
    HANDLE file = CreateTemporary(target.parent_path(), options, temp, interrupted);
    if (interrupted) {
        return ReplaceResult::kInterrupted;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return ReplaceResult::kFailed;
    }
    bool ok = true;
    try {
        // After the first failed piece the rest are discarded and the producer is told false, so
        // `error` keeps the first cause.
        produce([&](std::string_view piece) {
            if (ok && !WriteAll(file, piece)) {
                ok = false;
                error = GetLastError();
            }
            return ok;
        });
    } catch (...) {
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        throw;
    }
    if (ok && options.durable && !FlushFileBuffers(file)) {
        ok = false;
        error = GetLastError();
    }
    // The handle is closed whether or not writing went well, and before the move, which needs the
    // file released. A failure here counts only if nothing failed earlier.
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    // The attributes go onto the temporary file, so the target has them from the moment it is
    // replaced.
    const DWORD kept = exists ? attributes & options.keptAttributes : 0;
    if (ok && kept != 0 && !SetFileAttributesW(temp.c_str(), kept)) {
        ok = false;
        error = GetLastError();
    }
    const DWORD flags = (options.overwrite ? MOVEFILE_REPLACE_EXISTING : 0) |
                        (options.durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (ok && MoveFileExW(temp.c_str(), target.c_str(), flags)) {
        return ReplaceResult::kReplaced;
    }
    if (ok) {
        error = GetLastError();
    }
    // A file with the read-only attribute cannot be deleted, so the attributes are reset first.
    if (kept != 0) {
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    DeleteFileW(temp.c_str());
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, even if it appeared
    // after the check at the start.
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? ReplaceResult::kExists
                                                                       : ReplaceResult::kFailed;
}

#else

// Writes what `produce` makes to `fd`; returns 0 or the first error.
int ProduceInto(int fd, const Producer& produce) {
    int error = 0;
    produce([&](std::string_view piece) {
        if (error == 0) {
            error = WriteAll(fd, piece);
        }
        return error == 0;
    });
    return error;
}

// Moves `from` to `to` unless `to` exists, in one step where the file system allows it.
ReplaceResult RenameWithoutReplacing(const fs::path& from, const fs::path& to, int& error) {
#ifdef __linux__
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return ReplaceResult::kReplaced;
    }
    if (errno == EEXIST) {
        return ReplaceResult::kExists;
    }
    // EINVAL and ENOSYS mean that the file system or the kernel does not support the flag; only
    // then are the older ways below tried.
    if (errno != EINVAL && errno != ENOSYS) {
        error = errno;
        return ReplaceResult::kFailed;
    }
#endif
    // A hard link fails when the name exists; file systems without links get a plain rename
    // after a check.
    if (link(from.c_str(), to.c_str()) == 0) {
        // The content already has its final name here, so the result of removing the temporary
        // name does not matter.
        unlink(from.c_str());
        return ReplaceResult::kReplaced;
    }
    if (errno == EEXIST) {
        return ReplaceResult::kExists;
    }
    struct stat status;
    // lstat does not follow links, so even a dangling link counts as an existing name.
    if (lstat(to.c_str(), &status) == 0) {
        return ReplaceResult::kExists;
    }
    if (rename(from.c_str(), to.c_str()) == 0) {
        return ReplaceResult::kReplaced;
    }
    error = errno;
    return ReplaceResult::kFailed;
}

// Puts the new content into the open file `fd`; returns 0 or the first error. Its callers
// close `fd` (and remove a temporary file) when it throws, and let the exception go on.
using Fill = std::function<int(int fd)>;

// Writes into the existing `target` as it is: devices, FIFOs and sockets take the output as
// it comes, and renamed over they would be replaced by a file.
ReplaceResult WriteThrough(const fs::path& target, const Fill& fill, int& error) {
    // Neither creates nor truncates. O_NOCTTY keeps a terminal opened as the target from becoming
    // the controlling terminal of the process.
    const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return ReplaceResult::kFailed;
    }
    try {
        error = fill(fd);
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? ReplaceResult::kReplaced : ReplaceResult::kFailed;
}

// The process number separates running processes and the counter separates calls and threads
// within one: "report.html" in process 812 first gives ".report.html.812-0.tmp". The file name is
// cut to 64 bytes so that the additions do not make it too long.
std::string DefaultTemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    return "." + target.filename().string().substr(0, 64) + "." + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + ".tmp";
}

int CreateTemporary(const fs::path& target, const ReplaceOptions& options, fs::path& temp,
                    bool& interrupted) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name =
            options.temporaryName ? options.temporaryName() : DefaultTemporaryName(target);
        // Kept in the target's own folder, because rename cannot move a file to another file
        // system.
        temp = target.parent_path() / name;
        if (options.watch != nullptr && !options.watch->BeginCreate(temp)) {
            interrupted = true;
            return -1;
        }
        // Open for reading too: a producer writing at the descriptor may read back what it wrote.
        const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Saved because EndCreate may change errno, which is tested below and read by Replace.
        // With O_EXCL, EEXIST means the name was taken, and the next one is tried.
        const int error = errno;
        if (options.watch != nullptr) {
            options.watch->EndCreate(fd >= 0);
        }
        errno = error;
        if (fd >= 0 || error != EEXIST) {
            return fd;
        }
    }
    return -1;
}

ReplaceResult Replace(fs::path target, const Fill& fill, const ReplaceOptions& options,
                      int& error) {
    struct stat status;
    // A link is followed, so that the file it points to is replaced and the link stays. If it
    // cannot be resolved, the link's own name remains the target.
    if (lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        std::error_code ignored;
        const fs::path resolved = fs::canonical(target, ignored);
        if (!ignored) {
            target = resolved;
        }
    }
    // Fills `status` anew, this time for the file behind a link; the owner and mode copied later
    // come from here.
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        error = EISDIR;
        return ReplaceResult::kFailed;
    }
    if (exists && options.writeIntoDevices && !S_ISREG(status.st_mode)) {
        // Character devices, FIFOs and sockets hold no content to lose, so they are written even
        // without `overwrite`; other special files need it.
        if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
            options.overwrite) {
            return WriteThrough(target, fill, error);
        }
        return ReplaceResult::kExists;
    }
    // rename needs write permission on the folder only, so a read-only file would be replaced
    // without this test.
    if (exists && options.refuseReadOnly && access(target.c_str(), W_OK) != 0) {
        error = errno;
        return ReplaceResult::kFailed;
    }
    fs::path temp;
    bool interrupted = false;
    const int fd = CreateTemporary(target, options, temp, interrupted);
    if (interrupted) {
        return ReplaceResult::kInterrupted;
    }
    if (fd < 0) {
        error = errno;
        return ReplaceResult::kFailed;
    }
    if (exists && options.keepOwnerAndMode) {
        // Only a privileged caller can give the file to another owner; else it stays ours.
        if (fchown(fd, status.st_uid, status.st_gid) != 0) {
            errno = 0;
        }
        // The mode is set after the owner, because changing the owner can clear the set-user-ID
        // and set-group-ID bits.
        if (fchmod(fd, status.st_mode & 07777) != 0) {
            errno = 0;
        }
    }
    try {
        error = fill(fd);
    } catch (...) {
        close(fd);
        unlink(temp.c_str());
        throw;
    }
    // The content has to reach the disk before the rename, or a crash could leave the new name on
    // incomplete data.
    if (error == 0 && options.durable && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    ReplaceResult result = ReplaceResult::kFailed;
    if (error == 0) {
        if (!options.overwrite) {
            result = RenameWithoutReplacing(temp, target, error);
        } else if (rename(temp.c_str(), target.c_str()) == 0) {
            result = ReplaceResult::kReplaced;
        } else {
            error = errno;
        }
    }
    // Covers failed writes as well as an existing target; after kReplaced the temporary name is
    // already gone.
    if (result != ReplaceResult::kReplaced) {
        unlink(temp.c_str());
    }
    return result;
}

#endif

}  // namespace

ReplaceResult WriteReplacing(const fs::path& target, const Producer& produce,
                             const ReplaceOptions& options, SystemError* error) {
#ifdef _WIN32
    DWORD code = 0;
    const ReplaceResult result = Replace(target, produce, options, code);
#else
    int code = 0;
    const ReplaceResult result = Replace(
        target, [&produce](int fd) { return ProduceInto(fd, produce); }, options, code);
#endif
    if (error != nullptr) {
        *error = static_cast<SystemError>(code);
    }
    return result;
}

#ifndef _WIN32
// write may take fewer bytes than asked: if 4 of 10 go out, the next round sends the other 6. A
// call interrupted by a signal is repeated.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), std::min<size_t>(bytes.size(), 1u << 30));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands in for it; returning 0 would look like
            // success.
            return n < 0 ? errno : EIO;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Here the producer gets the descriptor itself and returns 0 or an error number, which decides
// whether the file is moved into place.
ReplaceResult WriteReplacingInto(const fs::path& target, const DescriptorProducer& produce,
                                 const ReplaceOptions& options, SystemError* error) {
    int code = 0;
    const ReplaceResult result = Replace(target, produce, options, code);
    if (error != nullptr) {
        *error = static_cast<SystemError>(code);
    }
    return result;
}
#endif

// Hands over all bytes as one piece. The view is not copied, so its bytes must stay valid until
// the call returns.
ReplaceResult WriteReplacing(const fs::path& target, std::string_view bytes,
                             const ReplaceOptions& options, SystemError* error) {
    return WriteReplacing(
        target, [bytes](const PieceWriter& write) { write(bytes); }, options, error);
}

}  // namespace plenq::files
