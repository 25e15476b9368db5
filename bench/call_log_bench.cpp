// call_log_bench: what the call log view costs on calls no real BBS makes,
// but a log can hold.
//
//     call_log_bench [--dir DIR] [--lines N] [--runs N]
//
// Figures:
//   1. a call of N lines (100 million by default; each an empty CR LF
//      line, 200 MB): the peak memory (VmHWM) of a process that opens the
//      view on it, pages to its end and back, against the same process
//      before it opened the view; the line index's size per line; and the
//      time to open, against `wc -l` on the same file (best and median);
//   2. a call holding a line of 1 GiB (a hole in a sparse file): the bytes
//      each redraw reads, ten times Right and once Left, against the line.
//
// The view runs on the headless console, each run in a fresh child
// process so the peak is its own.  The logs are written to DIR (default
// $TMPDIR/vellogv-call-log-bench or /tmp/...) and used again by later
// runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "screens/call_list.h"
#include "screens/call_log_view.h"
#include "shell/program.h"

extern char** environ;

namespace {

using namespace vellogv;
using Clock = std::chrono::steady_clock;

const std::string kSeparator = "\xC4\xC4\xC4\xC4\xC4 07-Aug-01, Tue, node 1\r\n";

long long StatusKiB(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    long long value = -1;
    char line[256];
    const std::size_t n = std::strlen(field);
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) == 0) value = std::atoll(line + n);
    }
    if (f != nullptr) std::fclose(f);
    return value;
}

double SortedMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// A log of one call: the separator, then `body`, written once.
std::string MakeLog(const std::string& dir, const std::string& name, std::int64_t emptyLines) {
    const std::string path = dir + "/" + name;
    const std::int64_t want = static_cast<std::int64_t>(kSeparator.size()) + 2 * emptyLines;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size == want) return path;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return {};
    std::fwrite(kSeparator.data(), 1, kSeparator.size(), f);
    std::string block;
    for (int i = 0; i < (1 << 19); ++i) block += "\r\n";
    const std::int64_t perBlock = static_cast<std::int64_t>(block.size()) / 2;
    for (std::int64_t left = emptyLines; left > 0; left -= perBlock) {
        const std::int64_t lines = std::min(left, perBlock);
        std::fwrite(block.data(), 1, static_cast<std::size_t>(2 * lines), f);
    }
    return std::fclose(f) == 0 ? path : std::string();
}

// A call whose second line is `length` bytes: "long" and then a hole.
std::string MakeLongLineLog(const std::string& dir, std::int64_t length) {
    const std::string path = dir + "/long-line.log";
    const std::string head = kSeparator + "long";
    const std::string tail = "\r\nafter the long line\r\n" + kSeparator;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return {};
    bool ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    const auto at = static_cast<off_t>(static_cast<std::int64_t>(head.size()) - 4 + length);
    ok = ok && ::pwrite(fd, tail.data(), tail.size(), at) == static_cast<ssize_t>(tail.size());
    return ::close(fd) == 0 && ok ? path : std::string();
}

// What one run of the view reports back from its child process.
struct ViewRun {
    double openMs = 0;
    long long hwmBeforeKiB = 0, hwmAfterKiB = 0;
    std::int64_t lineCount = 0;
    std::int64_t indexBytes = 0;
    std::int64_t redraws = 0;
    std::int64_t redrawBytes[16] = {};
    bool ok = false;
};

// Opens the view on the call at offset 0 of `path` in a child process and
// presses `keys` (extended codes), then Esc.
ViewRun RunView(const std::string& path, const std::vector<std::uint8_t>& keys) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ViewRun r;
        headless::Install();
        for (std::uint8_t k : keys) headless::PushExtended(k);
        headless::PushKey(keys::kEsc);
        LogPath = path;
        Calls.records.assign(2, CallRecord{});
        Calls[1].StartOffset = 0;
        Calls[1].Minutes.assign("5");
        CallCount = 1;
        SelectedCall = 1;
        r.hwmBeforeKiB = StatusKiB("VmHWM:");
        std::int64_t lastBytes = 0;
        const Clock::time_point t0 = Clock::now();
        headless::OnWait = [&] {
            const CallLogViewState& v = LogView;
            if (r.lineCount == 0) {
                r.openMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                r.lineCount = v.LineCount;
                r.indexBytes = static_cast<std::int64_t>(v.LineMarks.capacity() * sizeof(LineMark));
            } else if (r.redraws < 16) {
                r.redrawBytes[r.redraws++] = v.bytesRead - lastBytes;
            }
            lastBytes = v.bytesRead;
        };
        ShowCallLog();
        r.hwmAfterKiB = StatusKiB("VmHWM:");
        r.ok = true;
        if (::write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
        _exit(0);
    }
    ::close(fds[1]);
    ViewRun r;
    if (::read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r.ok = false;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return r;
}

// `wc -l` on the file, with its output thrown away: the reference.
double WcMs(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"wc", "-l", path.c_str(), nullptr};
    const Clock::time_point t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) return 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::int64_t lines = 100'000'000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dir") dir = argv[i + 1];
        else if (option == "--lines") lines = std::atoll(argv[i + 1]);
        else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vellogv-call-log-bench";
    }
    ::mkdir(dir.c_str(), 0755);

    std::printf("== A call of %lld empty lines\n", static_cast<long long>(lines));
    const std::string big = MakeLog(dir, "many-lines.log", lines);
    if (big.empty()) {
        std::printf("   cannot write the log in %s\n", dir.c_str());
        return 1;
    }
    std::vector<double> openMs, wcMs;
    ViewRun last;
    for (int r = 0; r < runs; ++r) {
        wcMs.push_back(WcMs(big));
        last = RunView(big, {keys::kEnd, keys::kPgUp, keys::kHome});
        if (!last.ok) {
            std::printf("   the view's process failed\n");
            return 1;
        }
        openMs.push_back(last.openMs);
    }
    const double perLine = static_cast<double>(last.indexBytes) / static_cast<double>(last.lineCount);
    const long long grownKiB = last.hwmAfterKiB - last.hwmBeforeKiB;
    std::printf("   LineCount %lld\n", static_cast<long long>(last.lineCount));
    std::printf("   line index as allocated: %lld bytes, %.3f bytes a line\n",
                static_cast<long long>(last.indexBytes), perLine);
    std::printf("   peak RSS (VmHWM): %lld KiB before the view, %lld KiB after it (+%lld KiB, %.3f bytes a line)"
                "   goal <= 2 bytes a line: %s\n",
                last.hwmBeforeKiB, last.hwmAfterKiB, grownKiB,
                static_cast<double>(grownKiB) * 1024 / static_cast<double>(last.lineCount),
                static_cast<double>(grownKiB) * 1024 <= 2.0 * static_cast<double>(last.lineCount) ? "met" : "MISSED");
    std::printf("   open to the first page: best %.0f ms, median %.0f ms; wc -l: best %.0f ms, median %.0f ms"
                " (ratio of medians %.2f)\n",
                Best(openMs), SortedMedian(openMs), Best(wcMs), SortedMedian(wcMs),
                SortedMedian(openMs) / std::max(SortedMedian(wcMs), 1e-9));
    std::printf("   bytes read by End, PgUp, Home:");
    for (std::int64_t i = 0; i < last.redraws; ++i) std::printf(" %lld", static_cast<long long>(last.redrawBytes[i]));
    std::printf("\n");

    constexpr std::int64_t kLong = std::int64_t{1} << 30;
    std::printf("\n== A call with a line of %lld bytes (sparse)\n", static_cast<long long>(kLong));
    const std::string longLog = MakeLongLineLog(dir, kLong);
    std::vector<std::uint8_t> shifts(10, keys::kRight);
    shifts.push_back(keys::kLeft);
    const ViewRun l = RunView(longLog, shifts);
    if (!l.ok) {
        std::printf("   the view's process failed\n");
        return 1;
    }
    std::int64_t most = 0;
    std::printf("   bytes read per redraw (10 x Right, Left):");
    for (std::int64_t i = 0; i < l.redraws; ++i) {
        std::printf(" %lld", static_cast<long long>(l.redrawBytes[i]));
        most = std::max(most, l.redrawBytes[i]);
    }
    std::printf("\n   most in one redraw: %lld bytes, %.2g of the line   goal: what the rows show (<= 8 KiB): %s\n",
                static_cast<long long>(most), static_cast<double>(most) / static_cast<double>(kLong),
                most <= 8192 ? "met" : "MISSED");
    return 0;
}
