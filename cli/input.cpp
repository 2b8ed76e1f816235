/*
 * Moves whole inputs and outputs between the C streams and memory for the subcommands. Reading
 * gathers blocks of 64 KiB into one string and reports failures itself, while the writers return
 * false and leave the message to the caller. On Windows the standard streams are switched to
 * binary before use, as text mode would change line ends.
 */
#include "cli/input.h"

#include <algorithm>

#include "common/text_encoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace plenq::cli {

namespace {

int FileNumber(std::FILE* f) {
#ifdef _WIN32
    return _fileno(f);
#else
    return fileno(f);
#endif
}

}  // namespace

std::optional<std::string> ReadInputBytes(const std::string& path) {
    if (path.empty() || path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        std::string bytes;
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            bytes.append(buffer, n);
        }
        // fread returns 0 both at the end and on an error, so the error flag has to tell a
        // complete input from a broken one.
        if (std::ferror(stdin)) {
            std::cerr << "plenq-zorvik: cannot read standard input\n";
            return std::nullopt;
        }
        return bytes;
    }
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::cerr << "plenq-zorvik: cannot read " << path << ": " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    std::string bytes;
    struct stat info;
    // The size serves only to allocate once. The loop below still reads to the end, so a pipe, or
    // a file that grew meanwhile, is taken in full.
    if (fstat(FileNumber(f), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[1 << 16];
    size_t n;
    errno = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
    }
    // Saved before fclose, which may overwrite errno.
    const int error = errno;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::cerr << "plenq-zorvik: cannot read " << path << ": "
                  << (error != 0 ? std::strerror(error) : "read error") << "\n";
        return std::nullopt;
    }
    return bytes;
}

bool WriteOutputBytes(const std::string& bytes) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        return false;
    }
    // Buffered bytes may fail to go out only now, for instance on a full disk, so success depends
    // on the flush too.
    return std::fflush(stdout) == 0;
}

bool WriteOutputUtf8(std::u16string_view text) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    constexpr size_t kPiece = 1 << 16;
    std::string bytes;
    while (!text.empty()) {
        size_t n = std::min(kPiece, text.size());
        // Keep a surrogate pair together.
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
            // If unit 65536 is a high surrogate, 65535 units go out and the pair opens the next
            // piece. Since n is then 65536, it cannot drop to 0 and stall the loop.
            --n;
        }
        bytes.clear();
        AppendUtf8(bytes, text.substr(0, n));
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            return false;
        }
        text.remove_prefix(n);
    }
    return std::fflush(stdout) == 0;
}

void PrintRunTimeError(int number, const char* description) {
    std::fprintf(stderr, "error %d: %s\n", number, description);
}

}  // namespace plenq::cli
