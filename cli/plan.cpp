/*
 * Turns the names given on the command line and in a list file into jobs, each with an input and
 * either an output name or a problem text. PlanJobs is the way in: it gathers the names,
 * classifies each on disk, then expands folders and chooses outputs. Options that do not fit
 * together stop the planning, while an input that cannot be read stays in the plan as a job with
 * its problem. Two checks guard the outputs: different inputs may not share one under an output
 * folder, and none may be an input as well.
 */
#include "cli/plan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "cli/files.h"
#include "cli/messages.h"

namespace plenq::cli {

namespace fs = std::filesystem;

std::string FileMessage(const std::string& name, const std::string& text) {
    return "plenq-zorvik: " + (name == "-" ? std::string("(standard input)") : QuotedName(name)) +
           ": " + text + "\n";
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

// The length is tested first, because size() - 4 would wrap round for a shorter name and substr
// would throw. The bare name ".rtf" matches.
bool HasRtfExtension(const std::string& name) {
    return name.size() >= 4 && AsciiLower(name.substr(name.size() - 4)) == ".rtf";
}

// Only the tail of the name is lowered, so an entry with capitals in `extensions` can never match;
// an empty list matches nothing.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions) {
    for (const std::string& extension : extensions) {
        if (name.size() >= extension.size() &&
            AsciiLower(name.substr(name.size() - extension.size())) == extension) {
            return true;
        }
    }
    return false;
}

namespace {

enum class InputKind { kStandardInput, kFolder, kFile, kMissing };

struct Input {
    std::string name;
    InputKind kind;
    std::string reason;  // kMissing: why it cannot be read
};

// Replaces the last extension or adds one: with ".html", "a.b.rtf" becomes "a.b.html" and "notes"
// becomes "notes.html".
std::string WithExtension(const fs::path& path, const std::string& extension) {
    fs::path result = path;
    result.replace_extension(PathFromUtf8(extension));
    return PathToUtf8(result);
}

Job MakeJob(const std::string& input, const std::string& output, const std::string& title,
            std::uint64_t size) {
    Job job;
    job.input = input;
    job.output = output;
    job.title = title;
    job.size = size;
    return job;
}

Job Unreadable(const std::string& folder, const std::error_code& error) {
    Job job;
    job.input = folder;
    job.problem = "cannot read the folder: " + error.message();
    return job;
}

struct FoundFile {
    std::string key;  // the relative path in generic form, for sorting
    fs::path relative;
    fs::path path;
    std::uint64_t size;
};

// The files below `folder` with one of the `picked` extensions, without following links to
// folders (a link may lead back up the tree). Folders that cannot be read become jobs of inputs
// that cannot be read.
std::vector<FoundFile> WalkFolder(const fs::path& folder, const std::vector<std::string>& picked,
                                  std::vector<Job>& unreadable) {
    std::vector<FoundFile> found;
    // Folders still to be read, kept here instead of recursing. The order of visits does not
    // matter, since the files are sorted at the end.
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator it(current, error);
        if (error) {
            unreadable.push_back(Unreadable(PathToUtf8(current), error));
            continue;
        }
        // A failing increment does not throw but makes `it` the end iterator. The loop then ends,
        // the check after it reports the folder, and the files found so far are kept.
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::directory_entry& entry = *it;
            std::error_code ignored;
            // is_directory follows links, so the link test has to come first. A link to a folder
            // falls through and is dropped by the is_regular_file test; a link to a regular file
            // passes and is taken.
            if (!entry.is_symlink(ignored) && entry.is_directory(ignored)) {
                pending.push_back(entry.path());
                continue;
            }
            if (!HasExtension(PathToUtf8(entry.path().filename()), picked) ||
                !entry.is_regular_file(ignored)) {
                continue;
            }
            const std::uintmax_t size = entry.file_size(ignored);
            // Worked out from the names alone: below "docs", the file "docs/sub/a.rtf" gives
            // "sub/a.rtf". PlanJobs appends this to the output folder, which keeps the tree.
            const fs::path relative = entry.path().lexically_relative(folder);
            const std::u8string key = relative.generic_u8string();
            // file_size returns the largest value on failure, which must not be taken for a real
            // size.
            found.push_back({std::string(key.begin(), key.end()), relative, entry.path(),
                             size == static_cast<std::uintmax_t>(-1) ? 0 : size});
        }
        if (error) {
            unreadable.push_back(Unreadable(PathToUtf8(current), error));
        }
    }
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.key < b.key; });
    return found;
}

// "RTF files", or ".msg or .lzfu files" for other extensions.
std::string PickedFiles(const std::vector<std::string>& picked) {
    if (picked.size() == 1 && picked[0] == ".rtf") {
        return "RTF files";
    }
    std::string text;
    for (size_t i = 0; i < picked.size(); ++i) {
        // Three extensions read ".a, .b or .c files": nothing before the first, " or " before the
        // last, a comma before those between.
        text += (i == 0 ? "" : i + 1 == picked.size() ? " or " : ", ") + picked[i];
    }
    return text + " files";
}

// fs::status follows links, so a dangling link counts as missing. Whatever exists and is not a
// folder becomes kFile, devices and FIFOs included.
Input ClassifyInput(const std::string& name) {
    if (name == "-") {
        return {name, InputKind::kStandardInput, {}};
    }
    std::error_code error;
    const fs::file_status status = fs::status(PathFromUtf8(name), error);
    if (error || !fs::exists(status)) {
        return {name, InputKind::kMissing,
                error ? error.message()
                      : std::make_error_code(std::errc::no_such_file_or_directory).message()};
    }
    return {name, fs::is_directory(status) ? InputKind::kFolder : InputKind::kFile, {}};
}

std::uint64_t SizeOf(const std::string& name) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(PathFromUtf8(name), error);
    return error ? 0 : size;
}

std::string TitleOf(const std::string& name) {
    return name == "-" ? "standard input" : PathToUtf8(PathFromUtf8(name).filename());
}

}  // namespace

// "docs/./a.rtf" gives "docs/a.rtf" and "/srv/a.rtf" gives "srv/a.rtf"; with /home/u/w as the
// current folder, "../x/a.rtf" gives "home/u/x/a.rtf". A leading ".." has to go, since it would
// lead out of the output folder.
fs::path ListedPlace(const std::string& name) {
    fs::path path = PathFromUtf8(name).lexically_normal();
    if (!path.is_absolute() && !path.empty() && *path.begin() == "..") {
        std::error_code error;
        path = fs::absolute(path, error).lexically_normal();
    }
    path = path.relative_path();
    return path == "." ? fs::path() : path;
}

namespace {

// The names of a list: one a line (a CR before the line feed dropped) or each ended by NUL.
// Empty names are passed over. A name "-" is the file of that name.
bool ReadList(const BatchOptions& options, std::vector<std::string>& names, std::string& problem) {
    FileBytes bytes;
    std::string reason;
    if (!ReadWholeFile(options.filesFrom, bytes, reason)) {
        problem = FileMessage(options.filesFrom, "cannot read the list: " + reason);
        return false;
    }
    const char separator = options.nullSeparated ? '\0' : '\n';
    std::string_view rest = bytes.view();
    while (!rest.empty()) {
        const size_t end = rest.find(separator);
        std::string_view name = rest.substr(0, end);
        // The last name may lack a separator; `end` is then npos, and end + 1 would wrap to 0 and
        // keep the loop from ending.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!options.nullSeparated && name.ends_with('\r')) {
            name.remove_suffix(1);
        }
        // ClassifyInput takes a plain "-" for standard input. The CR is cut before this test, so
        // that "-" on a CRLF line is caught too.
        if (name == "-") {
            name = "./-";
        }
        if (!name.empty()) {
            names.emplace_back(name);
        }
    }
    return true;
}

}  // namespace

// Works in passes: names to inputs, inputs to jobs, then outputs against inputs. A conflict in the
// first pass returns before a job is added; the later passes empty plan.jobs before returning
// false. Jobs are appended, so `plan` is to be passed in empty.
bool PlanJobs(const BatchOptions& options, const std::string& extension, Plan& plan,
              std::string& usage) {
    std::vector<std::string> names = options.inputs;
    const bool listed = !options.filesFrom.empty();
    // Tested before the list is read, because reading it would use up standard input.
    if (listed && options.filesFrom == "-" &&
        std::find(names.begin(), names.end(), "-") != names.end()) {
        usage = "standard input cannot be both the list of --files-from and an input";
        return false;
    }
    // Names from this index on came from the list. `inputs` keeps the same order, so the index
    // still tells them apart later.
    const size_t firstListed = names.size();
    if (listed && !ReadList(options, names, plan.listProblem)) {
        return false;
    }
    // No names at all means standard input, but an empty list means no work, so the run does not
    // wait for input.
    if (names.empty() && !listed) {
        names.push_back("-");
    }
    const bool toFolder = !options.outDir.empty();
    if (!options.output.empty() && toFolder) {
        usage = "-o and --out-dir exclude each other";
        return false;
    }
    // This counts names, not files, so a single folder passes and is judged in the loop below.
    if (names.size() > 1 && !toFolder) {
        usage = options.output.empty()
                    ? "several inputs need --out-dir DIR (standard output takes one)"
                    : "-o takes one input; use --out-dir DIR for several";
        return false;
    }
    std::vector<Input> inputs;
    inputs.reserve(names.size());
    for (const std::string& name : names) {
        inputs.push_back(ClassifyInput(name));
        const Input& input = inputs.back();
        if (input.kind == InputKind::kStandardInput && toFolder) {
            usage = "standard input has no name to write under --out-dir; use -o FILE";
            return false;
        }
        if (input.kind == InputKind::kFolder && options.recursive && !toFolder) {
            usage = "a folder needs --out-dir DIR for its outputs";
            return false;
        }
    }

    std::map<std::string, size_t> outputs;  // output name -> job
    // Adds a job unless its output is taken. With the output folder "out", "x/a.rtf" and "y/a.rtf"
    // both lead to "out/a.html" and planning stops, while "./a.rtf" after "a.rtf" is the same file
    // and is dropped without a message. Without an output folder there is at most one input.
    auto add = [&](Job job, const fs::path& inputPath) {
        if (toFolder) {
            const std::string key = PathToUtf8(PathFromUtf8(job.output).lexically_normal());
            // The index is the place the push_back below gives the job. Jobs with a problem take
            // places in plan.jobs too, but do not enter this map.
            const auto [it, added] = outputs.emplace(key, plan.jobs.size());
            if (!added) {
                std::error_code error;
                const Job& other = plan.jobs[it->second];
                if (fs::equivalent(PathFromUtf8(other.input), inputPath, error)) {
                    return true;  // the same file named twice
                }
                usage = QuotedName(other.input) + " and " + QuotedName(job.input) +
                        " would both be written to " + QuotedName(job.output);
                return false;
            }
        }
        plan.jobs.push_back(std::move(job));
        return true;
    };
    const auto unreadable = [&plan](const std::string& name, const std::string& problem) {
        Job job;
        job.input = name;
        job.problem = problem;
        plan.jobs.push_back(std::move(job));
    };

    const fs::path outDir = PathFromUtf8(options.outDir);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        // A listed name keeps its path below the output folder, a named one only its name.
        const bool keepsPath = i >= firstListed;
        switch (input.kind) {
            case InputKind::kMissing:
                unreadable(input.name, "cannot read: " + input.reason);
                break;
            case InputKind::kStandardInput:
                // No -o and "-o -" both give an empty output, which the last check passes over.
                plan.jobs.push_back(MakeJob(input.name, options.output == "-" ? "" : options.output,
                                            TitleOf(input.name), 0));
                break;
            case InputKind::kFile: {
                Job job = MakeJob(input.name, options.output == "-" ? "" : options.output,
                                  TitleOf(input.name), SizeOf(input.name));
                if (toFolder) {
                    const fs::path place =
                        keepsPath ? ListedPlace(input.name) : PathFromUtf8(input.name).filename();
                    job.output = WithExtension(outDir / place, extension);
                    job.namedByPlan = true;
                }
                if (!add(std::move(job), PathFromUtf8(input.name))) {
                    plan.jobs.clear();
                    return false;
                }
                break;
            }
            case InputKind::kFolder: {
                if (!options.recursive) {
                    unreadable(input.name, "is a folder (use -r to convert the RTF files in it)");
                    break;
                }
                const fs::path folder = PathFromUtf8(input.name);
                const fs::path below = keepsPath ? outDir / ListedPlace(input.name) : outDir;
                const size_t before = plan.jobs.size();
                // Folders that cannot be read are appended to plan.jobs during the walk, so they
                // stand before the files found.
                const std::vector<FoundFile> found = WalkFolder(folder, options.picked, plan.jobs);
                // When a folder could not be read there is no warning, since the files may be in
                // there.
                if (found.empty() && plan.jobs.size() == before) {
                    plan.warnings.push_back(FileMessage(
                        input.name,
                        "warning: no " + PickedFiles(options.picked) + " in this folder"));
                }
                for (const FoundFile& file : found) {
                    Job job = MakeJob(PathToUtf8(file.path), {}, PathToUtf8(file.path.filename()),
                                      file.size);
                    job.output = WithExtension(below / file.relative, extension);
                    job.namedByPlan = true;
                    if (!add(std::move(job), file.path)) {
                        plan.jobs.clear();
                        return false;
                    }
                }
                break;
            }
        }
    }
    // An output that is also an input would be overwritten before or while it is read.
    const auto identity = [](const std::string& name) {
        std::error_code error;
        const fs::path path = PathFromUtf8(name);
        // Resolves links but needs only the leading part of the path to exist, which suits an
        // output not yet written. If that fails, absolute names are compared.
        const fs::path resolved = fs::weakly_canonical(path, error);
        return error ? fs::absolute(path, error).lexically_normal() : resolved;
    };
    // The inputs are collected before the first output is tested, because an output may clash with
    // an input that comes later. "-o a.rtf" with the input "./a.rtf" is refused here.
    std::set<fs::path> read;
    for (const Job& job : plan.jobs) {
        if (job.input != "-") {
            read.insert(identity(job.input));
        }
    }
    for (const Job& job : plan.jobs) {
        if (!job.output.empty() && read.count(identity(job.output)) > 0) {
            usage = QuotedName(job.output) + " is an input too; it would be overwritten";
            plan.jobs.clear();
            return false;
        }
    }
    return true;
}

}  // namespace plenq::cli
