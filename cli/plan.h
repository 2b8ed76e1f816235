// From the command line's inputs to the list of jobs: folders walked, output names chosen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch.h"

namespace plenq::cli {

struct Plan {
    std::vector<Job> jobs;              // also the inputs that cannot be read, with their problem
    std::vector<std::string> warnings;  // folders without RTF files, as messages
    std::string listProblem;            // not empty: the list of --files-from cannot be read
};

// Fills `plan` in the order of the inputs (a folder's files sorted by path), the names of the
// --files-from list after those of the command line. Returns false with `usage` set when the
// inputs and output options do not fit together, or with plan.listProblem set when the list
// cannot be read; nothing is planned then.
bool PlanJobs(const BatchOptions& options, const std::string& extension, Plan& plan,
              std::string& usage);

// The place below --out-dir of a path named in a list: the path itself, lexically normal,
// without the root of an absolute path; a path that climbs out of the current folder is
// taken as absolute first.
std::filesystem::path ListedPlace(const std::string& name);

// "plenq-zorvik: NAME: TEXT", NAME "(standard input)" for "-".
std::string FileMessage(const std::string& name, const std::string& text);

// ASCII letters in lower case; other bytes unchanged.
std::string AsciiLower(std::string text);

// Whether a file name ends in ".rtf", in any case.
bool HasRtfExtension(const std::string& name);

// Whether a file name ends in one of `extensions` (lower case), in any case.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions);

}  // namespace plenq::cli
