// The progress line a batch shows on a terminal, and its closing summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plenq::cli {

struct BatchCounts {
    size_t done = 0;   // files finished, converted or not
    size_t total = 0;  // files planned
    size_t failed = 0;
    size_t skipped = 0;  // done without converting: the output was there already
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    double seconds = 0;
};

// "12/277 files, 3.4/25.1 MB, 41.2 MB/s, ETA 0:05, 1 failed"
std::string ProgressText(const BatchCounts& counts);

// "plenq-zorvik: 275 of 277 files converted, 25.1 MB in 0.62 s (40.5 MB/s), 2 failed"; with
// files skipped "275 of 277 files done (270 converted, 5 skipped), ..."
std::string SummaryText(const BatchCounts& counts, size_t notStarted);

// One line on standard error rewritten in place. Callers serialise the calls.
class StatusLine {
  public:
    explicit StatusLine(unsigned columns) : columns_(columns) {}
    void Show(const std::string& text);
    // Removes the line, so that other output starts at the beginning of an empty line.
    void Clear();

  private:
    unsigned columns_;
    size_t shown_ = 0;
};

}  // namespace plenq::cli
