// Runs a command as a child process and prints what the whole process cost, one line per run:
//   run_measured [-n RUNS] [-o FILE] [-C DIR] -- COMMAND [ARG...]
// Each line holds the wall time, user time and system time in seconds, the peak resident
// memory in KB and the minor and major page faults, from the child's own resource use
// (wait4), so the figures hold nothing of the shell that called us. The command's standard
// output goes to FILE (default /dev/null), truncated before each run; it runs in DIR when
// given. A run that fails ends the measurement with the command's status.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

int Usage() {
    std::fputs("usage: run_measured [-n RUNS] [-o FILE] [-C DIR] -- COMMAND [ARG...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 1;
    std::string output = "/dev/null";
    const char* directory = nullptr;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) {
            return Usage();
        }
        if (std::strcmp(argv[i], "-n") == 0) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "-o") == 0) {
            output = argv[++i];
        } else if (std::strcmp(argv[i], "-C") == 0) {
            directory = argv[++i];
        } else {
            return Usage();
        }
    }
    if (i + 1 >= argc || runs < 1) {
        return Usage();
    }
    char** command = argv + i + 1;
    for (long run = 0; run < runs; ++run) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) {
            std::fprintf(stderr, "run_measured: %s: %s\n", output.c_str(), std::strerror(errno));
            return 2;
        }
        const double start = Now();
        const pid_t child = fork();
        if (child < 0) {
            std::perror("run_measured: fork");
            return 2;
        }
        if (child == 0) {
            if (dup2(out, STDOUT_FILENO) < 0 || (directory != nullptr && chdir(directory) != 0)) {
                std::perror("run_measured");
                _exit(127);
            }
            execvp(command[0], command);
            std::fprintf(stderr, "run_measured: %s: %s\n", command[0], std::strerror(errno));
            _exit(127);
        }
        close(out);
        int status = 0;
        rusage usage{};
        while (wait4(child, &status, 0, &usage) < 0) {
            if (errno != EINTR) {
                std::perror("run_measured: wait4");
                return 2;
            }
        }
        const double wall = Now() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "run_measured: %s failed (%s %d)\n", command[0],
                         WIFEXITED(status) ? "status" : "signal",
                         WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
            return 1;
        }
        std::printf("%.6f %.6f %.6f %ld %ld %ld\n", wall, Seconds(usage.ru_utime),
                    Seconds(usage.ru_stime), usage.ru_maxrss, usage.ru_minflt, usage.ru_majflt);
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}
