// One input converted and written as the tool does it, with a record of what happened: the
// unit of the tool's batches and of the Python module's file-level calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/conversion.h"

namespace plenq::cli {

// One input and where its result goes.
struct Job {
    std::string input;   // as named on the command line or found in a folder; "-": standard input
    std::string output;  // empty: standard output
    std::string title;   // the name of a standalone page
    std::uint64_t size = 0;
    unsigned threads = 1;      // for the conversion of this one document
    bool namedByPlan = false;  // the output's extension may follow what the result is
    std::string problem;       // not empty: the input cannot be read, for this reason
};

// What a job does with an output that exists already.
enum class ExistingOutput {
    kKeep,     // leave it, and count the job as an output not written
    kReplace,  // replace it
    kSkip,     // leave it, and count the job as done
    kUpdate,   // replace it when the input is newer, otherwise as kSkip
};

enum class JobStatus { kConverted, kSkipped, kFailed, kUnreadable, kNotWritten, kNotStarted };

struct JobRecord {
    JobStatus status = JobStatus::kNotStarted;
    bool hasError = false;
    int errorNumber = 0;    // the number of a run-time error; 0 for other failures
    std::string errorText;  // the description of the error
    std::vector<std::string> warnings;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    double seconds = 0;
    std::string messages;  // the lines the tool prints on standard error for this job
    std::string output;    // not empty: the output written, when not the job's own
};

struct JobSettings {
    ConversionSettings conversion;
    ExistingOutput existing = ExistingOutput::kKeep;
    bool warn = true;  // warnings also among the messages (the record holds them anyway)
};

// Converts one job and writes its result. Never throws: every failure is in the record.
JobRecord RunJob(const Job& job, const JobSettings& settings);

// The exit status a record calls for (see batch.h), 0 for a job done.
int ExitStatusOf(JobStatus status);

// "converted", "skipped", "failed", "unreadable", "not-written", "not-started".
const char* StatusName(JobStatus status);

// The report's line of one job: a JSON object and a line feed.
std::string ReportLine(const Job& job, const JobRecord& record);

// `text` as a JSON string, quoted; bytes that are not UTF-8 become U+FFFD. Returns whether the
// text was valid UTF-8.
bool AppendJsonString(std::string& out, std::string_view text);

}  // namespace plenq::cli
