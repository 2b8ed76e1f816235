// File access of the tool: whole-file reads into one buffer, outputs written to a temporary file
// and renamed into place, standard output. File names are UTF-8 on every platform.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "common/replace_file.h"

namespace plenq::cli {

std::filesystem::path PathFromUtf8(std::string_view name);
std::string PathToUtf8(const std::filesystem::path& path);

// A whole file: mapped into memory where it is a regular file and the system can map it,
// otherwise read into one buffer, allocated once when the size is known in advance.
class FileBytes {
  public:
    std::string_view view() const { return {mapping_ ? mapping_.get() : data_.get(), size_}; }
    size_t size() const { return size_; }

  private:
    friend bool ReadWholeFile(const std::string&, FileBytes&, std::string&);
    void Reserve(size_t capacity);

    struct Unmap {
        size_t length;
        void operator()(char* start) const;
    };

    std::unique_ptr<char[]> data_;
    std::unique_ptr<char, Unmap> mapping_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Reads the file `name` ("-": standard input). On failure returns false with the reason. A
// mapped file must not be cut short by another process while its bytes are in use.
bool ReadWholeFile(const std::string& name, FileBytes& bytes, std::string& reason);

enum class WriteResult { kWritten, kExists, kFailed };

// A result given piece by piece: `produce` calls `write` with each piece in turn (`write`
// returns false once writing has failed, and the rest is not written).
using PieceWriter = files::PieceWriter;
using Producer = files::Producer;

// Whether `name` exists and takes what is written to it as it comes, without being a file to
// replace: a character device (/dev/null, a terminal), a FIFO or a socket, links followed.
bool TakesOutputAsWritten(const std::string& name);

// Writes the pieces, one after the other, to a temporary file in the folder of `target` and
// renames it to `target`, so `target` is never seen half-written. A `target` that exists and
// is not a regular file is written as it is instead (a device or FIFO; a block device only
// with `replace`); through a link to a regular file, that file is replaced. Without `replace` an
// existing `target` is left alone (kExists). On failure `reason` says why; no temporary file
// remains in either case.
WriteResult WriteFileReplacing(const std::string& target,
                               std::initializer_list<std::string_view> pieces, bool replace,
                               std::string& reason);
// The same with the pieces as `produce` makes them; an exception from it removes the
// temporary file and goes on to the caller.
WriteResult WriteFileReplacing(const std::string& target, const Producer& produce, bool replace,
                               std::string& reason);

// A result that may also write into the output file itself: `fd` is the descriptor of the
// regular file that `write` writes into (POSIX), or -1 where the pieces go only through `write`.
// What the producer writes at the descriptor's offset must leave the offset after it.
using FileProducer = std::function<void(const PieceWriter& write, int fd)>;
// WriteFileReplacing with such a producer.
WriteResult WriteFileReplacingInto(const std::string& target, const FileProducer& produce,
                                   bool replace, std::string& reason);

// Writes the pieces to standard output (binary on Windows) and flushes it. On failure
// `reason`, when given, says why.
bool WriteStandardOutput(std::initializer_list<std::string_view> pieces,
                         std::string* reason = nullptr);
bool WriteStandardOutput(const Producer& produce, std::string* reason = nullptr);

// Temporary files are named ".plenq-zorvik-HOST-PID-N.tmp": the host and the process writing
// them, and a counter of the process.
inline constexpr std::string_view kTemporaryPrefix = ".plenq-zorvik-";

// The name of this host as temporary names carry it: characters other than ASCII letters,
// digits, '.', '-' and '_' become '_'.
const std::string& HostName();

// The host and process of a temporary name; false for other names (or those of versions that
// wrote no host).
bool ParseTemporaryName(std::string_view name, std::string& host, unsigned long& process);

// Removes below `root` the temporary files that no write will finish: those of this host whose
// process is known to have ended, and those of any host not written to for `leaseSeconds`.
// Links to folders are not followed; what cannot be read is passed over. Returns the number
// of files removed.
size_t SweepTemporaryFiles(const std::string& root, double leaseSeconds);

// From now on an interrupt (Ctrl+C, SIGTERM, SIGHUP, a closed console) removes the temporary
// files being written before the process ends.
void RemoveTemporaryFilesOnInterrupt();

// Whether standard error is a terminal, and its width in columns (0 when unknown).
bool StandardErrorIsTerminal();
unsigned TerminalColumns();

}  // namespace plenq::cli
