// The tool's messages on standard error, one form for every command:
//   plenq-zorvik: a.rtf: cannot read: No such file or directory
//   plenq-zorvik: unknown option '--bogus' (try 'plenq-zorvik html --help')
//   plenq-zorvik: --jobs: 'x' is not a number (try 'plenq-zorvik html --help')
// A message is one line; a reason from the system is its own text (SystemErrorText).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace plenq::cli {

// A file name as messages show it: as it is when every character is printable, otherwise
// quoted for the shell as GNU tools do ('a'$'\n''b.rtf'), so that no line end or escape
// sequence of a name reaches the terminal and the name can be pasted back.
std::string QuotedName(std::string_view name);

// Prints "plenq-zorvik: TEXT" and a line end on standard error; returns `status`.
int Fail(int status, std::string_view text);

// Reports a usage error of `command` ("html", "ini read", ...; empty for the tool itself) with
// a pointer to its help; returns the usage exit status (1).
int UsageError(const std::string& command, const std::string& message);

// Texts of usage errors, for UsageError.
std::string UnknownOption(std::string_view word);                         // unknown option '-x'
std::string NotANumber(std::string_view option, std::string_view value);  // --jobs: 'x' is not...

// The system's text for the error number `error` (errno), e.g. "No space left on device";
// "input/output error" when there is none.
std::string SystemErrorText(int error);

// Writes `pieces` to standard output. Returns 0, or reports why it could not ("cannot write
// standard output: No space left on device") and returns 2.
int PrintToStandardOutput(std::initializer_list<std::string_view> pieces);
std::string StandardOutputFailure(const std::string& reason);

// At the end of a run whose `status` is 0: flushes standard output, and when that fails (or
// an earlier write to it did) reports it and returns 2. Any other status is returned as it is.
int FinishStandardOutput(int status);

}  // namespace plenq::cli
