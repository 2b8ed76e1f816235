// The HTML of a conversion written into a file: a regular file takes each piece at its place
// from whichever converting thread has it final, other files take the pieces in order.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <plenq/converter.h>

#include "common/replace_file.h"
#include "converter/chunks.h"
#include "converter/convert_rtf.h"
#include "converter/html_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plenq {

namespace {

namespace fs = std::filesystem;

// Writes into an open file from where its offset stands. The first failure is kept and
// nothing is written after it; Finish raises it.
class FileWriter {
  public:
    explicit FileWriter(int fd) : fd_(fd) {}

    // Whether the file takes writes at offsets: a regular file, whose offset is `start`.
    bool Placed(uint64_t& start) const {
#ifdef _WIN32
        static_cast<void>(start);
        return false;
#else
        struct stat status;
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        if (at < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
            return false;
        }
        start = static_cast<uint64_t>(at);
        return true;
#endif
    }
    void WriteInOrder(std::string_view piece) {
        while (!piece.empty() && error_.load(std::memory_order_relaxed) == 0) {
#ifdef _WIN32
            const unsigned part =
                static_cast<unsigned>(std::min<size_t>(piece.size(), size_t{1} << 30));
            const int n = _write(fd_, piece.data(), part);
#else
            const ssize_t n = write(fd_, piece.data(), piece.size());
#endif
            if (n <= 0) {
                if (n == 0 || errno != EINTR) {
                    Fail(n == 0 ? EIO : errno);  // a write that takes nothing would repeat forever
                }
                continue;
            }
            piece.remove_prefix(static_cast<size_t>(n));
        }
    }
#ifndef _WIN32
    void WriteAt(uint64_t at, std::string_view piece) {
        while (!piece.empty() && error_.load(std::memory_order_relaxed) == 0) {
            const ssize_t n = pwrite(fd_, piece.data(), piece.size(), static_cast<off_t>(at));
            if (n <= 0) {
                if (n == 0 || errno != EINTR) {
                    Fail(n == 0 ? EIO : errno);  // a write that takes nothing would repeat forever
                }
                continue;
            }
            piece.remove_prefix(static_cast<size_t>(n));
            at += static_cast<uint64_t>(n);
        }
    }
    void Seek(uint64_t at) {
        if (lseek(fd_, static_cast<off_t>(at), SEEK_SET) < 0) {
            Fail(errno);
        }
    }
#endif
    void Finish() const {
        if (const int error = error_.load()) {
            throw std::system_error(error, std::generic_category(), "cannot write the HTML");
        }
    }

  private:
    void Fail(int error) {
        int none = 0;
        error_.compare_exchange_strong(none, error != 0 ? error : EIO);
    }

    int fd_;
    std::atomic<int> error_{0};
};

// The pieces in order.
class InOrder final : public converter::PieceSink<char> {
  public:
    explicit InOrder(FileWriter& file) : file_(file) {}
    void Write(std::string_view piece) override {
        file_.WriteInOrder(piece);
        written_ += piece.size();
    }
    uint64_t Finish() {
        file_.Finish();
        return written_;
    }

  private:
    FileWriter& file_;
    uint64_t written_ = 0;
};

#ifndef _WIN32
// The pieces of chunks at their places, the rest in order after what came before it; the
// file's offset is left after the furthest end.
class AtPlaces final : public converter::PlacedSink<char> {
  public:
    AtPlaces(FileWriter& file, uint64_t start) : file_(file), start_(start) {}
    void Write(std::string_view piece) override {
        WriteAt(static_cast<size_t>(inOrder_), piece);
        inOrder_ += piece.size();
    }
    void WriteAt(size_t offset, std::string_view piece) override {
        file_.WriteAt(start_ + offset, piece);
        const uint64_t end = static_cast<uint64_t>(offset) + piece.size();
        uint64_t seen = end_.load(std::memory_order_relaxed);
        while (seen < end && !end_.compare_exchange_weak(seen, end)) {
        }
    }
    uint64_t Finish() {
        const uint64_t end = std::max(end_.load(), inOrder_);
        file_.Seek(start_ + end);
        file_.Finish();
        return end;
    }

  private:
    FileWriter& file_;
    uint64_t start_;
    uint64_t inOrder_ = 0;  // the bytes handed in order
    std::atomic<uint64_t> end_{0};
};
#endif

// Converts with `convert(sink)` into the open file `fd`.
template <class Convert>
uint64_t ConvertInto(int fd, Convert convert) {
    FileWriter file(fd);
#ifndef _WIN32
    uint64_t start = 0;
    if (file.Placed(start)) {
        AtPlaces sink(file, start);
        convert(sink);
        return sink.Finish();
    }
#endif
    InOrder sink(file);
    convert(sink);
    return sink.Finish();
}

fs::path PathFromUtf8(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

[[noreturn]] void RaiseWriteError(files::SystemError error, const std::string& path) {
#ifdef _WIN32
    const std::error_category& category = std::system_category();
#else
    const std::error_category& category = std::generic_category();
#endif
    throw std::system_error(static_cast<int>(error), category, "cannot write " + path);
}

// Converts into a temporary file beside `path`, renamed to `path` once all is written; on
// failure the temporary file goes and `path` stays as it was. `convert(sink)` converts into
// a sink; into the descriptor of a regular file, the pieces go at their places.
template <class Convert>
uint64_t ConvertIntoFile(const std::string& path, Convert convert) {
    files::ReplaceOptions options;
    options.durable = false;
    uint64_t written = 0;
    files::SystemError error = 0;
#ifdef _WIN32
    const files::Producer produce = [&](const files::PieceWriter& write) {
        struct Pieces final : Sink {
            explicit Pieces(const files::PieceWriter& w) : write(w) {}
            void Write(std::string_view piece) override {
                write(piece);
                bytes += piece.size();
            }
            const files::PieceWriter& write;
            uint64_t bytes = 0;
        } pieces(write);
        convert(pieces);
        written = pieces.bytes;
    };
    const files::ReplaceResult result =
        files::WriteReplacing(PathFromUtf8(path), produce, options, &error);
#else
    const files::ReplaceResult result = files::WriteReplacingInto(
        PathFromUtf8(path),
        [&](int fd) {
            written = ConvertInto(fd, convert);
            return 0;
        },
        options, &error);
#endif
    if (result != files::ReplaceResult::kReplaced) {
        RaiseWriteError(error, path);
    }
    return written;
}

}  // namespace

namespace converter {

uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options, int fd,
                              const ConversionControl& control) {
    return ConvertInto(fd,
                       [&](Sink& sink) { ConvertRtfToHtml(rtf_bytes, options, sink, control); });
}

uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options,
                              const std::string& path, const ConversionControl& control) {
    return ConvertIntoFile(
        path, [&](Sink& sink) { ConvertRtfToHtml(rtf_bytes, options, sink, control); });
}

}  // namespace converter

uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options, int fd) {
    return converter::ConvertRtfToHtmlFile(rtf_bytes, options, fd, converter::ConversionControl{});
}

uint64_t ConvertRtfToHtmlFromUtf8File(std::string_view rtf_utf8, const HtmlOptions& options,
                                      int fd) {
    return ConvertInto(fd, [&](Sink& sink) { ConvertRtfToHtmlFromUtf8(rtf_utf8, options, sink); });
}

uint64_t ConvertRtfToHtmlFile(std::string_view rtf_bytes, const HtmlOptions& options,
                              const std::string& path) {
    return converter::ConvertRtfToHtmlFile(rtf_bytes, options, path,
                                           converter::ConversionControl{});
}

uint64_t ConvertRtfToHtmlFromUtf8File(std::string_view rtf_utf8, const HtmlOptions& options,
                                      const std::string& path) {
    return ConvertIntoFile(path,
                           [&](Sink& sink) { ConvertRtfToHtmlFromUtf8(rtf_utf8, options, sink); });
}

}  // namespace plenq
