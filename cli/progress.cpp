/*
 * Turns the counts of a batch into a progress text and a closing summary, and keeps one line on
 * the terminal up to date. The two text functions depend on their arguments alone. StatusLine
 * remembers how many characters it last wrote, so that the next Show or Clear can blank them;
 * Clear has to run before anything else is printed to standard error.
 */
#include "cli/progress.h"

#include <cmath>
#include <cstdio>

namespace plenq::cli {

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Megabytes(std::uint64_t bytes) {
    return Format("%.1f", static_cast<double>(bytes) / kMegabyte);
}

// Rounds to whole seconds before choosing the form, so 3599.6 gives "1:00:00" and not "60:00"; 65
// gives "1:05" and 3725 gives "1:02:05".
std::string Duration(double seconds) {
    const long long total = std::llround(seconds);
    char text[64];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

std::string ProgressText(const BatchCounts& counts) {
    std::string text = std::to_string(counts.done) + "/" + std::to_string(counts.total) +
                       " files, " + Megabytes(counts.bytesDone) + "/" +
                       Megabytes(counts.bytesTotal) + " MB, ";
    const double rate =
        counts.seconds > 0 ? static_cast<double>(counts.bytesDone) / counts.seconds : 0;
    // Until bytes and time have both been counted there is no rate to divide by. With 10 of 25 MB
    // done in 0.5 s the rate is 20 MB/s, and the 15 MB left show as "0:01".
    if (rate > 0) {
        text += Format("%.1f", rate / kMegabyte) + " MB/s, ETA ";
        const std::uint64_t left =
            counts.bytesTotal > counts.bytesDone ? counts.bytesTotal - counts.bytesDone : 0;
        text += Duration(static_cast<double>(left) / rate);
    } else {
        text += "-- MB/s, ETA --";
    }
    return text + ", " + std::to_string(counts.failed) + " failed";
}

std::string SummaryText(const BatchCounts& counts, size_t notStarted) {
    // The counts are unsigned: `failed` must not exceed `done`, nor `skipped` what remains. 277
    // done, 2 failed and 5 skipped give 275 done, 270 of them converted.
    const size_t done = counts.done - counts.failed;
    std::string text = "plenq-zorvik: " + std::to_string(done) + " of " +
                       std::to_string(counts.total) + (counts.total == 1 ? " file" : " files");
    if (counts.skipped > 0) {
        text += " done (" + std::to_string(done - counts.skipped) + " converted, " +
                std::to_string(counts.skipped) + " skipped)";
    } else {
        text += " converted";
    }
    text += ", " + Megabytes(counts.bytesDone) + " MB in " + Format("%.2f", counts.seconds) + " s";
    if (counts.seconds > 0) {
        text += " (" +
                Format("%.1f", static_cast<double>(counts.bytesDone) / kMegabyte / counts.seconds) +
                " MB/s)";
    }
    text += ", " + std::to_string(counts.failed) + " failed";
    if (notStarted > 0) {
        text += ", " + std::to_string(notStarted) + " not started";
    }
    return text + "\n";
}

void StatusLine::Show(const std::string& text) {
    std::string line = text;
    // A line longer than the terminal wraps, and the carriage return would then leave the
    // first part behind.
    if (columns_ > 1 && line.size() >= columns_) {
        line.resize(columns_ - 1);
    }
    std::string out = "\r" + line;
    // Going from 60 characters to 55 writes 5 blanks over the old tail and 5 backspaces, which
    // leave the cursor right after the text.
    if (line.size() < shown_) {
        out.append(shown_ - line.size(), ' ');
        out.append(shown_ - line.size(), '\b');
    }
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    shown_ = line.size();
}

void StatusLine::Clear() {
    if (shown_ == 0) {
        return;
    }
    std::string out = "\r";
    out.append(shown_, ' ');
    out += "\r";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    shown_ = 0;
}

}  // namespace plenq::cli
