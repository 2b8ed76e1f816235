#include "cli/messages.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/files.h"

namespace plenq::cli {

namespace {

constexpr int kUsageStatus = 1;
constexpr int kOutputStatus = 2;

}  // namespace

int Fail(int status, std::string_view text) {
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
    if (status != 0) {
        return status;
    }
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) {
        return status;
    }
    return Fail(kOutputStatus, StandardOutputFailure(SystemErrorText(flushed ? 0 : error)));
}

}  // namespace plenq::cli
