#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/plan.h"
#include "cli/progress.h"
#include "cli/threads.h"

namespace plenq::cli {

namespace {

// Threads beyond this give nothing but memory use.
constexpr unsigned kMaxThreads = 256;

// With fewer documents than threads, the conversions share the spare threads, the largest
// documents taking one more where they do not divide evenly.
void ShareOutThreads(std::vector<Job>& jobs, unsigned threads) {
    // With at least as many jobs as threads, the jobs keep the thread counts they came with.
    if (jobs.empty() || jobs.size() >= threads) {
        return;
    }
    std::vector<size_t> bySize(jobs.size());
    std::iota(bySize.begin(), bySize.end(), 0);
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&jobs](size_t a, size_t b) { return jobs[a].size > jobs[b].size; });
    // For three jobs on 8 threads `each` is 2 and `extra` is 2, so the two largest jobs get 3
    // threads and the smallest gets 2, which makes 8.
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
// no large document is left to the end; their messages reach standard error, and their lines
// the report, in the order of the jobs whatever the number of threads, while the calling thread
// keeps the progress line.
class Batch {
  public:
    Batch(const std::vector<Job>& jobs, const JobSettings& settings, bool failFast,
          bool showProgress, const PieceWriter* report)
        : jobs_(jobs),
          settings_(settings),
          failFast_(failFast),
          records_(jobs.size()),
          order_(jobs.size()),
          showProgress_(showProgress),
          report_(report),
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
        Report(records_.size());
        counts_.seconds = Seconds();
        return status_;
    }

    const BatchCounts& Counts() const { return counts_; }
    size_t NotStarted() const { return jobs_.size() - started_.load(); }
    size_t InStatus(JobStatus status) const { return byStatus_[static_cast<size_t>(status)]; }
    std::uint64_t BytesOut() const { return bytesOut_; }
    bool ReportWritten() const { return reportOk_; }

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
            JobRecord record = RunJob(jobs_[index], settings_);
            const int status = ExitStatusOf(record.status);
            if (status != kExitOk && failFast_) {
                stop_.store(true);
            }
            Lock lock(mutex_);
            ++counts_.done;
            counts_.bytesDone += record.bytesIn;
            if (status != kExitOk) {
                ++counts_.failed;
            } else if (record.status == JobStatus::kSkipped) {
                ++counts_.skipped;
            }
            status_ = Worse(status_, status);
            records_[index] = std::make_unique<JobRecord>(std::move(record));
            Report(0);
        }
    }

    // Prints the messages, and writes the report lines, of the finished jobs whose
    // predecessors are all reported; from `skipBefore` on, unfinished jobs are passed over
    // instead of waited for (and reported as not started).
    void Report(size_t skipBefore) {
        const JobRecord notStarted;
        while (reported_ < records_.size() && (records_[reported_] || reported_ < skipBefore)) {
            const JobRecord& done = records_[reported_] ? *records_[reported_] : notStarted;
            if (!done.messages.empty()) {
                line_.Clear();
                std::fputs(done.messages.c_str(), stderr);
                std::fflush(stderr);
            }
            ++byStatus_[static_cast<size_t>(done.status)];
            bytesOut_ += done.bytesOut;
            if (report_ != nullptr && reportOk_) {
                reportOk_ = (*report_)(ReportLine(jobs_[reported_], done));
            }
            records_[reported_++].reset();
        }
    }

    // Redraws the progress line at most ten times a second until the workers are done.
    void ShowProgress() {
        if (!showProgress_) {
            return;
        }
        constexpr auto kInterval = std::chrono::milliseconds(100);
        Lock lock(mutex_);
        // Set one interval back so that the first pass draws at once.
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
            // Waiting releases the mutex, which lets the workers record their results. The time
            // left is cut to whole milliseconds and can come out as zero or less, so the wait is
            // at least 1 ms to keep the loop from spinning.
            allDone_.WaitFor(lock, std::max(wait, std::chrono::milliseconds(1)));
        }
        line_.Clear();
    }

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    const std::vector<Job>& jobs_;
    const JobSettings& settings_;
    const bool failFast_;
    // The records of the jobs finished and not yet reported, in the order of the jobs: only
    // those ahead of a job still running are held.
    std::vector<std::unique_ptr<JobRecord>> records_;
    std::vector<size_t> order_;  // the jobs in the order they are started
    const bool showProgress_;
    const PieceWriter* report_;

    std::atomic<size_t> next_{0};
    std::atomic<size_t> started_{0};
    std::atomic<bool> stop_{false};

    Mutex mutex_;  // guards everything below, standard error and the report
    ConditionVariable allDone_;
    unsigned workers_ = 0;
    unsigned finishedWorkers_ = 0;
    size_t reported_ = 0;
    BatchCounts counts_;
    size_t byStatus_[6] = {};
    std::uint64_t bytesOut_ = 0;
    bool reportOk_ = true;
    int status_ = kExitOk;
    StatusLine line_;
    const std::chrono::steady_clock::time_point start_;
};

// The report's last line: the counts of the run.
std::string TotalsLine(const Batch& batch, int status) {
    std::string line = "{\"totals\":{\"inputs\":" + std::to_string(batch.Counts().total);
    for (JobStatus each :
         {JobStatus::kConverted, JobStatus::kSkipped, JobStatus::kFailed, JobStatus::kUnreadable,
          JobStatus::kNotWritten, JobStatus::kNotStarted}) {
        std::string name = StatusName(each);
        std::replace(name.begin(), name.end(), '-', '_');
        line += ",\"" + name + "\":" + std::to_string(batch.InStatus(each));
    }
    char rest[160];
    std::snprintf(rest, sizeof rest,
                  ",\"bytes_in\":%llu,\"bytes_out\":%llu,\"seconds\":%.6f,\"exit_status\":%d}}\n",
                  static_cast<unsigned long long>(batch.Counts().bytesDone),
                  static_cast<unsigned long long>(batch.BytesOut()), batch.Counts().seconds,
                  status);
    return line + rest;
}

ExistingOutput ExistingFrom(const BatchOptions& options) {
    if (options.force) {
        return ExistingOutput::kReplace;
    }
    if (options.update) {
        return ExistingOutput::kUpdate;
    }
    return options.skipExisting ? ExistingOutput::kSkip : ExistingOutput::kKeep;
}

}  // namespace

int RunBatch(const BatchOptions& options, const char* command) {
    const std::string extension = OutputExtension(options.conversion.target);
    if (options.force + options.skipExisting + options.update > 1) {
        return UsageError(command, "--force, --skip-existing and --update exclude each other");
    }
    if (options.nullSeparated && options.filesFrom.empty()) {
        return UsageError(command, "--null goes with --files-from");
    }
    Plan plan;
    std::string usage;
    if (!PlanJobs(options, extension, plan, usage)) {
        if (!plan.listProblem.empty()) {
            std::fputs(plan.listProblem.c_str(), stderr);
            return kExitUnreadable;
        }
        return UsageError(command, usage);
    }
    const bool toFiles = std::any_of(plan.jobs.begin(), plan.jobs.end(), [](const Job& job) {
        return !job.output.empty() && job.problem.empty();
    });
    const bool toStandardOutput =
        std::any_of(plan.jobs.begin(), plan.jobs.end(),
                    [](const Job& job) { return job.output.empty() && job.problem.empty(); });
    if (options.report == "-" && toStandardOutput) {
        return UsageError(command, "--report - needs the outputs in files (-o FILE or --out-dir)");
    }
    if (options.warn) {
        for (const std::string& message : plan.warnings) {
            std::fputs(message.c_str(), stderr);
        }
    }
    if (toFiles || !options.report.empty()) {
        RemoveTemporaryFilesOnInterrupt();
    }
    const bool onTerminal = toFiles && !options.quiet && StandardErrorIsTerminal();
    const unsigned threads =
        std::min(options.jobs == 0 ? ProcessorCount() : options.jobs, kMaxThreads);
    ShareOutThreads(plan.jobs, threads);
    const unsigned workers =
        static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(plan.jobs.size(), 1)));

    const JobSettings settings{options.conversion, ExistingFrom(options), options.warn};
    int status = kExitOk;
    std::unique_ptr<Batch> batch;
    // The report is written as the jobs finish, into a temporary file renamed at the end.
    const Producer run = [&](const PieceWriter& report) {
        batch = std::make_unique<Batch>(plan.jobs, settings, options.failFast, onTerminal,
                                        options.report.empty() ? nullptr : &report);
        status = batch->Run(workers);
        if (!options.report.empty() && batch->ReportWritten()) {
            report(TotalsLine(*batch, status));
        }
    };
    if (options.report.empty()) {
        run([](std::string_view) { return true; });
    } else if (options.report == "-") {
        std::string reason;
        if (!WriteStandardOutput(run, &reason)) {
            Fail(kExitUnreadable, "the report: " + StandardOutputFailure(reason));
            status = Worse(status, kExitUnreadable);
        }
    } else {
        std::string reason;
        if (WriteFileReplacing(options.report, run, true, reason) != WriteResult::kWritten) {
            std::fputs(FileMessage(options.report, "cannot write the report: " + reason).c_str(),
                       stderr);
            status = Worse(status, kExitUnreadable);
        }
    }
    if (batch && (onTerminal || options.verbose)) {
        std::fputs(SummaryText(batch->Counts(), batch->NotStarted()).c_str(), stderr);
    }
    return status;
}

}  // namespace plenq::cli
