// session_bench: what the operator waits for in a session, and what the
// terminal is sent.
//
//     session_bench [--quick] [--dir DIR] [--vellogv PATH] [--runs N] [--only PART]
//
// Figures, each printed with its goal:
//   1. start-up to the first full screen: the real program in a pty, from
//      just before posix_spawn() to the last byte of the first screen (the
//      output holds the date dialog's title and then stays quiet; the quiet
//      wait itself is not counted);
//   2. bytes sent to the terminal per key, through the pty, against the
//      bytes of a full repaint of the same screen (provoked by a resize);
//   3. CPU time per key in the call list and in the call log view, in this
//      process on the headless console, with ~100 000 calls and a call of
//      100 000 lines; once more with the terminal frame built after every
//      key, as the real backend does;
//   4. opening the call log view on a call of 100 000 lines in a 1 GB log,
//      with the page cache warm and with the log's pages dropped, and what
//      every page afterwards reads;
//   5. the peak memory of a whole session on the 1 GB log (scan, list, the
//      big call), as the real program's maximum RSS from wait4().
// --quick leaves out the 1 GB log (4 and 5); --only startup, bytes, cpu,
// open or memory runs one part; --runs sets the start-up runs (20).
//
// The logs come from the project's generator; the "long call" is the
// first named call of the log's last day with 100 000 ordinary lines
// (message reading, modem chatter, time notices) added after its first two
// lines.  They are written to DIR (default $TMPDIR/vellogv-session-bench or
// /tmp/vellogv-session-bench) and used again by later runs; the last day
// is today, so the program's date dialog already shows it and Enter scans
// for it.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "log_generator.h"
#include "analysis/call_table.h"
#include "analysis/log_scanner.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/terminal/screen_writer.h"
#include "console/text.h"
#include "screens/call_list.h"
#include "screens/call_log_view.h"

extern char** environ;

namespace {

using namespace vellogv;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSeed = 2001;
bool g_banner = true;  // off in the fresh process that runs the memory figure
constexpr std::int64_t kLongCallLines = 100000;
constexpr std::uint64_t kBigLogBytes = 1ull << 30;
constexpr int kBigCallsPerDay = 500;  // a busy board: 1 GB is about ten years

// ---------------------------------------------------------------------------
// Small helpers.

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

std::string BenchDir(const std::string& given) {
    if (!given.empty()) return given;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    return dir + "/vellogv-session-bench";
}

std::string SelfDir() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// ---------------------------------------------------------------------------
// The logs.

struct LogRecipe {
    std::string name;
    genlog::Options options;
};

struct LogInfo {
    std::string path;
    std::string date;                // dd-Mmm-yyyy of the last day, the one scanned
    std::int64_t longCallOffset = -1;  // StartOffset of the long call
    std::int64_t namedCallsOnDate = 0;
    std::uint64_t bytes = 0;
};

// The lines added to the long call: what a caller who reads the message
// areas for hours leaves in the log, none of them a separator or an
// "Exiting" line.
std::string LongCallBody(std::int64_t lines, const std::string& startTime) {
    const genlog::detail::Texts texts;
    int seconds = 0;
    if (startTime.size() >= 5)
        seconds = ((startTime[0] - '0') * 10 + (startTime[1] - '0')) * 3600 +
                  ((startTime[3] - '0') * 10 + (startTime[4] - '0')) * 60;
    std::string body;
    body.reserve(static_cast<std::size_t>(lines) * 48);
    auto time = [&](std::int64_t i) {
        const std::int64_t s = (seconds + i / 3) % 86400;
        genlog::AppendTwoDigits(body, static_cast<int>(s / 3600));
        body.push_back(':');
        genlog::AppendTwoDigits(body, static_cast<int>(s / 60 % 60));
        body.push_back(':');
        genlog::AppendTwoDigits(body, static_cast<int>(s % 60));
        body.push_back(' ');
    };
    for (std::int64_t i = 0; i < lines; ++i) {
        if (i % 25 == 24) {
            body += "           Time left: ";
            body += std::to_string(90 - (i / 25) % 90);
            body += " minutes";
        } else if (i % 10 == 9) {
            body += "= ";
            time(i);
            body += genlog::detail::kModemLines[static_cast<std::size_t>(i / 10) % std::size(genlog::detail::kModemLines)];
            // Modem set-up strings run well past the 77 columns on view.
            body += " ATZ&F&C1&D2S0=1S7=60S11=55M1L1X4V1Q0E0W2&K3\\N3%C1B0&Q5S95=44 CONNECT 28800/ARQ/V34/LAPM/V42BIS";
        } else {
            body += "+ ";
            time(i);
            body += texts.read;
            body += ' ';
            body += texts.areas[static_cast<std::size_t>(i) % texts.areas.size()];
            body += ", ";
            body += std::to_string(i % 120);
        }
        body += "\r\n";
    }
    return body;
}

// Copies what the generator writes into the file and slips the long call's
// body in after the first two lines of the call at `target`: the separator
// and the line after it, which decides whether the separator opens a call.
struct InsertingWriter {
    std::FILE* file = nullptr;
    std::uint64_t offset = 0;  // of the generator's stream
    std::uint64_t target = 0;
    int state = 0;             // 0 before the target, 1 in its first two lines, 2 done
    int lineEnds = 0;          // of the call's lines, while in state 1
    const std::string* body = nullptr;
    bool failed = false;
};

ssize_t InsertingWrite(void* cookie, const char* data, size_t size) {
    auto& w = *static_cast<InsertingWriter*>(cookie);
    std::string_view rest(data, size);
    auto put = [&](std::string_view bytes) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), w.file) != bytes.size()) w.failed = true;
    };
    while (!rest.empty()) {
        if (w.state == 0) {
            if (w.offset + rest.size() <= w.target) {
                put(rest);
                w.offset += rest.size();
                rest = {};
            } else {
                const auto n = static_cast<std::size_t>(w.target - w.offset);
                put(rest.substr(0, n));
                w.offset += n;
                rest.remove_prefix(n);
                w.state = 1;
            }
        } else if (w.state == 1) {
            const auto lf = rest.find('\n');
            const std::size_t n = lf == std::string_view::npos ? rest.size() : lf + 1;
            put(rest.substr(0, n));
            w.offset += n;
            rest.remove_prefix(n);
            if (lf != std::string_view::npos && ++w.lineEnds == 2) {
                put(*w.body);
                w.state = 2;
            }
        } else {
            put(rest);
            w.offset += rest.size();
            rest = {};
        }
    }
    return w.failed ? -1 : static_cast<ssize_t>(size);
}

std::string RecipeKey(const LogRecipe& recipe) {
    const genlog::Options& o = recipe.options;
    std::ostringstream key;
    key << "generator " << genlog::kGeneratorVersion << " seed " << o.seed << " date "
        << genlog::DateText(o.lastDate) << " days " << o.days << " size " << o.size << " oneDate "
        << o.oneDate << " calls " << o.callsPerDay << " long " << kLongCallLines << " body 2";
    return key.str();
}

bool EnsureLog(const std::string& dir, const LogRecipe& recipe, LogInfo& info) {
    info = LogInfo{};
    info.path = dir + "/" + recipe.name + ".log";
    info.date = genlog::DateText(recipe.options.lastDate);
    const std::string infoPath = info.path + ".info";
    const std::string key = RecipeKey(recipe);
    {
        std::ifstream in(infoPath);
        std::string line;
        struct stat st {};
        if (std::getline(in, line) && line == key &&
            (in >> info.longCallOffset >> info.namedCallsOnDate >> info.bytes) &&
            ::stat(info.path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == info.bytes) {
            if (g_banner)
                std::printf("  using %s (%.1f MB)\n", info.path.c_str(), static_cast<double>(info.bytes) / 1e6);
            return true;
        }
    }
    std::printf("  generating %s ...\n", info.path.c_str());
    std::fflush(stdout);
    ::mkdir(dir.c_str(), 0755);
    genlog::Plan plan;
    std::string error;
    if (!genlog::MakePlan(recipe.options, plan, error)) {
        std::fprintf(stderr, "session_bench: %s\n", error.c_str());
        return false;
    }
    // First pass, writing nothing: which call becomes the long one.
    std::string startTime;
    genlog::Summary summary;
    genlog::WriteLog(plan, nullptr, [&](const genlog::ExpectedCall& c) {
        if (!c.kept || c.date != info.date) return;
        if (info.namedCallsOnDate++ == 0) {
            info.longCallOffset = c.startOffset;
            startTime = c.startTime;
        }
    }, summary);
    if (info.longCallOffset < 0) {
        std::fprintf(stderr, "session_bench: no named call on %s\n", info.date.c_str());
        return false;
    }
    const std::string body = LongCallBody(kLongCallLines, startTime);

    const std::string tmpPath = info.path + ".tmp";
    InsertingWriter w;
    w.file = std::fopen(tmpPath.c_str(), "wb");
    if (w.file == nullptr) {
        std::fprintf(stderr, "session_bench: %s: %s\n", tmpPath.c_str(), std::strerror(errno));
        return false;
    }
    static char buffer[1 << 20];
    std::setvbuf(w.file, buffer, _IOFBF, sizeof buffer);
    w.target = static_cast<std::uint64_t>(info.longCallOffset);
    w.body = &body;
    cookie_io_functions_t io{};
    io.write = InsertingWrite;
    std::FILE* out = ::fopencookie(&w, "w", io);
    const bool wrote = out != nullptr && genlog::WriteLog(plan, out, nullptr, summary);
    const bool closed = out != nullptr && std::fclose(out) == 0;
    const bool ok = wrote && closed && !w.failed && w.state == 2 && std::fclose(w.file) == 0;
    if (!ok) {
        std::fprintf(stderr, "session_bench: writing %s failed\n", tmpPath.c_str());
        return false;
    }
    info.bytes = summary.bytes + body.size();
    if (std::rename(tmpPath.c_str(), info.path.c_str()) != 0) return false;
    std::ofstream meta(infoPath);
    meta << key << "\n" << info.longCallOffset << " " << info.namedCallsOnDate << " " << info.bytes << "\n";
    std::printf("  wrote %.1f MB, %lld named calls on %s\n", static_cast<double>(info.bytes) / 1e6,
                static_cast<long long>(info.namedCallsOnDate), info.date.c_str());
    return static_cast<bool>(meta);
}

// ---------------------------------------------------------------------------
// The real program in a pty.

struct Pty {
    pid_t pid = -1;
    int fd = -1;
    Clock::time_point spawned;
    Clock::time_point firstByte;
    Clock::time_point lastByte;
    std::string out;  // everything the program wrote
    bool eof = false;
};

// Starts the program on a new pty of 80x25 as its controlling terminal.
// posix_spawn rather than forkpty: a forked copy of this process would
// count this process's memory in the program's maximum RSS, and would cost
// the copy of its page tables in the start-up time.
bool Spawn(Pty& p, const std::string& binary, const std::string& log) {
    p = Pty{};
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    char slave[256];
    if (::ptsname_r(master, slave, sizeof slave) != 0) return false;
    winsize ws{};
    ws.ws_row = kScreenRows;
    ws.ws_col = kScreenColumns;
    ::ioctl(master, TIOCSWINSZ, &ws);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened after the new session is made, so it becomes the session's
    // controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 0, slave, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const char* argv[] = {binary.c_str(), log.c_str(), nullptr};
    const char* envp[] = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", nullptr};
    p.spawned = Clock::now();
    const int error = ::posix_spawn(&p.pid, binary.c_str(), &actions, &attr, const_cast<char* const*>(argv),
                                    const_cast<char* const*>(envp));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        ::close(master);
        errno = error;
        return false;
    }
    p.fd = master;
    return true;
}

// Reads what is there, waiting up to `waitMs` for the first byte; the
// number of bytes read.
std::size_t ReadSome(Pty& p, int waitMs) {
    if (p.eof) return 0;
    pollfd fds{p.fd, POLLIN, 0};
    const int ready = ::poll(&fds, 1, waitMs);
    if (ready <= 0) return 0;
    char buffer[65536];
    const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
    if (n <= 0) {
        p.eof = true;  // EIO once the program has gone
        return 0;
    }
    const auto now = Clock::now();
    if (p.out.empty()) p.firstByte = now;
    p.lastByte = now;
    p.out.append(buffer, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

// Reads until `needle` has appeared after `from` (when given) and then no
// byte has come for `quietMs`; false after `limitMs` in all.
bool ReadUntilQuiet(Pty& p, int quietMs, int limitMs, std::string_view needle = {}, std::size_t from = 0) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    bool seen = needle.empty();
    for (;;) {
        if (!seen && p.out.find(needle, from) != std::string::npos) seen = true;
        if (Clock::now() > deadline || p.eof) return seen;
        const std::size_t got = ReadSome(p, quietMs);
        if (got == 0 && seen) return true;
    }
}

void Send(Pty& p, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(p.fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// How many cells the bytes write: the characters outside the escape
// sequences (the writer sends one glyph per cell and never repeats or
// erases runs).
std::size_t CellsWritten(std::string_view bytes) {
    std::size_t cells = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b) {
            if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
                i += 2;
                while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) < 0x40 ||
                                            static_cast<unsigned char>(bytes[i]) > 0x7e))
                    ++i;
            } else {
                ++i;  // a two-byte sequence
            }
        } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
            ++cells;
        }
    }
    return cells;
}

struct KeyOut {
    std::size_t bytes = 0;
    std::size_t cells = 0;
};

// The key's bytes to the program; what it answers with, once it has been
// quiet for `quietMs`.
KeyOut KeyBytes(Pty& p, std::string_view key, int quietMs = 150) {
    const std::size_t before = p.out.size();
    Send(p, key);
    ReadUntilQuiet(p, quietMs, 10000);
    const std::string_view sent = std::string_view(p.out).substr(before);
    return {sent.size(), CellsWritten(sent)};
}

// A full repaint of whatever is on view, as the program sends it after a
// resize: wider by one column and back, the second repaint counted.
KeyOut FullRepaint(Pty& p) {
    winsize ws{};
    ws.ws_row = kScreenRows;
    ws.ws_col = kScreenColumns + 1;
    ::ioctl(p.fd, TIOCSWINSZ, &ws);
    ReadUntilQuiet(p, 150, 10000);
    ws.ws_col = kScreenColumns;
    const std::size_t before = p.out.size();
    ::ioctl(p.fd, TIOCSWINSZ, &ws);
    ReadUntilQuiet(p, 150, 10000);
    const std::string_view sent = std::string_view(p.out).substr(before);
    return {sent.size(), CellsWritten(sent)};
}

// Alt+X, then waits for the program's end; its rusage in `usage`.
int Finish(Pty& p, rusage& usage, bool sendExit = true) {
    if (sendExit) Send(p, "\x1bx");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    for (;;) {
        ReadSome(p, 20);
        const pid_t done = ::wait4(p.pid, &status, WNOHANG, &usage);
        if (done == p.pid) break;
        if (Clock::now() > deadline) {
            ::kill(p.pid, SIGKILL);
            ::wait4(p.pid, &status, 0, &usage);
            break;
        }
    }
    ::close(p.fd);
    p.fd = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// CPU time the program has used so far, from the scheduler's own count.
double ChildCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    in >> ns;
    return static_cast<double>(ns) * 1e-9;
}

struct RealKeyCost {
    double usPerKey = 0;
    double bytesPerKey = 0;
};

// `count` presses of `key`, sent 50 at a time with the program's output
// read in between; its CPU time and output per key.
RealKeyCost RealKeyCpu(Pty& p, std::string_view key, int count) {
    ReadUntilQuiet(p, 100, 10000);
    const double c0 = ChildCpuSeconds(p.pid);
    const std::size_t before = p.out.size();
    for (int sent = 0; sent < count;) {
        std::string batch;
        for (int i = 0; i < 50 && sent < count; ++i, ++sent) batch += key;
        Send(p, batch);
        while (ReadSome(p, 0) > 0) {
        }
    }
    ReadUntilQuiet(p, 200, 60000);
    const double c1 = ChildCpuSeconds(p.pid);
    return {(c1 - c0) / count * 1e6, static_cast<double>(p.out.size() - before) / count};
}

const std::string kDialogTitle = Cp866ToUtf8("Дата анализа"_cp);
const std::string kListHeading = Cp866ToUtf8("Имя пользователя"_cp);

// Key sequences as xterm sends them.
constexpr std::string_view kKeyUp = "\x1b[A", kKeyDown = "\x1b[B", kKeyRight = "\x1b[C", kKeyLeft = "\x1b[D",
                           kKeyHome = "\x1b[H", kKeyEnd = "\x1b[F", kKeyPgUp = "\x1b[5~", kKeyPgDn = "\x1b[6~",
                           kKeyF1 = "\x1bOP", kKeyF2 = "\x1bOQ", kKeyAltF1 = "\x1b[1;3P";

void StartUpBench(const std::string& binary, const LogInfo& log, int runs) {
    std::printf("\n== Start-up to the first full screen (real program in an 80x25 pty, %d runs)\n", runs);
    std::printf("   measured: posix_spawn() to the last byte of the first screen; the screen is complete when\n"
                "   the output holds the dialog title and then stays quiet for 100 ms (not counted)\n");
    std::vector<double> toFirst, toTitle, toDone, rssKiB;
    std::size_t screenBytes = 0;
    for (int r = 0; r < runs; ++r) {
        Pty p;
        if (!Spawn(p, binary, log.path)) {
            std::printf("   starting the program failed: %s\n", std::strerror(errno));
            return;
        }
        // The title's time: when the chunk holding it arrived.
        Clock::time_point titleAt{};
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (titleAt == Clock::time_point{} && Clock::now() < deadline && !p.eof) {
            ReadSome(p, 100);
            if (p.out.find(kDialogTitle) != std::string::npos) titleAt = p.lastByte;
        }
        ReadUntilQuiet(p, 100, 10000);
        if (titleAt == Clock::time_point{}) {
            std::printf("   run %d: the dialog never showed\n", r + 1);
            rusage ru{};
            Finish(p, ru);
            continue;
        }
        toFirst.push_back(Ms(p.firstByte - p.spawned));
        toTitle.push_back(Ms(titleAt - p.spawned));
        toDone.push_back(Ms(p.lastByte - p.spawned));
        screenBytes = p.out.size();
        rusage ru{};
        Finish(p, ru);
        rssKiB.push_back(static_cast<double>(ru.ru_maxrss));
    }
    std::printf("   first byte           min %6.2f ms  median %6.2f ms\n", Min(toFirst), Median(toFirst));
    std::printf("   dialog title seen    min %6.2f ms  median %6.2f ms\n", Min(toTitle), Median(toTitle));
    std::printf("   first screen done    min %6.2f ms  median %6.2f ms   goal < 20 ms: %s\n", Min(toDone),
                Median(toDone), Verdict(Median(toDone) < 20));
    std::printf("   bytes of the first screen: %zu; max RSS of a dialog-only session: %.0f KiB\n", screenBytes,
                Median(rssKiB));
}

struct ByteRow {
    std::string what;
    KeyOut out;
    std::string goal;  // empty: a reference figure
    bool met = true;
};

// A figure to compare with, without a goal of its own.
ByteRow Reference(std::string what, KeyOut out) { return {std::move(what), out, "", true}; }

void PrintRows(const std::vector<ByteRow>& rows) {
    std::printf("   %-50s %7s %6s   %s\n", "", "bytes", "cells", "goal");
    for (const ByteRow& r : rows)
        std::printf("   %-50s %7zu %6zu   %-44s %s\n", r.what.c_str(), r.out.bytes, r.out.cells, r.goal.c_str(),
                    r.goal.empty() ? "" : Verdict(r.met));
}

void BytesPerKeyBench(const std::string& binary, const LogInfo& log) {
    std::printf("\n== Bytes sent to the terminal per key (real program in an 80x25 pty, TERM=xterm-256color)\n");
    std::printf("   log: %s, the long call first in the list; a key's output is what comes until 150 ms\n"
                "   of quiet (300 ms for keys that should send nothing); cells: characters written\n",
                log.path.c_str());
    Pty p;
    if (!Spawn(p, binary, log.path)) return;
    if (!ReadUntilQuiet(p, 100, 10000, kDialogTitle)) {
        std::printf("   the dialog never showed\n");
        return;
    }
    std::vector<ByteRow> rows;
    auto nothing = [&](const std::string& what, KeyOut o) { rows.push_back({what, o, "nothing", o.bytes == 0}); };

    rows.push_back(Reference("date dialog: full repaint", FullRepaint(p)));
    nothing("date dialog: ignored key (a letter)", KeyBytes(p, "a", 300));
    nothing("date dialog: ignored key (F2)", KeyBytes(p, kKeyF2, 300));

    const std::size_t before = p.out.size();
    const auto enterAt = Clock::now();
    Send(p, "\r");
    if (!ReadUntilQuiet(p, 300, 120000, kListHeading, before)) {
        std::printf("   the call list never showed\n");
        rusage ru{};
        Finish(p, ru);
        return;
    }
    std::printf("   (Enter to the call list drawn, the scan of %.1f MB included: %.0f ms)\n",
                static_cast<double>(log.bytes) / 1e6, Ms(p.lastByte - enterAt));
    {
        const std::string_view sent = std::string_view(p.out).substr(before);
        rows.push_back(Reference("Enter: scan, spinner and the call list", {sent.size(), CellsWritten(sent)}));
    }

    const KeyOut listFull = FullRepaint(p);
    rows.push_back(Reference("call list: full repaint", listFull));
    // A selection move rewrites the two rows of 76 cells that changed.
    auto move = [&](const std::string& what, KeyOut o) {
        rows.push_back({what, o, "< 400 bytes, <= 152 cells (2 rows)", o.bytes < 400 && o.cells <= 152});
    };
    for (int i = 0; i < 3; ++i) move("call list: Down within the page", KeyBytes(p, kKeyDown));
    move("call list: Up within the page", KeyBytes(p, kKeyUp));
    KeyBytes(p, kKeyUp);
    KeyBytes(p, kKeyUp);
    nothing("call list: Up on the first call (no move)", KeyBytes(p, kKeyUp, 300));
    nothing("call list: ignored key (a letter)", KeyBytes(p, "a", 300));
    nothing("call list: ignored key (PgDn)", KeyBytes(p, kKeyPgDn, 300));
    for (int i = 0; i < 18; ++i) KeyBytes(p, kKeyDown, 60);
    auto page = [&](const std::string& what, KeyOut o) {
        rows.push_back({what, o, "<= 1444 cells (19 rows), < full repaint",
                        o.cells <= 19 * 76 && o.bytes < listFull.bytes});
    };
    // The page scrolls by one call: the terminal moves the rows, the two
    // that change are sent.
    {
        const KeyOut o = KeyBytes(p, kKeyDown);
        rows.push_back({"call list: Down on the last row (the page scrolls)", o,
                        "<= 400 bytes (rows moved by the terminal)", o.bytes <= 400});
    }
    page("call list: End (another page)", KeyBytes(p, kKeyEnd));
    page("call list: Home (another page)", KeyBytes(p, kKeyHome));
    constexpr int kCpuKeys = 2000;
    const RealKeyCost listDown = RealKeyCpu(p, kKeyDown, kCpuKeys);
    KeyBytes(p, kKeyHome);
    const RealKeyCost listIgnored = RealKeyCpu(p, "a", kCpuKeys);

    // The information windows: the cells of the frame and its shadow.
    struct Info {
        const char* name;
        std::string_view key;
        std::size_t cells;
    };
    const Info infos[] = {{"error statistics (F2)", kKeyF2, 41 * 8 + 8 + 41},
                          {"help (F1)", kKeyF1, 37 * 14 + 14 + 37},
                          {"about (Alt+F1)", kKeyAltF1, 37 * 13 + 13 + 37}};
    auto window = [&](const std::string& what, KeyOut o, std::size_t cells) {
        rows.push_back({what, o, "<= " + std::to_string(cells) + " cells (frame and shadow)", o.cells <= cells});
    };
    for (const Info& info : infos) {
        window(std::string("call list: open ") + info.name, KeyBytes(p, info.key), info.cells);
        window(std::string("call list: close ") + info.name + " (a letter)", KeyBytes(p, "q"), info.cells);
    }

    const std::size_t beforeView = p.out.size();
    const auto viewAt = Clock::now();
    Send(p, "\r");
    ReadUntilQuiet(p, 300, 20000);
    std::printf("   (Enter to the call log view of the long call drawn: %.1f ms)\n", Ms(p.lastByte - viewAt));
    {
        const std::string_view sent = std::string_view(p.out).substr(beforeView);
        rows.push_back(Reference("Enter: the call log view opened", {sent.size(), CellsWritten(sent)}));
    }
    const KeyOut viewFull = FullRepaint(p);
    rows.push_back(Reference("call log view: full repaint", viewFull));
    // A scroll rewrites at most the 21 text rows of 78 cells, and must cost
    // less than a whole screen.
    auto scroll = [&](const std::string& what, KeyOut o) {
        rows.push_back({what, o, "< full repaint, <= 1638 cells (21 rows)",
                        o.bytes < viewFull.bytes && o.cells <= 21 * 78});
    };
    // A one-line scroll: the terminal moves the rows, one line is sent.
    auto line = [&](const std::string& what, KeyOut o) {
        rows.push_back({what, o, "<= 250 bytes (rows moved by the terminal)", o.bytes <= 250});
    };
    for (int i = 0; i < 3; ++i) line("call log view: Down (one-line scroll)", KeyBytes(p, kKeyDown));
    line("call log view: Up (one-line scroll)", KeyBytes(p, kKeyUp));
    scroll("call log view: Right (one column)", KeyBytes(p, kKeyRight));
    scroll("call log view: Left (one column)", KeyBytes(p, kKeyLeft));
    scroll("call log view: PgDn", KeyBytes(p, kKeyPgDn));
    scroll("call log view: End", KeyBytes(p, kKeyEnd));
    scroll("call log view: Home", KeyBytes(p, kKeyHome));
    const RealKeyCost viewDown = RealKeyCpu(p, kKeyDown, kCpuKeys);
    KeyBytes(p, kKeyHome);
    nothing("call log view: Up at the top (no move)", KeyBytes(p, kKeyUp, 300));
    nothing("call log view: ignored key (Enter)", KeyBytes(p, "\r", 300));
    nothing("call log view: ignored key (a letter)", KeyBytes(p, "a", 300));
    window("call log view: open error statistics (F2)", KeyBytes(p, kKeyF2), infos[0].cells);
    window("call log view: close error statistics", KeyBytes(p, "q"), infos[0].cells);
    rows.push_back(Reference("Esc: the call log view closed, the list back", KeyBytes(p, "\x1b", 300)));

    rusage ru{};
    const int code = Finish(p, ru);
    PrintRows(rows);
    std::printf("   program exit code %d, max RSS %ld KiB (%lld calls in its table at %zu bytes a record: %.1f MB)\n",
                code, ru.ru_maxrss, static_cast<long long>(log.namedCallsOnDate), sizeof(CallRecord),
                static_cast<double>(log.namedCallsOnDate) * static_cast<double>(sizeof(CallRecord)) / (1 << 20));
    std::printf("   CPU time of the real program per key (/proc/PID/schedstat, %d keys sent 50 at a time):\n", kCpuKeys);
    std::printf("     call list, Down             %8.1f us/key  %7.1f bytes/key\n", listDown.usPerKey,
                listDown.bytesPerKey);
    std::printf("     call list, ignored letter   %8.1f us/key  %7.1f bytes/key\n", listIgnored.usPerKey,
                listIgnored.bytesPerKey);
    std::printf("     call log view, Down         %8.1f us/key  %7.1f bytes/key\n", viewDown.usPerKey,
                viewDown.bytesPerKey);
}

// ---------------------------------------------------------------------------
// In this process, on the headless console.

// The headless backend, or the same with the terminal's frame built after
// every change as the real backend builds it (the diff against what was
// sent), so that the cost of the output is counted too.
term::SentScreen g_sent;
term::WriterConfig g_writerConfig;
std::uint64_t g_frameBytes = 0;
ConsoleBackend g_frameBackend;

void FramePresent(bool mayDefer) {
    if (mayDefer) return;
    g_frameBytes += term::BuildFrame(g_sent, Console, g_writerConfig).size();
}

void InstallConsole(bool buildFrames) {
    headless::Install();
    headless::OnKeysExhausted = [] {
        std::fputs("session_bench: the key script ran out\n", stderr);
        std::exit(3);
    };
    if (!buildFrames) return;
    // As the real program sets the writer up for xterm-256color.
    g_writerConfig.colours = term::ColourMode::Palette256;
    g_writerConfig.cursorShape = "\x1b[3 q";
    g_writerConfig.moves = {"\x1b[%i%p1%d;%p2%dr", "\x1b[%p1%dM", "\x1b[%p1%dL", "\n", "\x1bM"};
    g_frameBackend = Backend();
    g_frameBackend.present = FramePresent;
    term::ForgetSent(g_sent);
    g_frameBytes = 0;
    SetConsoleBackend(&g_frameBackend);
}

struct KeyGroup {
    const char* name;
    std::uint8_t code;  // extended code
    long count;
};

// Pushes the groups' keys and Esc, runs `screen`, and prints the CPU time
// per key of each group (from the CPU clock at each wait for a key).
void RunKeyGroups(const char* title, const std::vector<KeyGroup>& groups, void (*screen)(), bool buildFrames) {
    InstallConsole(buildFrames);
    long total = 0;
    for (const KeyGroup& g : groups) {
        for (long i = 0; i < g.count; ++i) headless::PushExtended(g.code);
        total += g.count;
    }
    headless::PushKey(keys::kEsc);
    std::vector<double> stamps;
    std::vector<std::uint64_t> bytes;
    stamps.reserve(static_cast<std::size_t>(total) + 2);
    bytes.reserve(static_cast<std::size_t>(total) + 2);
    headless::OnWait = [&] {
        // An extended key is one wait (its code follows without one):
        // stamps[k] is where the work of the first k keys has ended.
        stamps.push_back(CpuSeconds());
        bytes.push_back(g_frameBytes);
    };
    const double t0 = CpuSeconds();
    screen();
    const double t1 = CpuSeconds();
    std::printf("   %s%s\n", title, buildFrames ? ", terminal frame built after each key" : "");
    std::size_t at = 0;  // stamps[at]: before the group's first key
    double worst = 0;
    for (const KeyGroup& g : groups) {
        const auto count = static_cast<std::size_t>(g.count);
        if (at + count >= stamps.size()) break;
        const double us = (stamps[at + count] - stamps[at]) / static_cast<double>(g.count) * 1e6;
        worst = std::max(worst, us);
        if (buildFrames)
            std::printf("     %-40s x%-7ld %8.2f us/key  %7.1f bytes/key\n", g.name, g.count, us,
                        static_cast<double>(bytes[at + count] - bytes[at]) / static_cast<double>(g.count));
        else
            std::printf("     %-40s x%-7ld %8.2f us/key\n", g.name, g.count, us);
        at += count;
    }
    std::printf("     worst group %.2f us/key (goal: microseconds, not milliseconds: %s); whole screen run %.3f s CPU\n",
                worst, Verdict(worst < 1000), t1 - t0);
}

bool ScanInProcess(const LogInfo& log) {
    headless::Install();
    LogPath = log.path;
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    ScanLog(log.date);
    std::printf("   scan of %s for %s: %lld calls, %.0f ms (%.0f ms CPU)\n", log.path.c_str(), log.date.c_str(),
                static_cast<long long>(CallCount), Ms(Clock::now() - t0), (CpuSeconds() - c0) * 1e3);
    if (CallCount < 1 || Calls[1].StartOffset != log.longCallOffset) {
        std::printf("   the first call is not the long call (its offset %lld, expected %lld): figures below are off\n",
                    CallCount < 1 ? -1LL : static_cast<long long>(Calls[1].StartOffset),
                    static_cast<long long>(log.longCallOffset));
        return false;
    }
    return true;
}

void KeyCpuBench(const LogInfo& log) {
    std::printf("\n== CPU time per key, headless console, in this process\n");
    if (!ScanInProcess(log)) return;
    const std::int64_t allCalls = CallCount;
    const long n = static_cast<long>(allCalls);

    const std::vector<KeyGroup> listKeys = {
        {"Down, first 1000 calls", keys::kDown, 1000},
        {"Down, through the rest of the calls", keys::kDown, n},
        {"Up, all the way back", keys::kUp, n + 1000},
        {"End", keys::kEnd, 2000},
        {"Home", keys::kHome, 2000},
    };
    for (bool frames : {false, true}) {
        for (std::int64_t count : {allCalls, std::int64_t{200}}) {
            CallCount = count;
            char title[128];
            std::snprintf(title, sizeof title, "call list of %lld calls", static_cast<long long>(count));
            // The table keeps its calls; ShowCallList shows CallCount of them.
            RunKeyGroups(title, listKeys, ShowCallList, frames);
        }
    }
    CallCount = allCalls;

    SelectedCall = 1;
    const std::vector<KeyGroup> viewKeys = {
        {"Down, first 1000 lines", keys::kDown, 1000},
        {"Down, to the end of the call", keys::kDown, kLongCallLines},
        {"Up, last 1000 lines", keys::kUp, 1000},
        {"Up, back to the start", keys::kUp, kLongCallLines},
        {"PgDn", keys::kPgDn, 5000},
        {"PgUp", keys::kPgUp, 5000},
        {"End", keys::kEnd, 1000},
        {"Home", keys::kHome, 1000},
        {"Right (to column 255 and beyond)", keys::kRight, 300},
        {"Left (back to 0 and beyond)", keys::kLeft, 300},
    };
    for (bool frames : {false, true}) {
        char title[128];
        std::snprintf(title, sizeof title, "call log view of the long call (%lld lines added)",
                      static_cast<long long>(kLongCallLines));
        RunKeyGroups(title, viewKeys, ShowCallLog, frames);
    }
}

// Where each line of the call from `start` begins, `lines` + 1 of them,
// read here with a stream of its own so the view's read counts stay its
// own: the lines end with a CR and one more byte, as the view reads them.
std::vector<std::int64_t> CallLineStarts(const std::string& path, std::int64_t start, std::int64_t lines) {
    std::vector<std::int64_t> starts;
    std::ifstream in(path, std::ios::binary);
    in.seekg(start);
    std::int64_t pos = start;
    starts.push_back(pos);
    for (std::int64_t n = 0; n < lines && in; ++n) {
        int c = 0;
        while ((c = in.get()) != EOF && c != '\r') ++pos;
        pos += 2;  // the CR and the byte after it
        in.get();
        starts.push_back(pos);
    }
    return starts;
}

// Opening the call log view on the long call of the big log, and what each
// page reads afterwards.
void OpenViewBench(const LogInfo& log, int runs) {
    std::printf("\n== Opening the call log view on the long call of a %.2f GB log, headless, in this process\n",
                static_cast<double>(log.bytes) / (1u << 30));
    if (!ScanInProcess(log)) return;
    SelectedCall = 1;
    struct PageRead {
        std::int64_t reads, bytes, pageBytes;
    };
    for (bool cold : {false, true}) {
        std::vector<double> openMs;
        std::vector<PageRead> pages;
        std::int64_t openReads = 0, openBytes = 0, lineCount = 0, callBytes = 0;
        std::size_t indexBytes = 0;
        std::vector<std::int64_t> starts;  // of the call's lines, from 1; [0] unused
        for (int r = 0; r < runs; ++r) {
            headless::Install();
            if (cold) {
                const int fd = ::open(log.path.c_str(), O_RDONLY);
                if (fd >= 0) {
                    ::fdatasync(fd);
                    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                    ::close(fd);
                }
            }
            const std::uint8_t script[] = {keys::kPgDn, keys::kPgDn, keys::kDown, keys::kDown, keys::kPgDn,
                                           keys::kEnd,  keys::kUp,   keys::kPgUp, keys::kHome, keys::kPgDn};
            for (std::uint8_t k : script) headless::PushExtended(k);
            headless::PushKey(keys::kEsc);
            Clock::time_point t0;
            bool first = true;
            std::int64_t lastReads = 0, lastBytes = 0;
            headless::OnWait = [&] {
                const CallLogViewState& v = LogView;
                if (first) {
                    openMs.push_back(Ms(Clock::now() - t0));
                    first = false;
                    openReads = v.reads;
                    openBytes = v.bytesRead;
                    lineCount = v.LineCount;
                    callBytes = v.IndexEnd - v.LineMarks.front().offset;
                    indexBytes = v.LineMarks.capacity() * sizeof v.LineMarks[0];
                    if (starts.empty()) {
                        starts = CallLineStarts(log.path, v.LineMarks.front().offset, v.LineCount);
                        starts.insert(starts.begin(), 0);
                    }
                } else if (r == 0) {
                    const std::int64_t last = std::min(v.TopLine + 20, v.LineCount);
                    const std::int64_t end =
                        last < v.LineCount ? starts[static_cast<std::size_t>(last + 1)] : v.IndexEnd;
                    pages.push_back({v.reads - lastReads, v.bytesRead - lastBytes,
                                     end - starts[static_cast<std::size_t>(v.TopLine)]});
                }
                lastReads = v.reads;
                lastBytes = v.bytesRead;
            };
            t0 = Clock::now();
            ShowCallLog();
        }
        std::printf("   %s: open to the first page shown  min %.2f ms  median %.2f ms   goal < 100 ms: %s\n",
                    cold ? "log's pages dropped from the cache" : "page cache warm", Min(openMs), Median(openMs),
                    Verdict(Median(openMs) < 100));
        if (!cold) {
            std::printf("   the call: %lld lines, %.2f MB; opening read %lld times, %.2f MB\n",
                        static_cast<long long>(lineCount), static_cast<double>(callBytes) / 1e6,
                        static_cast<long long>(openReads), static_cast<double>(openBytes) / 1e6);
            std::printf("   line index: %zu bytes (%.2f MB) as allocated, %.3f bytes a line\n", indexBytes,
                        static_cast<double>(indexBytes) / (1 << 20),
                        static_cast<double>(indexBytes) / static_cast<double>(lineCount));
            // A page reads on from the mark before its first line.
            bool own = true;
            for (const PageRead& pr : pages)
                own = own && pr.bytes <= pr.pageBytes + kBytesPerMark + static_cast<std::int64_t>(kPageReadBytes);
            std::printf("   pages after the opening (PgDn PgDn Down Down PgDn End Up PgUp Home PgDn):\n     ");
            for (const PageRead& pr : pages)
                std::printf("%lld/%lldB ", static_cast<long long>(pr.bytes), static_cast<long long>(pr.pageBytes));
            std::printf("\n     (bytes read / bytes of the page's own 21 lines)   goal: its own lines, the lines from "
                        "the mark before them (< %lld bytes) and one read's slack (%zu bytes): %s\n",
                        static_cast<long long>(kBytesPerMark), kPageReadBytes, Verdict(own));
        }
    }
}

// The program's memory now, from /proc/PID/status: the peak (VmHWM), and
// what is resident now split into its own memory and mapped files.
std::string ChildMemory(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line, out;
    while (std::getline(in, line)) {
        for (const char* field : {"VmHWM:", "VmRSS:", "RssAnon:", "RssFile:"}) {
            if (line.rfind(field, 0) != 0) continue;
            const long kib = std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
            char text[64];
            std::snprintf(text, sizeof text, "%s %ld KiB  ", field, kib);
            out += text;
        }
    }
    return out;
}

// A whole session on the big log in the real program; its peak memory.
void MemoryBench(const std::string& binary, const LogInfo& log) {
    std::printf("\n== Peak memory of a whole session on the %.2f GB log (real program in a pty)\n",
                static_cast<double>(log.bytes) / (1u << 30));
    const std::string spawnerPeak = ChildMemory(::getpid()).substr(0, ChildMemory(::getpid()).find("KiB") + 3);
    Pty p;
    if (!Spawn(p, binary, log.path)) return;
    if (!ReadUntilQuiet(p, 100, 10000, kDialogTitle)) {
        std::printf("   the dialog never showed\n");
        return;
    }
    std::printf("   the dialog shown:           %s\n", ChildMemory(p.pid).c_str());
    const std::size_t before = p.out.size();
    const auto enterAt = Clock::now();
    Send(p, "\r");
    if (!ReadUntilQuiet(p, 500, 300000, kListHeading, before)) {
        std::printf("   the call list never showed\n");
        rusage ru{};
        Finish(p, ru);
        return;
    }
    std::printf("   Enter to the call list drawn (the scan): %.0f ms\n", Ms(p.lastByte - enterAt));
    std::printf("   after the scan, the list:   %s\n", ChildMemory(p.pid).c_str());
    const auto viewAt = Clock::now();
    Send(p, "\r");
    ReadUntilQuiet(p, 300, 60000);
    std::printf("   Enter to the long call's first page drawn: %.1f ms\n", Ms(p.lastByte - viewAt));
    std::printf("   the long call on view:      %s\n", ChildMemory(p.pid).c_str());
    for (std::string_view k : {kKeyPgDn, kKeyPgDn, kKeyEnd, kKeyPgUp, kKeyHome, kKeyF2, std::string_view("q")})
        KeyBytes(p, k, 60);
    KeyBytes(p, "\x1b", 200);  // back to the list
    KeyBytes(p, kKeyEnd, 60);
    std::printf("   before Alt+X:               %s\n", ChildMemory(p.pid).c_str());
    rusage ru{};
    const int code = Finish(p, ru);
    std::printf("   max RSS of the program (wait4): %ld KiB (%.1f MB), exit code %d\n", ru.ru_maxrss,
                static_cast<double>(ru.ru_maxrss) / 1024, code);
    std::printf("   (the kernel counts the peak of the memory the program was started from into its max RSS\n"
                "   when it executes: this process's peak then was %s, a floor for the figure)\n",
                spawnerPeak.c_str());
    std::printf("   goal: under 16 MB plus the line index (about 1 MB for this call, see above): %s\n",
                Verdict(ru.ru_maxrss < 17 * 1024));
}

// Runs this program again for the memory figure alone, so that the
// program's maximum RSS is not lifted by the memory this process has taken
// for the figures before.
void MemoryBenchInFreshProcess(const std::string& dir, const std::string& binary) {
    std::fflush(stdout);
    const std::string self = SelfDir() + "/session_bench";
    const char* argv[] = {self.c_str(), "--only", "memory", "--dir", dir.c_str(), "--vellogv", binary.c_str(),
                          "--no-banner", nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        std::printf("   could not run %s\n", self.c_str());
        return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string dir, binary = SelfDir() + "/vellogv";
    int runs = 20;
    std::string only;  // one part: startup, bytes, cpu, open or memory
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--quick") {
            quick = true;
        } else if (a == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--vellogv" && i + 1 < argc) {
            binary = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--no-banner") {
            g_banner = false;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: session_bench [--quick] [--dir DIR] [--vellogv PATH] [--runs N] [--only PART]\n");
            return 2;
        }
    }
    dir = BenchDir(dir);
    if (::access(binary.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "session_bench: no program at %s (--vellogv PATH)\n", binary.c_str());
        return 2;
    }
    if (g_banner) std::printf("session_bench: program %s, logs in %s\n", binary.c_str(), dir.c_str());

    const genlog::Date today = genlog::Today();
    // All of the last day's calls, about 100 000 of them, fall on one date.
    LogRecipe many{"many-calls", {}};
    many.options.seed = kSeed;
    many.options.lastDate = today;
    many.options.oneDate = true;
    many.options.days = 55;
    many.options.callsPerDay = genlog::kMaxCallsPerDay;
    LogInfo manyLog;
    if (!EnsureLog(dir, many, manyLog)) return 1;
    LogInfo bigLog;
    if (!quick) {
        LogRecipe big{"big", {}};
        big.options.seed = kSeed;
        big.options.lastDate = today;
        big.options.size = kBigLogBytes;
        big.options.callsPerDay = kBigCallsPerDay;
        if (!EnsureLog(dir, big, bigLog)) return 1;
    }

    auto part = [&](std::string_view name) { return only.empty() || only == name; };
    if (part("startup")) StartUpBench(binary, manyLog, runs);
    if (part("bytes")) BytesPerKeyBench(binary, manyLog);
    if (part("cpu")) KeyCpuBench(manyLog);
    if (!quick) {
        if (part("open")) OpenViewBench(bigLog, 5);
        if (only == "memory") MemoryBench(binary, bigLog);
        else if (only.empty()) MemoryBenchInFreshProcess(dir, binary);
    } else {
        std::printf("\n(--quick: the 1 GB log's figures left out)\n");
    }
    return 0;
}
