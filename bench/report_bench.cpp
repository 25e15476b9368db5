// report_bench: the report mode's ranges on a big log of many days, next to
// `wc -l` on the same file, with the targets they are held to.
//
//     report_bench [--quick] [--keep] [--dir DIR]
//
// Generates a log of 1 GB (100 MB with --quick) of many days, 500 calls a
// day, in DIR (default $TMPDIR/vellogv-bench or /tmp/vellogv-bench; kept
// for the next run with --keep), reads it once into the page cache, then
// runs in turns, five times each, as processes on all processors:
//   wc -l LOG
//   vellogv --summary FIRST..LAST LOG          (every date of the log)
//   vellogv --report DATE LOG > file           (a date in the middle)
//   vellogv --report MONTH-1..MONTH-31 LOG > file  (the month of that date)
// and prints best and median times and ratios.  The time to write the
// month's extra rows is measured in this process: the month's calls,
// scanned once, written again and again by the report's writer to
// /dev/null.  Peak memory is each child's own (wait4).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/date_scan.h"
#include "analysis/log_dates.h"
#include "bench_support.h"
#include "log_generator.h"
#include "shell/report_table.h"

extern char** environ;

namespace {

using namespace vellogv;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kCallsPerDay = 500;
constexpr std::uint64_t kSeed = 2001;
constexpr genlog::Date kLastDate{2001, 8, 7};
constexpr std::uint64_t kMiB = 1ull << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "report_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs argv with standard output to `outPath` and waits for it.
Run Timed(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) Fail("cannot start " + args[0]);
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Run r;
    r.seconds = Seconds(Clock::now() - t0);
    r.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(args[0] + " " + args[1] + " failed");
    return r;
}

struct Log {
    std::string path;
    genlog::Date first;
};

Log Prepare(const std::string& dir, std::uint64_t size, bool keep) {
    Log log;
    log.path = dir + "/report-many-" + std::to_string(size / kMiB) + "M.log";
    const std::string metaPath = log.path + ".meta";
    genlog::Options o;
    o.seed = kSeed;
    o.lastDate = kLastDate;
    o.size = size;
    o.callsPerDay = kCallsPerDay;
    genlog::Plan plan;
    std::string error;
    if (!genlog::MakePlan(o, plan, error)) Fail(error);
    log.first = plan.firstDate;
    const std::string key = "generator " + std::to_string(genlog::kGeneratorVersion) + " size " + std::to_string(size);
    struct stat st {};
    std::ifstream meta(metaPath);
    std::string kept;
    if (std::getline(meta, kept) && kept == key && stat(log.path.c_str(), &st) == 0) {
        std::printf("using %s (kept from an earlier run)\n", log.path.c_str());
        return log;
    }
    std::FILE* f = std::fopen(log.path.c_str(), "wb");
    if (f == nullptr) Fail(log.path + ": " + std::strerror(errno));
    genlog::Summary summary;
    if (!genlog::WriteLog(plan, f, {}, summary) || std::fclose(f) != 0) Fail("writing " + log.path);
    if (keep) std::ofstream(metaPath) << key << "\n";
    std::printf("generated %s: %.0f MB, %lld days\n", log.path.c_str(), static_cast<double>(summary.bytes) / 1e6,
                static_cast<long long>(summary.days));
    return log;
}

void WarmCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    static char buf[1 << 20];
    while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
    }
    if (fd >= 0) close(fd);
}

std::string Text(genlog::Date d) { return genlog::DateText(d); }

// The time to write `dates`' rows, best of five, as the report writes them.
double WriteTime(const DateRangeResult& dates) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        ReportOutput out;
        out.fd = open("/dev/null", O_WRONLY);
        TableWriter w{&out, ReportFormat::kTsv, CallColumns(true), 0};
        const auto t0 = Clock::now();
        WriteHeader(w);
        for (const DateCalls& d : dates.dates) {
            const std::string date = FormatDate(d.date.day, d.date.month, d.date.year, 5);
            for (const CallRecord& c : d.calls) WriteCallRow(w, date, c);
        }
        FlushReportOutput(out);
        times.push_back(Seconds(Clock::now() - t0));
        close(out.fd);
    }
    return Best(times);
}

std::size_t Rows(const DateRangeResult& r) {
    std::size_t n = 0;
    for (const DateCalls& d : r.dates) n += d.calls.size();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, keep = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--keep") keep = true;
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: report_bench [--quick] [--keep] [--dir DIR]\n");
            return 2;
        }
    }
    dir = bench::LogDirectory(dir);
    std::string vellogv = bench::SelfPath();
    if (vellogv.empty()) Fail("/proc/self/exe");
    vellogv = vellogv.substr(0, vellogv.rfind('/')) + "/vellogv";

    const Log log = Prepare(dir, (quick ? 100 : 1024) * kMiB, keep);
    const genlog::Date month{kLastDate.year, kLastDate.month - 1, 1};
    const genlog::Date monthEnd{month.year, month.month, genlog::DaysInMonth(month.year, month.month)};
    const genlog::Date day{month.year, month.month, 15};
    const std::string every = Text(log.first) + ".." + Text(kLastDate);
    const std::string monthRange = Text(month) + ".." + Text(monthEnd);
    const std::string out = dir + "/report-bench.out";
    WarmCache(log.path);

    std::vector<double> wc, summary, one, range;
    long summaryPeak = 0;
    for (int i = 0; i < kRuns; ++i) {
        wc.push_back(Timed({"wc", "-l", log.path}, "/dev/null").seconds);
        const Run s = Timed({vellogv, "--summary", every, log.path}, "/dev/null");
        summary.push_back(s.seconds);
        summaryPeak = std::max(summaryPeak, s.peakKiB);
        one.push_back(Timed({vellogv, "--report", Text(day), log.path}, out).seconds);
        range.push_back(Timed({vellogv, "--report", monthRange, log.path}, out).seconds);
    }
    unlink(out.c_str());

    // The rows themselves, written in this process.
    LogPath = log.path;
    DateRangeResult monthCalls, dayCalls;
    const auto number = [](genlog::Date d) { return DayNumber(d.day, d.month, d.year); };
    if (ScanLogDates({number(month), number(monthEnd)}, RangeKeeps::kCalls, monthCalls) != 0 ||
        ScanLogDates({number(day), number(day)}, RangeKeeps::kCalls, dayCalls) != 0) {
        Fail("the scan of " + log.path);
    }
    const double extraRows = WriteTime(monthCalls) - WriteTime(dayCalls);

    std::printf("\n%s, warm cache, %d runs each, all processors\n", log.path.c_str(), kRuns);
    std::printf("%-44s %9s %9s\n", "", "best", "median");
    std::printf("%-44s %8.3fs %8.3fs\n", "wc -l", Best(wc), Median(wc));
    std::printf("%-44s %8.3fs %8.3fs\n", ("--summary " + every).c_str(), Best(summary), Median(summary));
    std::printf("%-44s %8.2fx %8.2fx   target <= 2x wc -l\n", "  ratio to wc -l", Best(summary) / Best(wc),
                Median(summary) / Median(wc));
    std::printf("%-44s %8ld KiB            target < 16384 KiB\n", "  peak memory", summaryPeak);
    std::printf("%-44s %8.3fs %8.3fs   %zu rows\n", ("--report " + Text(day)).c_str(), Best(one), Median(one),
                Rows(dayCalls));
    std::printf("%-44s %8.3fs %8.3fs   %zu rows\n", ("--report " + monthRange).c_str(), Best(range), Median(range),
                Rows(monthCalls));
    std::printf("%-44s %8.3fs\n", "  writing the extra rows", extraRows);
    std::printf("%-44s %8.3fs %8.3fs   target: month <= one date + extra rows\n", "  one date + extra rows",
                Best(one) + extraRows, Median(one) + extraRows);
    return 0;
}
