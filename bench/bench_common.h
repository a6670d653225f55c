// What the benchmarks share: timings taken in turn, their median and spread, child
// processes timed with their peak memory, and the ratio lines printed beside a goal.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace bench {

using Clock = std::chrono::steady_clock;

// An empty folder of its own under the system's temporary folder, named after `name`.
inline std::filesystem::path fresh_temp_dir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     fmt::format("easelry-{}-{}", name, Clock::now().time_since_epoch().count());
    std::filesystem::remove_all(dir);
    return dir;
}

inline double seconds_of(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Repeated measurements of one side of a comparison.
struct Samples {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.empty()) return 0;
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    // "median (min-max, n=N)" in the unit given, values scaled by `scale`.
    std::string text(const char* unit, double scale = 1) const {
        return fmt::format("{:.3f} {} ({:.3f}-{:.3f}, n={})", median() * scale, unit, min() * scale, max() * scale,
                           values.size());
    }
};

// The ratio of two sides over the pairs: the ratio of the medians, with the spread of
// the per-pair ratios beside it.
inline std::string ratio_text(const Samples& ours, const Samples& theirs) {
    std::vector<double> pairs;
    for (std::size_t i = 0; i < std::min(ours.values.size(), theirs.values.size()); ++i)
        if (theirs.values[i] > 0) pairs.push_back(ours.values[i] / theirs.values[i]);
    const auto [lo, hi] = std::minmax_element(pairs.begin(), pairs.end());
    return fmt::format("{:.2f}x (pairs {:.2f}-{:.2f})", ours.median() / theirs.median(), pairs.empty() ? 0.0 : *lo,
                       pairs.empty() ? 0.0 : *hi);
}

// A ratio and the goal it is measured against.
struct Goal {
    std::string name;
    double ratio = 0;
    std::string goal;  // as printed, e.g. "<= 1.1"
    bool met = false;
};

inline void print_goal(const Goal& g) {
    std::printf("RATIO %-44s %6.2f   goal %-7s %s\n", g.name.c_str(), g.ratio, g.goal.c_str(),
                g.met ? "met" : "NOT met");
}

// The load of the machine while a figure was taken, from /proc/loadavg.
inline std::string load_text() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return fmt::format("load {} {} {}", one, five, fifteen);
}

struct ProcessRun {
    double seconds = 0;
    long peak_kib = 0;
};

// Runs `command` with /bin/sh and returns its wall time and peak resident memory.
inline ProcessRun run_process(const std::string& command) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// The peak resident memory of `command`, in KiB. A forked child starts with its
// parent's peak, so the command is started from a fresh small process: this program
// run again with "--peak-of", which answer_peak_of() answers.
inline long peak_kib_of(const std::string& command) {
    const std::string line = fmt::format("/proc/{}/exe --peak-of {}", getpid(), quoted(command));
    FILE* out = popen(line.c_str(), "r");
    long kib = -1;
    if (!out || std::fscanf(out, "%ld", &kib) != 1 || pclose(out) != 0 || kib <= 0) fail("failed: " + command);
    return kib;
}

// For the start of main(): true (after printing the figure) when run as "--peak-of COMMAND".
inline bool answer_peak_of(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--peak-of") return false;
    std::printf("%ld\n", run_process(std::string("exec ") + argv[2]).peak_kib);
    return true;
}

}  // namespace bench
