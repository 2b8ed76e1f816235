#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <numeric>
#include <system_error>

#include <plenq/error.h>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/plan.h"
#include "cli/progress.h"
#include "cli/threads.h"

namespace plenq::cli {

namespace fs = std::filesystem;

namespace {

// Threads beyond this give nothing but memory use.
constexpr unsigned kMaxThreads = 256;

struct Outcome {
    bool finished = false;
    int status = kExitOk;
    std::string messages;
    std::uint64_t bytes = 0;
};

const char* WarningFor(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::kEmpty:
            return "warning: empty file";
        case DocumentKind::kNotRtf:
            return "warning: not RTF (no {\\rtf at the start); converted as it is";
        case DocumentKind::kUtf8MarkedRtf:
            return "warning: begins with a UTF-8 byte order mark; --encoding utf-8 reads it as "
                   "UTF-8";
        case DocumentKind::kRtf:
            break;
    }
    return nullptr;
}

bool Exists(const std::string& name) {
    std::error_code error;
    return fs::exists(fs::symlink_status(PathFromUtf8(name), error));
}

std::string ExistsMessage(const std::string& output) {
    return FileMessage(output, "exists already (use --force to overwrite it)");
}

// Converts one job and writes its result. Never throws: every failure becomes the outcome's
// status and message.
Outcome Process(const Job& job, const BatchOptions& options) {
    Outcome outcome;
    const auto fail = [&](int status, const std::string& message) {
        outcome.status = status;
        outcome.messages += message;
        return outcome;
    };
    try {
        // Checked before converting only to save the work; the rename checks again.
        if (!job.output.empty() && !options.force && Exists(job.output)) {
            return fail(kExitUnreadable, ExistsMessage(job.output));
        }
        std::string reason;
        FileBytes bytes;
        if (!ReadWholeFile(job.input, bytes, reason)) {
            return fail(kExitUnreadable, FileMessage(job.input, "cannot read: " + reason));
        }
        outcome.bytes = bytes.size();
        const Target target = options.conversion.target;
        const bool whole = target == Target::kDecompress || target == Target::kCompress ||
                           target == Target::kDeencapsulate;
        // The mail commands' results are made whole, then written as they are; the output's
        // extension may follow what the result is.
        WholeResult result;
        std::string output = job.output;
        if (whole) {
            result = ConvertWhole(bytes.view(), options.conversion);
            if (job.namedByPlan) {
                output = PathToUtf8(PathFromUtf8(output).replace_extension(result.extension));
                if (!options.force && Exists(output)) {
                    return fail(kExitUnreadable, ExistsMessage(output));
                }
            }
        }
        if (options.warn && target != Target::kDecompress && !IsMailInput(bytes.view())) {
            if (const char* warning =
                    WarningFor(ClassifyDocument(bytes.view(), options.conversion.encoding))) {
                outcome.messages += FileMessage(job.input, warning);
            }
        }
        // The result goes out in pieces as it is made, while the document is still there. A
        // page's start goes with the first piece, so nothing at all is written when the
        // conversion fails (before any piece, as it always does).
        std::string start;
        std::string_view end;
        if (options.conversion.target == Target::kHtml && options.conversion.standalone) {
            start = PageStart(job.title);
            end = PageEnd();
        }
        const Producer produce = [&](const PieceWriter& write) {
            bool started = false;
            bool ok = true;
            char last = '\0';    // the last byte of the result so far
            bool exact = false;  // a message's own HTML, as it is
            const PieceWriter writeAfterStart = [&](std::string_view piece) {
                if (!started) {
                    started = true;
                    ok = write(start);
                }
                if (!piece.empty()) {
                    last = piece.back();
                }
                ok = ok && write(piece);
                return ok;
            };
            if (whole) {
                writeAfterStart(result.bytes);
            } else if (target == Target::kText) {
                ExtractDocumentText(bytes.view(), options.conversion, writeAfterStart);
            } else if (target == Target::kHtml5 && IsMailInput(bytes.view())) {
                exact = ConvertMailHtml5(bytes.view(), options.conversion, job.title, output,
                                         writeAfterStart);
            } else if (options.conversion.target == Target::kHtml5) {
                ConvertDocumentHtml5(bytes.view(), options.conversion, job.title, job.output,
                                     writeAfterStart);
            } else {
                ConvertDocumentHtml(bytes.view(), options.conversion, job.threads, writeAfterStart);
            }
            // A result that is not empty ends with a line end, as text files do; the mail
            // commands' results are exact bytes.
            if (!whole && !exact && end.empty() && last != '\0' && last != '\n') {
                writeAfterStart(FinalLineEnd(options.conversion));
            }
            writeAfterStart(end);
        };
        if (output.empty()) {
            if (!WriteStandardOutput(produce, &reason)) {
                return fail(kExitUnreadable,
                            "plenq-zorvik: " + StandardOutputFailure(reason) + "\n");
            }
            return outcome;
        }
        const fs::path folder = PathFromUtf8(output).parent_path();
        std::error_code error;
        if (!folder.empty() && !fs::is_directory(folder, error)) {
            fs::create_directories(folder, error);
            if (error) {
                return fail(kExitUnreadable,
                            FileMessage(PathToUtf8(folder),
                                        "cannot create the folder: " + error.message()));
            }
        }
        switch (WriteFileReplacing(output, produce, options.force, reason)) {
            case WriteResult::kWritten:
                break;
            case WriteResult::kExists:
                return fail(kExitUnreadable, ExistsMessage(output));
            case WriteResult::kFailed:
                return fail(kExitUnreadable, FileMessage(output, "cannot write: " + reason));
        }
        return outcome;
    } catch (const RunTimeError& e) {
        // what() names the fault of the data where a reader knows it.
        return fail(kExitConversion, FileMessage(job.input, "error " + std::to_string(e.number()) +
                                                                ": " + e.what()));
    } catch (const std::bad_alloc&) {
        return fail(kExitConversion,
                    FileMessage(job.input, "error 7: " + std::string(ErrorDescription(7))));
    } catch (const std::exception& e) {
        return fail(kExitConversion, FileMessage(job.input, std::string("error: ") + e.what()));
    }
}

// With fewer documents than threads, the conversions share the spare threads, the largest
// documents taking one more where they do not divide evenly.
void ShareOutThreads(std::vector<Job>& jobs, unsigned threads) {
    if (jobs.empty() || jobs.size() >= threads) {
        return;
    }
    std::vector<size_t> bySize(jobs.size());
    std::iota(bySize.begin(), bySize.end(), 0);
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&jobs](size_t a, size_t b) { return jobs[a].size > jobs[b].size; });
    const unsigned each = threads / static_cast<unsigned>(jobs.size());
    const size_t extra = threads % jobs.size();
    for (size_t rank = 0; rank < bySize.size(); ++rank) {
        jobs[bySize[rank]].threads = each + (rank < extra ? 1 : 0);
    }
}

int Worse(int a, int b) {
    // Usage before unreadable files before failed conversions before success.
    for (int status : {kExitUsage, kExitUnreadable, kExitConversion}) {
        if (a == status || b == status) {
            return status;
        }
    }
    return kExitOk;
}

// The jobs run on worker threads, the largest first when there are several threads so that
// no large document is left to the end; their messages reach standard error in the order of
// the jobs, whatever the number of threads, while the calling thread keeps the progress line.
class Batch {
  public:
    Batch(const std::vector<Job>& jobs, const BatchOptions& options, bool showProgress)
        : jobs_(jobs),
          options_(options),
          outcomes_(jobs.size()),
          order_(jobs.size()),
          showProgress_(showProgress),
          line_(showProgress ? TerminalColumns() : 0),
          start_(std::chrono::steady_clock::now()) {
        counts_.total = jobs.size();
        for (const Job& job : jobs) {
            counts_.bytesTotal += job.size;
        }
        std::iota(order_.begin(), order_.end(), 0);
    }

    int Run(unsigned threads) {
        if (threads <= 1 && !showProgress_) {
            Work();
        } else {
            if (threads > 1) {
                std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
                    return jobs_[a].size > jobs_[b].size;
                });
            }
            workers_ = threads;
            RunThreads(
                threads,
                [this](unsigned) {
                    Work();
                    Lock lock(mutex_);
                    if (++finishedWorkers_ == workers_) {
                        allDone_.NotifyAll();
                    }
                },
                [this] { ShowProgress(); });
        }
        // After --fail-fast stopped the batch, jobs that never started leave gaps.
        Lock lock(mutex_);
        Report(outcomes_.size());
        counts_.seconds = Seconds();
        return status_;
    }

    const BatchCounts& counts() const { return counts_; }
    size_t notStarted() const { return jobs_.size() - started_.load(); }

  private:
    void Work() {
        for (;;) {
            if (stop_.load()) {
                return;
            }
            const size_t next = next_.fetch_add(1);
            if (next >= order_.size()) {
                return;
            }
            const size_t index = order_[next];
            started_.fetch_add(1);
            Outcome outcome = Process(jobs_[index], options_);
            if (outcome.status != kExitOk && options_.failFast) {
                stop_.store(true);
            }
            Lock lock(mutex_);
            ++counts_.done;
            counts_.bytesDone += outcome.bytes;
            if (outcome.status != kExitOk) {
                ++counts_.failed;
            }
            status_ = Worse(status_, outcome.status);
            outcome.finished = true;
            outcomes_[index] = std::move(outcome);
            Report(0);
        }
    }

    // Prints the messages of the finished jobs whose predecessors are all reported; from
    // `skipBefore` on, unfinished jobs are passed over instead of waited for.
    void Report(size_t skipBefore) {
        while (reported_ < outcomes_.size() &&
               (outcomes_[reported_].finished || reported_ < skipBefore)) {
            Outcome& done = outcomes_[reported_++];
            if (!done.messages.empty()) {
                line_.Clear();
                std::fputs(done.messages.c_str(), stderr);
                std::fflush(stderr);
                done.messages = std::string();
            }
        }
    }

    // Redraws the progress line at most ten times a second until the workers are done.
    void ShowProgress() {
        if (!showProgress_) {
            return;
        }
        constexpr auto kInterval = std::chrono::milliseconds(100);
        Lock lock(mutex_);
        auto lastDrawn = std::chrono::steady_clock::now() - kInterval;
        while (finishedWorkers_ < workers_) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastDrawn >= kInterval) {
                counts_.seconds = Seconds();
                line_.Show(ProgressText(counts_));
                lastDrawn = now;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                kInterval - (std::chrono::steady_clock::now() - lastDrawn));
            allDone_.WaitFor(lock, std::max(wait, std::chrono::milliseconds(1)));
        }
        line_.Clear();
    }

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    const std::vector<Job>& jobs_;
    const BatchOptions& options_;
    std::vector<Outcome> outcomes_;
    std::vector<size_t> order_;  // the jobs in the order they are started
    const bool showProgress_;

    std::atomic<size_t> next_{0};
    std::atomic<size_t> started_{0};
    std::atomic<bool> stop_{false};

    Mutex mutex_;  // guards everything below and standard error
    ConditionVariable allDone_;
    unsigned workers_ = 0;
    unsigned finishedWorkers_ = 0;
    size_t reported_ = 0;
    BatchCounts counts_;
    int status_ = kExitOk;
    StatusLine line_;
    const std::chrono::steady_clock::time_point start_;
};

}  // namespace

int RunBatch(const BatchOptions& options, const char* command) {
    std::string extension = ".txt";
    switch (options.conversion.target) {
        case Target::kHtml:
        case Target::kHtml5:
        case Target::kDeencapsulate:  // or .txt, by what the document encapsulates
            extension = ".html";
            break;
        case Target::kDecompress:
            extension = ".rtf";
            break;
        case Target::kCompress:
            extension = ".lzfu";
            break;
        case Target::kText:
            break;
    }
    Plan plan;
    std::string usage;
    if (!PlanJobs(options, extension, plan, usage)) {
        return UsageError(command, usage);
    }
    int status = plan.problems.empty() ? kExitOk : kExitUnreadable;
    for (const std::string& message : plan.problems) {
        std::fputs(message.c_str(), stderr);
    }
    if (options.warn) {
        for (const std::string& message : plan.warnings) {
            std::fputs(message.c_str(), stderr);
        }
    }
    const bool toFiles = std::any_of(plan.jobs.begin(), plan.jobs.end(),
                                     [](const Job& job) { return !job.output.empty(); });
    if (toFiles) {
        RemoveTemporaryFilesOnInterrupt();
    }
    const bool onTerminal = toFiles && !options.quiet && StandardErrorIsTerminal();
    const unsigned threads =
        std::min(options.jobs == 0 ? ProcessorCount() : options.jobs, kMaxThreads);
    ShareOutThreads(plan.jobs, threads);
    const unsigned workers =
        static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(plan.jobs.size(), 1)));

    Batch batch(plan.jobs, options, onTerminal);
    status = Worse(status, batch.Run(workers));
    if (onTerminal || options.verbose) {
        std::fputs(SummaryText(batch.counts(), batch.notStarted()).c_str(), stderr);
    }
    return status;
}

}  // namespace plenq::cli
