// The html and text commands: inputs gathered into jobs, converted on several threads,
// outputs written in place, with a report of each failure and a summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/conversion.h"
#include "cli/job.h"

namespace plenq::cli {

struct BatchOptions {
    ConversionSettings conversion;
    std::vector<std::string> inputs;  // files, folders, "-" (standard input)
    std::string filesFrom;       // --files-from: a list of further inputs ("-": standard input)
    bool nullSeparated = false;  // --null: the list's names end in NUL, not in a line end
    std::string output;          // -o: the one output file ("-": standard output)
    std::string outDir;          // --out-dir: the folder of the outputs
    bool recursive = false;
    bool force = false;
    bool skipExisting = false;
    bool update = false;
    std::string report;  // --report: the file of the JSON Lines report ("-": standard output)
    bool failFast = false;
    bool quiet = false;
    bool verbose = false;
    bool warn = true;
    unsigned jobs = 0;  // 0: one per processor
    // The files taken from folders, by their extension in lower case.
    std::vector<std::string> picked = {".rtf"};
};

// Exit statuses; a run reports the first that applies in this order.
constexpr int kExitUsage = 1;       // bad command line, nothing done
constexpr int kExitUnreadable = 2;  // an input could not be read or an output not written
constexpr int kExitConversion = 3;  // a conversion failed
constexpr int kExitOk = 0;

int RunBatch(const BatchOptions& options, const char* command);

}  // namespace plenq::cli
