// From the command line's inputs to the list of jobs: folders walked, output names chosen.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"

namespace plenq::cli {

struct Plan {
    std::vector<Job> jobs;
    std::vector<std::string> problems;  // inputs that cannot be read, as messages
    std::vector<std::string> warnings;  // folders without RTF files, as messages
};

// Fills `plan` in the order of the inputs (a folder's files sorted by path). Returns false with
// `usage` set when the inputs and output options do not fit together; nothing is planned then.
bool PlanJobs(const BatchOptions& options, const std::string& extension, Plan& plan,
              std::string& usage);

// "plenq-zorvik: NAME: TEXT", NAME "(standard input)" for "-".
std::string FileMessage(const std::string& name, const std::string& text);

// ASCII letters in lower case; other bytes unchanged.
std::string AsciiLower(std::string text);

// Whether a file name ends in ".rtf", in any case.
bool HasRtfExtension(const std::string& name);

// Whether a file name ends in one of `extensions` (lower case), in any case.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions);

}  // namespace plenq::cli
