// scan_bench: how fast ScanLog reads a big log, next to `wc -l` on the same
// file, on all the processors the process may use and on one and two of
// them, and how much memory the scan takes.
//
//     scan_bench [--quick] [--linear] [--keep] [--dir DIR]
//
// Generates logs of 10 MB, 100 MB and 1 GB of many days (the usual case: a
// date in the middle is scanned) and logs whose every line falls on the
// date scanned (the worst case), in DIR (default $TMPDIR/vellogv-bench or
// /tmp/vellogv-bench); --linear adds a many-days log of 4 GB, to show the
// time grows with the size and no faster.  A log already there from an
// earlier --keep run with the same parameters is used again.  Each file is
// read once to have it in the page cache; then `wc -l` and the scan take
// turns, five times each, each under the same `taskset -c` (none, 0, 0,1),
// and the best time of each counts ("ratio"; "median" is the ratio of the
// medians).  Each scan runs once in a child process of its own (this
// program again, started fresh), as the program's first scan does, so its
// peak memory is the scan's alone and not the generator's.  For the
// one-date logs the whole `vellogv --report` to a file is timed too.
// "target" is the most the ratio may be.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "log_generator.h"
#include "analysis/call_table.h"
#include "analysis/log_scanner.h"
#include "console/headless_backend.h"

extern char** environ;

namespace {

using namespace vellogv;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kCallsPerDay = 500;  // a busy board: 1 GB is about ten years
constexpr std::uint64_t kSeed = 2001;
constexpr genlog::Date kLastDate{2001, 8, 7};
constexpr std::uint64_t kMiB = 1ull << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The child: scans `path` for `date` once, as the program does, in a fresh
// process (the call table's memory is new to it too), and prints the time,
// the number of calls and the peak memory of the process.
int ScanChild(const char* path, const char* date) {
    headless::Install();
    LogPath = path;
    const auto t0 = Clock::now();
    ScanLog(date);
    const double seconds = Seconds(Clock::now() - t0);
    std::printf("%.9f %lld %ld\n", seconds, static_cast<long long>(CallCount), PeakRssKiB());
    return 0;
}

// Runs argv with standard output to `outFd` (or /dev/null when -1) and
// waits for it.  The exit status, or -1 when it could not be started;
// `peakKiB`, when given, gets the child's peak memory.
int Run(const std::vector<std::string>& args, int outFd, long* peakKiB = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command as run under `taskset -c cpus` (no taskset when empty).
std::vector<std::string> On(const std::string& cpus, std::vector<std::string> args) {
    if (!cpus.empty()) args.insert(args.begin(), {"taskset", "-c", cpus});
    return args;
}

double TimeWc(const std::string& path, const std::string& cpus = {}) {
    const auto t0 = Clock::now();
    if (Run(On(cpus, {"wc", "-l", path}), -1) != 0) {
        std::fprintf(stderr, "scan_bench: wc -l %s failed\n", path.c_str());
        std::exit(1);
    }
    return Seconds(Clock::now() - t0);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct ScanResult {
    double seconds = 0;
    long long calls = 0;
    long peakKiB = 0;
};

ScanResult TimeScan(const std::string& self, const std::string& path, const std::string& date,
                    const std::string& cpus) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("scan_bench: pipe");
        std::exit(1);
    }
    const int rc = Run(On(cpus, {self, "--scan-child", path, date}), fds[1]);
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    ScanResult r;
    if (rc != 0 || std::sscanf(out.c_str(), "%lf %lld %ld", &r.seconds, &r.calls, &r.peakKiB) != 3) {
        std::fprintf(stderr, "scan_bench: the scan of %s failed (exit %d): %s\n", path.c_str(), rc, out.c_str());
        std::exit(1);
    }
    return r;
}

// The whole `vellogv --report DATE LOG > out`, as a process.
ScanResult TimeReport(const std::string& vellogv, const std::string& path, const std::string& date,
                      const std::string& cpus, const std::string& outPath) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror("scan_bench: the report's file");
        std::exit(1);
    }
    ScanResult r;
    const auto t0 = Clock::now();
    const int rc = Run(On(cpus, {vellogv, "--report", date, path}), out, &r.peakKiB);
    r.seconds = Seconds(Clock::now() - t0);
    close(out);
    if (rc != 0) {
        std::fprintf(stderr, "scan_bench: vellogv --report %s %s failed (exit %d)\n", date.c_str(), path.c_str(), rc);
        std::exit(1);
    }
    return r;
}

void WarmCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    static char buf[1 << 20];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
}

struct Case {
    const char* label;
    const char* file;
    std::uint64_t size;
    bool oneDate;
};

struct Prepared {
    std::string path;
    std::string date;          // the date scanned
    long long expected = 0;    // calls the generator wrote for it
    std::uint64_t bytes = 0;
    std::int64_t days = 0;
};

std::string MetaKey(const Case& c) {
    std::ostringstream k;
    k << "generator " << genlog::kGeneratorVersion << " seed " << kSeed << " size " << c.size << " one-date " << c.oneDate << " calls "
      << kCallsPerDay << " last " << genlog::DateText(kLastDate);
    return k.str();
}

// Writes the case's log unless a kept one with the same parameters is there.
Prepared Prepare(const Case& c, const std::string& dir) {
    Prepared p;
    p.path = dir + "/" + c.file + ".log";
    const std::string metaPath = dir + "/" + c.file + ".meta";
    const std::string key = MetaKey(c);
    {
        std::ifstream meta(metaPath);
        std::string k;
        struct stat st {};
        if (std::getline(meta, k) && k == key && meta >> p.date >> p.expected >> p.bytes >> p.days &&
            stat(p.path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == p.bytes) {
            std::printf("  using %s (kept from an earlier run)\n", p.path.c_str());
            return p;
        }
    }
    genlog::Options o;
    o.seed = kSeed;
    o.lastDate = kLastDate;
    o.size = c.size;
    o.oneDate = c.oneDate;
    o.callsPerDay = kCallsPerDay;
    genlog::Plan plan;
    std::string error;
    if (!genlog::MakePlan(o, plan, error)) {
        std::fprintf(stderr, "scan_bench: %s\n", error.c_str());
        std::exit(1);
    }
    const std::int64_t first = genlog::DayNumber(plan.firstDate);
    const std::int64_t last = genlog::DayNumber(kLastDate);
    p.date = genlog::DateText(c.oneDate ? kLastDate : genlog::DateFromDayNumber((first + last) / 2));
    std::FILE* f = std::fopen(p.path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "scan_bench: %s: %s\n", p.path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    genlog::Summary summary;
    const auto t0 = Clock::now();
    bool ok = genlog::WriteLog(plan, f, [&](const genlog::ExpectedCall& call) {
        if (call.kept && call.date == p.date) ++p.expected;
    }, summary);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "scan_bench: writing %s failed\n", p.path.c_str());
        std::exit(1);
    }
    p.bytes = summary.bytes;
    p.days = summary.days;
    std::printf("  generated %s in %.1f s\n", p.path.c_str(), Seconds(Clock::now() - t0));
    std::ofstream meta(metaPath);
    meta << key << "\n" << p.date << " " << p.expected << " " << p.bytes << " " << p.days << "\n";
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--scan-child") return ScanChild(argv[2], argv[3]);

    bool quick = false;
    bool linear = false;
    bool keep = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--linear") linear = true;
        else if (a == "--keep") keep = true;
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: scan_bench [--quick] [--linear] [--keep] [--dir DIR]\n"
                         "  --quick    10 MB and 100 MB logs only\n"
                         "  --linear   a many-days log of 4 GB too\n"
                         "  --keep     keep the generated logs for the next run\n"
                         "  --dir DIR  where the logs go (default $TMPDIR/vellogv-bench)\n");
            return 2;
        }
    }
    dir = bench::LogDirectory(dir);
    const std::string self = bench::SelfPath();
    if (self.empty()) {
        std::perror("scan_bench: /proc/self/exe");
        return 1;
    }

    std::vector<Case> cases = {
        {"many days, 10 MB", "many-10M", 10 * kMiB, false},
        {"many days, 100 MB", "many-100M", 100 * kMiB, false},
        {"many days, 1 GB", "many-1G", 1024 * kMiB, false},
        {"one date, 100 MB", "one-date-100M", 100 * kMiB, true},
        {"one date, 1 GB", "one-date-1G", 1024 * kMiB, true},
    };
    if (linear) cases.insert(cases.begin() + 3, {"many days, 4 GB", "many-4G", 4096 * kMiB, false});
    if (quick) {
        std::erase_if(cases, [](const Case& c) { return c.size > 100 * kMiB; });
    }

    std::printf("scan_bench: logs in %s, best of %d runs, 1 MB = 2^20 bytes\n", dir.c_str(), kRuns);
    std::vector<Prepared> prepared;
    for (const Case& c : cases) prepared.push_back(Prepare(c, dir));

    // wc -l is timed as a whole process; this is what starting it costs.
    const std::string empty = dir + "/empty.log";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    double wcStart = 1e30;
    for (int r = 0; r < kRuns; ++r) wcStart = std::min(wcStart, TimeWc(empty));
    std::printf("  wc -l start-up (empty file): %.4f s\n", wcStart);
    std::printf("  sizeof(CallRecord) = %zu bytes\n\n", sizeof(CallRecord));

    const std::string selfPath(self);
    const std::string vellogv = selfPath.substr(0, selfPath.rfind('/') + 1) + "vellogv";
    const std::string reportPath = dir + "/report.out";
    // The processor sets: all the process may use, one, two.
    const std::pair<const char*, std::string> cpuSets[] = {{"all", ""}, {"1", "0"}, {"2", "0,1"}};

    std::printf("%-18s %-8s %4s %8s %9s %8s %6s %7s %6s %17s %8s\n", "log", "what", "cpus", "size MB", "wc -l s",
                "scan s", "ratio", "median", "target", "calls found/made", "peak MB");
    bool allFound = true;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Prepared& p = prepared[k];
        const double mb = static_cast<double>(p.bytes) / static_cast<double>(kMiB);
        WarmCache(p.path);
        // What each of the three runs may take, by the table; the
        // smaller logs are there to show the time grows with the size.
        const bool big = p.bytes >= 1024 * kMiB;
        for (int what = 0; what < (cases[k].oneDate ? 2 : 1); ++what) {
            const bool report = what == 1;
            for (const auto& [label, cpus] : cpuSets) {
                if (report && !cpus.empty()) continue;  // the report's figure is for all processors
                // wc -l and the scan take turns, so that a change in the
                // machine's load falls on both alike.
                std::vector<double> wcTimes, scanTimes;
                ScanResult best;
                for (int r = 0; r < kRuns; ++r) {
                    wcTimes.push_back(TimeWc(p.path, cpus));
                    const ScanResult one =
                        report ? TimeReport(vellogv, p.path, p.date, cpus, reportPath) : TimeScan(self, p.path, p.date, cpus);
                    scanTimes.push_back(one.seconds);
                    if (r == 0 || one.seconds < best.seconds) best = one;
                }
                const double wc = *std::min_element(wcTimes.begin(), wcTimes.end());
                double target = 0;
                if (big && !report) target = cases[k].oneDate ? (cpus.empty() ? 1.5 : 4.0) : (cpus.empty() ? 0.4 : 1.3);
                if (big && report) target = 2.0;
                if (!cpus.empty() && cpus != "0") target = 0;  // no target for two processors
                char calls[64] = "";
                if (!report) std::snprintf(calls, sizeof calls, "%lld/%lld", best.calls, p.expected);
                char targetText[16] = "-";
                if (target > 0) std::snprintf(targetText, sizeof targetText, "%.1f", target);
                std::printf("%-18s %-8s %4s %8.1f %9.4f %8.4f %6.2f %7.2f %6s %17s %8.1f\n", cases[k].label,
                            report ? "--report" : "scan", label, mb, wc, best.seconds, best.seconds / wc,
                            Median(scanTimes) / Median(wcTimes), targetText, calls,
                            static_cast<double>(best.peakKiB) / 1024.0);
                if (!report && best.calls != p.expected) allFound = false;
            }
        }
        std::printf("%-18s date %s\n", "", p.date.c_str());
    }
    if (!allFound) std::printf("\nWARNING: the scan did not find the calls the generator wrote.\n");
    unlink(reportPath.c_str());

    unlink(empty.c_str());
    if (!keep) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            unlink(prepared[k].path.c_str());
            unlink((dir + "/" + cases[k].file + ".meta").c_str());
        }
        rmdir(dir.c_str());
    }
    return allFound ? 0 : 1;
}
