// One file replaced in one step, for the tool, the INI engine and BINARY_TO_FILE: the new
// content goes to a temporary file in the target's folder, which is then moved over the target
// (rename, or MoveFileExW on Windows). Readers see the old file or the whole new one, never a
// part of it, and a failed write leaves the old file as it was and no temporary file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace plenq::files {

// Writes one piece of the new content; false once writing has failed, after which the rest is
// not written.
using PieceWriter = std::function<bool(std::string_view)>;
// Makes the new content, piece by piece, through `write`.
using Producer = std::function<void(const PieceWriter& write)>;

enum class ReplaceResult { kReplaced, kExists, kFailed, kInterrupted };

// The system's error code of a failure: errno, or GetLastError() on Windows.
using SystemError = unsigned long;

// Told around the creation of the temporary file, so that an interrupt can remove it.
class TemporaryWatch {
  public:
    // Before `path` is created; false when nothing may be created any more (kInterrupted).
    virtual bool BeginCreate(const std::filesystem::path& path) = 0;
    // After the attempt; `created` says whether the file now exists.
    virtual void EndCreate(bool created) = 0;

  protected:
    ~TemporaryWatch() = default;
};

struct ReplaceOptions {
    // False: an existing target is left as it is (kExists), checked in the same step as the
    // move where the file system allows it.
    bool overwrite = true;
    // The new content reaches the disk before the move (fsync, or FlushFileBuffers and a
    // write-through move), so that a crash leaves the old file or the new one.
    bool durable = true;
    // An existing target the caller may not write (or, on Windows, marked read-only) is
    // refused (kFailed) instead of being replaced.
    bool refuseReadOnly = false;
    // POSIX: the new file takes the owner (where the caller may give it) and the mode of the
    // old one; otherwise it is the caller's, with the mode the umask leaves.
    bool keepOwnerAndMode = false;
    // POSIX: an existing target that takes output as it comes (a character device, a FIFO or
    // a socket; a block device too with `overwrite`) is written as it is, without a temporary
    // file; a block device without `overwrite` counts as existing.
    bool writeIntoDevices = false;
    // Windows: the attributes of the old file (of FILE_ATTRIBUTE_HIDDEN, _SYSTEM, _ARCHIVE and
    // _NOT_CONTENT_INDEXED) that the new one keeps.
    uint32_t keptAttributes = 0;
    // The name of the temporary file in the target's folder, asked again when the name is
    // taken. Without it: ".NAME.PID-N.tmp" on POSIX; on Windows a name the system makes with
    // `systemPrefix` (GetTempFileNameW, which limits the folder to MAX_PATH - 14 characters).
    std::function<std::string()> temporaryName;
    std::wstring_view systemPrefix = L"tmp";
    // Told about the temporary file (with `temporaryName` only); it is then opened with delete
    // sharing on Windows, so that the watch can remove it while it is being written.
    TemporaryWatch* watch = nullptr;
};

// Replaces `target` with what `produce` makes. On POSIX a symbolic link stays a link: the file
// it names is replaced (MoveFileExW on Windows replaces the link itself). A folder is never
// replaced (kFailed, or kExists without `overwrite`). On kFailed, `error` (when given) holds the
// system's code. An exception from `produce` removes the temporary file and goes on to the caller.
ReplaceResult WriteReplacing(const std::filesystem::path& target, const Producer& produce,
                             const ReplaceOptions& options, SystemError* error = nullptr);

#ifndef _WIN32
// Writes all of `bytes` to `fd`, again after an interrupted write; returns 0 or the error code
// (EIO for a write that takes nothing).
int WriteAll(int fd, std::string_view bytes);

// Makes the new content by writing into the open file `fd` itself, at any offsets and from
// any threads until it returns (a temporary file is open for reading too); returns 0 or the
// error code of a failed write.
using DescriptorProducer = std::function<int(int fd)>;
// The same as WriteReplacing with a producer that writes into the file's descriptor.
ReplaceResult WriteReplacingInto(const std::filesystem::path& target,
                                 const DescriptorProducer& produce, const ReplaceOptions& options,
                                 SystemError* error = nullptr);
#endif

// The same with the whole content at once.
ReplaceResult WriteReplacing(const std::filesystem::path& target, std::string_view bytes,
                             const ReplaceOptions& options, SystemError* error = nullptr);

}  // namespace plenq::files
