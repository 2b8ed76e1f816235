/*
 * Converts one input, writes its result and keeps an account of both in a JobRecord. RunJob
 * returns at once when the job already carries a problem; otherwise ConvertAndWrite checks for an
 * existing output, reads, converts and writes, and RunJob turns exceptions into a failed record.
 * The record is passed by reference through these steps, which add status, counts, warnings and
 * message lines to it; the messages are only collected here, not printed. ExitStatusOf and
 * ReportLine turn a finished record into an exit status and a line of JSON.
 */
#include "cli/job.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include <plenq/error.h>

#include "cli/files.h"
#include "cli/messages.h"
#include "cli/plan.h"
#include "common/text_encoding.h"

namespace plenq::cli {

namespace fs = std::filesystem;

namespace {

// Null means there is nothing to warn about, which is the case for kRtf. The texts are literals,
// so the pointer stays valid for good.
const char* WarningFor(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::kEmpty:
            return "empty file";
        case DocumentKind::kNotRtf:
            return "not RTF (no {\\rtf at the start); converted as it is";
        case DocumentKind::kUtf8MarkedRtf:
            return "begins with a UTF-8 byte order mark; --encoding utf-8 reads it as UTF-8";
        case DocumentKind::kRtf:
            break;
    }
    return nullptr;
}

// Looks at the link itself rather than its target, so a symbolic link that points nowhere still
// counts as an existing output. A lookup that fails gives false.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Whether an existing output is left alone: always, or when it is not older than its input.
bool KeepsExisting(const Job& job, const fs::path& output, ExistingOutput existing) {
    // kKeep gives false here although its file stays too: StopsAtExisting must report it as an
    // error, not as skipped.
    if (existing != ExistingOutput::kUpdate) {
        return existing == ExistingOutput::kSkip;
    }
    // Standard input has no file time to compare, so an update converts it each time.
    if (job.input == "-") {
        return false;
    }
    std::error_code error;
    const auto inputTime = fs::last_write_time(PathFromUtf8(job.input), error);
    // Without the input's time the job goes on, and a missing input is then reported by the read.
    if (error) {
        return false;
    }
    const auto outputTime = fs::last_write_time(output, error);
    // Equal times keep the output: with both at 10:00 the job is skipped, with the input at 10:01
    // it is converted. An output whose time cannot be read is converted again.
    return !error && inputTime <= outputTime;
}

std::string ExistsMessage(const std::string& output) {
    return FileMessage(output, "exists already (use --force to overwrite it)");
}

// Whether an existing `output` ends the job before it is converted: skipped, or (kKeep) an
// output not written.
bool StopsAtExisting(const Job& job, const std::string& output, ExistingOutput existing,
                     JobRecord& record) {
    const fs::path path = PathFromUtf8(output);
    // An empty name means standard output, where nothing can exist beforehand. The order matters
    // little for the result, but the cheap tests spare a look at the disk.
    if (output.empty() || existing == ExistingOutput::kReplace || !Exists(path) ||
        TakesOutputAsWritten(output)) {
        return false;
    }
    if (KeepsExisting(job, path, existing)) {
        record.status = JobStatus::kSkipped;
        return true;
    }
    if (existing == ExistingOutput::kKeep) {
        record.status = JobStatus::kNotWritten;
        record.hasError = true;
        record.errorText = "exists already";
        record.messages += ExistsMessage(output);
        return true;
    }
    // Only kUpdate gets this far, with an output that is due to be replaced.
    return false;
}

// --embedded with html5 and deencapsulate: the results of the messages attached to a message
// go beside its output as NAME.attached-N.EXT (N from 1, depth first).
template <typename Fail>
void WriteAttached(std::string_view bytes, const ConversionSettings& conversion,
                   const std::string& output, bool replace, const Fail& fail) {
    // Other targets have no results for attached messages, so the option has no effect on them.
    if (!conversion.embedded ||
        (conversion.target != Target::kHtml5 && conversion.target != Target::kDeencapsulate)) {
        return;
    }
    const fs::path path = PathFromUtf8(output);
    const std::vector<WholeResult> attached = AttachedResults(bytes, conversion, output);
    for (size_t i = 0; i < attached.size(); ++i) {
        // Only the last extension of the output is dropped, and the result's extension has to
        // bring its own dot. For "out/mail.html" the second result, with ".html", becomes
        // "out/mail.attached-2.html".
        const std::string name = PathToUtf8(
            path.parent_path() / PathFromUtf8(PathToUtf8(path.stem()) + ".attached-" +
                                              std::to_string(i + 1) + attached[i].extension));
        const WholeResult& result = attached[i];
        const Producer produce = [&result](const PieceWriter& write) { write(result.bytes); };
        std::string reason;
        // The first failure ends the loop: later attachments are not written, while the main
        // output and the earlier attachments stay. The record then changes from converted to not
        // written.
        switch (WriteFileReplacing(name, produce, replace, reason)) {
            case WriteResult::kWritten:
                break;
            case WriteResult::kExists:
                return fail(JobStatus::kNotWritten, "exists already", ExistsMessage(name));
            case WriteResult::kFailed:
                return fail(JobStatus::kNotWritten, "cannot write: " + reason,
                            FileMessage(name, "cannot write: " + reason));
        }
    }
}

// Returns early with the record filled in for file problems, and lets exceptions from the
// conversion pass to RunJob. The steps run from cheap to costly, and the output is opened only
// once the input has been read.
void ConvertAndWrite(const Job& job, const JobSettings& settings, JobRecord& record) {
    // Returns nothing, so callers can write "return fail(...)". The message is appended because a
    // warning may already be there. errorNumber stays 0, which the report shows as null.
    const auto fail = [&](JobStatus status, const std::string& text, std::string message) {
        record.status = status;
        record.hasError = true;
        record.errorText = text;
        record.messages += message;
    };
    const ExistingOutput existing = settings.existing;
    // Checked before converting only to save the work; the rename checks again.
    if (StopsAtExisting(job, job.output, existing, record)) {
        return;
    }
    std::string reason;
    FileBytes bytes;
    if (!ReadWholeFile(job.input, bytes, reason)) {
        return fail(JobStatus::kUnreadable, "cannot read: " + reason,
                    FileMessage(job.input, "cannot read: " + reason));
    }
    record.bytesIn = bytes.size();
    const ConversionSettings& conversion = settings.conversion;
    const Target target = conversion.target;
    const bool whole = target == Target::kDecompress || target == Target::kCompress ||
                       target == Target::kDeencapsulate;
    // The mail commands' results are made whole, then written as they are; the output's
    // extension may follow what the result is.
    WholeResult result;
    // A copy, since the job is const and the extension may still change below. From here on the
    // name to use is this one, not job.output.
    std::string output = job.output;
    if (whole) {
        result = ConvertWhole(bytes.view(), conversion);
        // "out/a.html" with a result of extension ".txt" becomes "out/a.txt". The record keeps the
        // new name so that the report shows the file really written.
        if (job.namedByPlan) {
            output = PathToUtf8(PathFromUtf8(output).replace_extension(result.extension));
            record.output = output;
            // The first check looked at the old name, so a changed name needs its own; an
            // unchanged one has passed already.
            if (output != job.output && StopsAtExisting(job, output, existing, record)) {
                return;
            }
        }
    }
    // The warnings are about RTF documents, so input to be decompressed and mail input are left
    // out.
    if (target != Target::kDecompress && !IsMailInput(bytes.view())) {
        if (const char* warning = WarningFor(ClassifyDocument(bytes.view(), conversion.encoding))) {
            record.warnings.push_back(warning);
            if (settings.warn) {
                record.messages += FileMessage(job.input, std::string("warning: ") + warning);
            }
        }
    }
    // The result goes out in pieces as it is made, while the document is still there. A
    // page's start goes with the first piece, so nothing at all is written when the
    // conversion fails (before any piece, as it always does).
    std::string start;
    std::string_view end;
    if (target == Target::kHtml && conversion.standalone) {
        start = PageStart(job.title);
        end = PageEnd();
    }
    // Runs while the output is being written, and refers to locals of this function, so it must
    // not outlive the call. The record's bytesOut grows as pieces pass through.
    const FileProducer produce = [&](const PieceWriter& write, int fd) {
        bool started = false;
        bool ok = true;
        char last = '\0';    // the last byte of the result so far
        bool exact = false;  // a message's own HTML, as it is
        const PieceWriter writeAfterStart = [&](std::string_view piece) {
            if (!started) {
                started = true;
                // If the start cannot be written, ok is false and the piece after it is not
                // attempted; the same holds for later pieces after a failure.
                ok = write(start);
                record.bytesOut += start.size();
            }
            // An empty piece must not touch the last byte, which decides below whether a line end
            // is added.
            if (!piece.empty()) {
                last = piece.back();
            }
            ok = ok && write(piece);
            record.bytesOut += piece.size();
            return ok;
        };
        if (whole) {
            writeAfterStart(result.bytes);
        } else if (target == Target::kText) {
            ExtractDocumentText(bytes.view(), conversion, writeAfterStart);
        } else if (target == Target::kHtml5 && IsMailInput(bytes.view())) {
            exact = ConvertMailHtml5(bytes.view(), conversion, job.title, output, writeAfterStart);
        } else if (target == Target::kHtml5) {
            ConvertDocumentHtml5(bytes.view(), conversion, job.title, job.output, writeAfterStart);
        } else {
            // Into a file the HTML goes straight from the converting threads.
            const HtmlInFile inFile =
                ConvertDocumentHtml(bytes.view(), conversion, job.threads, writeAfterStart, fd);
            // These bytes did not pass through writeAfterStart, so their count and last byte are
            // taken over from the result.
            record.bytesOut += inFile.bytes;
            if (inFile.bytes > 0) {
                last = inFile.last;
            }
        }
        // A result that is not empty ends with a line end, as text files do; the mail
        // commands' results are exact bytes.
        if (!whole && !exact && end.empty() && last != '\0' && last != '\n') {
            writeAfterStart(FinalLineEnd(conversion));
        }
        // Called even when the end is empty: if the conversion delivered no piece, this call is
        // what sends the page's start.
        writeAfterStart(end);
    };
    if (output.empty()) {
        // There is no file to write into directly, so -1 takes the place of the descriptor.
        // Attached messages have no name to go beside and are not written in this case.
        if (!WriteStandardOutput([&produce](const PieceWriter& write) { produce(write, -1); },
                                 &reason)) {
            const std::string text = StandardOutputFailure(reason);
            return fail(JobStatus::kNotWritten, text, "plenq-zorvik: " + text + "\n");
        }
        record.status = JobStatus::kConverted;
        return;
    }
    const fs::path folder = PathFromUtf8(output).parent_path();
    std::error_code error;
    // A bare name such as "a.html" has no folder part and needs none made. The error that
    // is_directory may leave is overwritten by create_directories, which clears it on success and
    // does not mind a folder that another job has just made.
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error) {
            const std::string text = "cannot create the folder: " + error.message();
            return fail(JobStatus::kNotWritten, text, FileMessage(PathToUtf8(folder), text));
        }
    }
    // kUpdate comes here only after StopsAtExisting has let it through, so it may overwrite. kKeep
    // and kSkip may not, and a file that appeared meanwhile comes back as kExists.
    const bool replace =
        existing == ExistingOutput::kReplace || existing == ExistingOutput::kUpdate;
    switch (WriteFileReplacingInto(output, produce, replace, reason)) {
        case WriteResult::kWritten:
            // Set before the attachments are written, because a failure there has to override it.
            record.status = JobStatus::kConverted;
            WriteAttached(bytes.view(), conversion, output, replace, fail);
            return;
        case WriteResult::kExists:
            // Another process wrote it meanwhile.
            record.bytesOut = 0;
            if (existing == ExistingOutput::kSkip) {
                record.status = JobStatus::kSkipped;
                return;
            }
            return fail(JobStatus::kNotWritten, "exists already", ExistsMessage(output));
        case WriteResult::kFailed:
            record.bytesOut = 0;
            return fail(JobStatus::kNotWritten, "cannot write: " + reason,
                        FileMessage(output, "cannot write: " + reason));
    }
}

}  // namespace

// Expects the job's output name to be settled, and starts from a fresh record each time. The
// seconds cover reading, converting and writing, for failed jobs too; a job with a problem keeps
// 0.
JobRecord RunJob(const Job& job, const JobSettings& settings) {
    JobRecord record;
    const auto started = std::chrono::steady_clock::now();
    // Clears the byte count because a conversion that threw has no result to report. Number 7
    // gives "error 7: ..." in the message, number 0 just "error: ...".
    const auto fail = [&](int number, const std::string& description) {
        record.status = JobStatus::kFailed;
        record.hasError = true;
        record.errorNumber = number;
        record.errorText = description;
        record.bytesOut = 0;
        record.messages += FileMessage(
            job.input, (number != 0 ? "error " + std::to_string(number) : std::string("error")) +
                           ": " + description);
    };
    if (!job.problem.empty()) {
        record.status = JobStatus::kUnreadable;
        record.hasError = true;
        record.errorText = job.problem;
        record.messages = FileMessage(job.input, job.problem);
        return record;
    }
    try {
        ConvertAndWrite(job, settings, record);
    } catch (const RunTimeError& e) {
        // what() names the fault of the data where a reader knows it.
        fail(e.number(), e.what());
    } catch (const std::bad_alloc&) {
        fail(7, ErrorDescription(7));
    } catch (const std::exception& e) {
        fail(0, e.what());
    }
    record.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return record;
}

// A skipped job counts as success. The switch names each status and has no default, so compilers
// can warn when a new one is added.
int ExitStatusOf(JobStatus status) {
    switch (status) {
        case JobStatus::kUnreadable:
        case JobStatus::kNotWritten:
            return 2;
        case JobStatus::kFailed:
            return 3;
        case JobStatus::kConverted:
        case JobStatus::kSkipped:
        case JobStatus::kNotStarted:
            break;
    }
    return 0;
}

// These words appear in the report lines, so changing one changes what readers of the report must
// match.
const char* StatusName(JobStatus status) {
    switch (status) {
        case JobStatus::kConverted:
            return "converted";
        case JobStatus::kSkipped:
            return "skipped";
        case JobStatus::kFailed:
            return "failed";
        case JobStatus::kUnreadable:
            return "unreadable";
        case JobStatus::kNotWritten:
            return "not-written";
        case JobStatus::kNotStarted:
            break;
    }
    return "not-started";
}

bool AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    bool valid = true;
    out.push_back('"');
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t length = 0;
            const uint32_t code = DecodeUtf8Char(text, i, length);
            // A genuine U+FFFD in the text takes three bytes, so a length of 1 marks a byte that
            // could not be decoded. That byte is replaced and the scan goes on with the next one.
            if (code == 0xFFFD && length == 1) {
                valid = false;
                out += "\xEF\xBF\xBD";
            } else {
                out.append(text.substr(i, length));
            }
            i += length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
    return valid;
}

namespace {

// "NAME": the path, and "NAME_hex": its bytes too when they are not UTF-8.
void AppendPath(std::string& out, const char* name, std::string_view path) {
    out += '"';
    out += name;
    out += "\":";
    // On false the text has already been appended with its bad bytes replaced, and only the hex
    // field is still to come. For the bytes 61 FF under "input" that is "input_hex":"61ff", from
    // which the exact path can be recovered.
    if (AppendJsonString(out, path)) {
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += ",\"";
    out += name;
    out += "_hex\":\"";
    for (char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    }
    out += '"';
}

}  // namespace

std::string ReportLine(const Job& job, const JobRecord& record) {
    std::string line = "{";
    AppendPath(line, "input", job.input);
    line += ',';
    // Such a job ended before an output was considered, so null is shown rather than a name.
    if (!job.problem.empty()) {
        line += "\"output\":null";
    } else {
        // The record's name wins because the extension may have changed during the conversion; "-"
        // stands for standard output.
        const std::string& output = record.output.empty() ? job.output : record.output;
        AppendPath(line, "output", output.empty() ? std::string_view("-") : output);
    }
    line += ",\"status\":\"";
    line += StatusName(record.status);
    line += "\",\"error\":";
    if (record.hasError) {
        line += "{\"number\":";
        line += record.errorNumber != 0 ? std::to_string(record.errorNumber) : "null";
        line += ",\"description\":";
        AppendJsonString(line, record.errorText);
        line += '}';
    } else {
        line += "null";
    }
    line += ",\"warnings\":[";
    for (size_t i = 0; i < record.warnings.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        AppendJsonString(line, record.warnings[i]);
    }
    // The fixed text takes 39 characters and two 64-bit counts at most 20 each, 79 together, which
    // leaves 48 for the seconds beside the closing null. The format also closes the warnings array
    // opened above.
    char numbers[128];
    std::snprintf(numbers, sizeof numbers,
                  "],\"bytes_in\":%llu,\"bytes_out\":%llu,\"seconds\":%.6f}\n",
                  static_cast<unsigned long long>(record.bytesIn),
                  static_cast<unsigned long long>(record.bytesOut), record.seconds);
    return line + numbers;
}

}  // namespace plenq::cli
