/*
 * Builds the tool's messages and ties failures to exit statuses. Fail prints one line to standard
 * error and hands back the status it was given, so a caller can report and return in one
 * expression. FinishStandardOutput belongs after the command's printing, because buffered output
 * may fail only when it is flushed. QuotedName stands apart and makes a name printable.
 */
#include "cli/messages.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/files.h"

namespace plenq::cli {

namespace {

constexpr int kUsageStatus = 1;
// The same number that ExitStatusOf gives for an output not written.
constexpr int kOutputStatus = 2;

// The length of the UTF-8 sequence at the start of `text` when it is well formed and stands
// for a printable character (no C0 or C1 control, no DEL); 0 otherwise.
size_t PrintableLength(std::string_view text) {
    // The text must not be empty, since its first byte is read without a check.
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        return first >= 0x20 && first != 0x7F ? 1 : 0;
    }
    size_t length = 0;
    char32_t c = 0;
    // Lead bytes C0 and C1 could only begin overlong forms, so they fall through to the 0 below,
    // as do stray continuation bytes.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        c = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        c = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        c = first & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each further byte adds six bits: C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
        c = c << 6 | (byte(i) & 0x3F);
    }
    // Rejects overlong forms such as E0 80 80; two-byte ones are already excluded by the lead
    // byte.
    const bool shortest =
        (length == 3 && c >= 0x800) || (length == 4 && c >= 0x10000) || length == 2;
    const bool valid = shortest && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    return valid && (c < 0x80 || c > 0x9F) ? length : 0;
}

void AppendEscapedByte(std::string& out, unsigned char b) {
    static constexpr char kLetters[] = "abtnvfr";
    // Byte 10 picks index 3, the letter n. Other bytes get three octal digits, as 0xFF gives \377,
    // so a digit that follows is not taken into the escape.
    if (b >= 7 && b <= 13) {
        out.push_back('\\');
        out.push_back(kLetters[b - 7]);
        return;
    }
    out.push_back('\\');
    out.push_back(static_cast<char>('0' + (b >> 6)));
    out.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
    out.push_back(static_cast<char>('0' + (b & 7)));
}

}  // namespace

std::string QuotedName(std::string_view name) {
    bool printable = true;
    for (size_t i = 0; i < name.size() && printable;) {
        const size_t n = PrintableLength(name.substr(i));
        printable = n > 0;
        i += n;
    }
    // Names with spaces or quotes, and the empty name, also come back unchanged.
    if (printable) {
        return std::string(name);
    }
    // Printable runs between single quotes (a quote itself as '\''), the other bytes in $'...'.
    std::string out;
    // Tells whether a single quote is open. A name of a, line feed, b comes out as 'a'$'\n''b'.
    bool quoted = false;
    for (size_t i = 0; i < name.size();) {
        const size_t n = PrintableLength(name.substr(i));
        if (n > 0) {
            if (!quoted) {
                out.push_back('\'');
                quoted = true;
            }
            if (name[i] == '\'') {
                out += "'\\''";
            } else {
                out.append(name.substr(i, n));
            }
            i += n;
            continue;
        }
        if (quoted) {
            out.push_back('\'');
            quoted = false;
        }
        out += "$'";
        for (; i < name.size() && PrintableLength(name.substr(i)) == 0; ++i) {
            AppendEscapedByte(out, static_cast<unsigned char>(name[i]));
        }
        out.push_back('\'');
    }
    if (quoted) {
        out.push_back('\'');
    }
    return out;
}

int Fail(int status, std::string_view text) {
    // The view need not end in a null, so its length is passed along.
    std::fprintf(stderr, "plenq-zorvik: %.*s\n", static_cast<int>(text.size()), text.data());
    return status;
}

int UsageError(const std::string& command, const std::string& message) {
    const std::string help =
        command.empty() ? "plenq-zorvik --help" : "plenq-zorvik " + command + " --help";
    return Fail(kUsageStatus, message + " (try '" + help + "')");
}

std::string UnknownOption(std::string_view word) {
    return "unknown option '" + std::string(word) + "'";
}

std::string NotANumber(std::string_view option, std::string_view value) {
    return std::string(option) + ": '" + std::string(value) + "' is not a number";
}

std::string SystemErrorText(int error) {
    // Zero means the cause is unknown, and the system's text for it would read like success.
    return error != 0 ? std::generic_category().message(error) : "input/output error";
}

std::string StandardOutputFailure(const std::string& reason) {
    return "cannot write standard output: " + reason;
}

int PrintToStandardOutput(std::initializer_list<std::string_view> pieces) {
    std::string reason;
    if (!WriteStandardOutput(pieces, &reason)) {
        return Fail(kOutputStatus, StandardOutputFailure(reason));
    }
    return 0;
}

int FinishStandardOutput(int status) {
    // A command that failed keeps its own status.
    if (status != 0) {
        return status;
    }
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    // The flush can succeed although an earlier write failed; errno no longer tells why, so 0
    // selects the general text.
    if (flushed && std::ferror(stdout) == 0) {
        return status;
    }
    return Fail(kOutputStatus, StandardOutputFailure(SystemErrorText(flushed ? 0 : error)));
}

}  // namespace plenq::cli
