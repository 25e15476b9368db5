// Faults of the file system around the log: removed or unreadable when a
// call is opened, cut short, growing while it is read, a directory, FIFO or
// device in its place, a sparse file past 4 GB, odd bytes in its lines and
// a call of 100 000 lines.  Each runs the real scan, list and view on the
// headless console; whatever ends the process runs in a child, with an
// alarm so that a hang fails the test instead of stalling it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_scanner.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "screens/call_list.h"
#include "screens/date_dialog.h"
#include "screens/call_log_view.h"
#include "shell/program.h"
#include "support/isolated_run.h"

namespace vellogv {
namespace {

using testing::IsolatedResult;
using testing::RunIsolated;

constexpr std::string_view kDate = "07-Aug-2001";
constexpr std::size_t kTextRows = 21;  // rows 3..23
constexpr std::size_t kRowWidth = 78;  // columns 2..79

// ------------------------------------------------------------ log fixtures

std::string Sep() { return std::string("─────────────── "_cp) + "07-Aug-01, Tue, node 1"; }

// One call's lines: separator, connect, user, `middle`, and unless told
// otherwise its end (the length and "Exiting").
std::vector<std::string> CallLines(const std::string& hhmm, const std::string& name,
                                   const std::vector<std::string>& middle = {}, bool ended = true) {
    std::vector<std::string> lines = {Sep(), "~ " + hhmm + ":05 Baud: 33600...", "~ " + hhmm + ":10 " + name + " on-line"};
    lines.insert(lines.end(), middle.begin(), middle.end());
    if (ended) {
        lines.push_back("~ " + hhmm + ":59 " + name + " terminated call: 12 min.");
        lines.push_back(": " + hhmm + ":59 Exiting with errorlevel 0");
    }
    return lines;
}

// A log built line by line; it remembers where each line starts.
struct LogText {
    std::string bytes;
    std::vector<std::int64_t> starts;

    std::int64_t size() const { return static_cast<std::int64_t>(bytes.size()); }
    std::int64_t Add(std::string_view line, std::string_view end = "\r\n") {
        starts.push_back(size());
        bytes += line;
        bytes += end;
        return starts.back();
    }
    // Adds the lines; gives the offset of the first.
    std::int64_t AddAll(const std::vector<std::string>& lines) {
        const std::int64_t first = size();
        for (const std::string& l : lines) Add(l);
        return first;
    }
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

bool AppendFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

// A call as one readable line: what the list shows of it and where it is.
std::string Describe(const CallRecord& c) {
    return std::string(c.StartTime.view()) + "|" + std::string(c.Minutes.view()) + "|" +
           std::string(c.UserName.view()) + "|" + std::string(c.Speed.view()) + "|" + std::to_string(c.FilesSent) +
           "," + std::to_string(c.FilesReceived) + "," + std::to_string(c.MessagesPosted) + "," +
           std::to_string(c.PasswordErrors) + "|" + std::to_string(c.StartOffset);
}

std::vector<std::string> Table() {
    std::vector<std::string> out;
    for (std::int64_t i = 1; i <= CallCount; ++i) out.push_back(Describe(Calls[i]));
    return out;
}

// ------------------------------------------------------------ the screen

std::string RowOf(const ConsoleState& c, int y, int x1 = 1, int x2 = kScreenColumns) {
    std::string out;
    for (int x = x1; x <= x2; ++x) out.push_back(static_cast<char>(c.cells[(y - 1) * kScreenColumns + (x - 1)].ch));
    return out;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The view's text rows 3..23, columns 2..79.
std::vector<std::string> TextRows(const ConsoleState& c) {
    std::vector<std::string> rows;
    for (int y = 3; y <= 23; ++y) rows.push_back(RowOf(c, y, 2, 79));
    return rows;
}

// A log line as a row shows it: from character shift + 1, at most 77, blank
// to column 79.
std::string ShownRow(std::string_view line, int shift = 0) {
    std::string_view text = line.substr(std::min(line.size(), static_cast<std::size_t>(shift)));
    text = text.substr(0, 77);
    return std::string(text) + std::string(kRowWidth - text.size(), ' ');
}

// The page of `lines` (the call's indexed lines) from line `top` (1-based).
std::vector<std::string> Page(const std::vector<std::string>& lines, std::int64_t top, int shift = 0) {
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < kTextRows; ++r) {
        const auto k = static_cast<std::size_t>(top) + r;
        rows.push_back(k <= lines.size() ? ShownRow(lines[k - 1], shift) : std::string(kRowWidth, ' '));
    }
    return rows;
}

bool SameScreen(const ConsoleState& a, const ConsoleState& b, std::string* where = nullptr) {
    for (int i = 0; i < kScreenCells; ++i) {
        if (!(a.cells[i] == b.cells[i])) {
            if (where != nullptr) *where = "column " + std::to_string(i % 80 + 1) + " row " + std::to_string(i / 80 + 1);
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ driving it

struct Key {
    bool extended;
    std::uint8_t code;
};
Key Ext(std::uint8_t code) { return {true, code}; }
Key Plain(std::uint8_t code) { return {false, code}; }

// What a key wait found.
struct Wait {
    ConsoleState screen;
    bool inView = false;
    std::int64_t lineCount = 0, topLine = 0, reads = 0, bytesRead = 0;
    std::int64_t firstLine = -1;  // where the view's line 1 starts
};

// Scans the log for the test date and runs the call list with `keys`.  At
// every key wait the state is kept, then `between(n)` runs (n counts the
// waits from 0).  Keys that run out are Esc, so the run always ends.
std::vector<Wait> Browse(const std::vector<Key>& keys, const std::function<void(std::size_t)>& between = {}) {
    for (const Key& k : keys) {
        if (k.extended) headless::PushExtended(k.code);
        else headless::PushKey(k.code);
    }
    std::vector<Wait> waits;
    headless::OnKeysExhausted = [] { headless::PushKey(keys::kEsc); };
    headless::OnWait = [&] {
        Wait w;
        w.screen = Console;
        w.inView = LogView.fd >= 0;
        w.lineCount = LogView.LineCount;
        w.topLine = LogView.TopLine;
        w.reads = LogView.reads;
        w.bytesRead = LogView.bytesRead;
        if (!LogView.LineMarks.empty()) w.firstLine = LogView.LineMarks.front().offset;
        waits.push_back(w);
        if (between) between(waits.size() - 1);
    };
    AnalysisDate = {7, 8, 2001};  // kDate
    ScanAnalysisDate();
    if (CallCount > 0) ShowCallList();
    headless::OnWait = nullptr;
    headless::OnKeysExhausted = nullptr;
    return waits;
}

// A scenario in a child that must end within `seconds`; a hang shows as a
// crash.
IsolatedResult RunGuarded(const std::function<void()>& scenario, unsigned seconds = 20) {
    return RunIsolated([&] {
        ::alarm(seconds);
        scenario();
    });
}

void StartScreen() {
    headless::Install();
    CurrentAttr = attr::kMainBackground;
    ClearScreen();
}

std::string ErrorReport(int code, const std::string& path) {
    return "vellogv: run-time error " + std::to_string(code) + ": " + std::strerror(code) + " (" + path + ")";
}

// Root reads every file whatever its permissions; to see a permission
// fault the child gives its privileges up for good.
bool ActAsNobody() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
           ::setresuid(65534, 65534, 65534) == 0;
}

class FileFaultsTest : public ::testing::Test {
protected:
    void SetUp() override { StartScreen(); }
    void TearDown() override {
        headless::OnWait = nullptr;
        headless::OnKeysExhausted = nullptr;
        CloseCallLogFile();
        Calls.records.clear();
        CallCount = 0;
        std::error_code ignored;
        for (const std::string& d : dirs_) std::filesystem::remove_all(d, ignored);
    }
    // A fresh scratch directory, searchable by everyone.
    std::string NewDir() {
        char name[] = "/tmp/vellogv-faults-XXXXXX";
        if (::mkdtemp(name) == nullptr) return "/nonexistent";
        ::chmod(name, 0755);
        dirs_.emplace_back(name);
        return dirs_.back();
    }

private:
    std::vector<std::string> dirs_;
};

// ------------------------------------------------------------ the tests

TEST_F(FileFaultsTest, LogGoneOrUnreadableWhenACallIsOpened) {
    struct Case {
        const char* what;
        int code;
        std::function<bool(const std::string& dir, const std::string& log)> fault;
    };
    const std::vector<Case> cases = {
        {"removed", ENOENT, [](const std::string&, const std::string& log) { return ::unlink(log.c_str()) == 0; }},
        {"replaced by a directory", EISDIR,
         [](const std::string&, const std::string& log) {
             return ::unlink(log.c_str()) == 0 && ::mkdir(log.c_str(), 0755) == 0;
         }},
        {"replaced by a link to itself", ELOOP,
         [](const std::string&, const std::string& log) {
             return ::unlink(log.c_str()) == 0 && ::symlink("VELKORA.LOG", log.c_str()) == 0;
         }},
        {"its directory replaced by a file", ENOTDIR,
         [](const std::string& dir, const std::string&) {
             return ::rename((dir + "/logs").c_str(), (dir + "/logs.old").c_str()) == 0 &&
                    WriteFile(dir + "/logs", "x");
         }},
        {"its read permission taken away", EACCES,
         [](const std::string&, const std::string& log) { return ::chmod(log.c_str(), 0) == 0 && ActAsNobody(); }},
    };
    LogText log;
    log.AddAll(CallLines("09:00", "First Caller"));
    log.AddAll(CallLines("10:00", "Second Caller"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = NewDir();
        ASSERT_EQ(::mkdir((dir + "/logs").c_str(), 0755), 0);
        LogPath = dir + "/logs/VELKORA.LOG";
        ASSERT_TRUE(WriteFile(LogPath, log.bytes));

        // The list as Enter finds it, from a run without the fault.
        StartScreen();
        const std::vector<Wait> clean = Browse({Plain(keys::kEsc)});
        ASSERT_EQ(clean.size(), 1u);
        const ConsoleState& list = clean[0].screen;
        ASSERT_NE(RowOf(list, 5).find("First Caller"), std::string::npos) << RowOf(list, 5);

        StartScreen();
        const IsolatedResult r = RunGuarded([&] {
            bool done = false;
            Browse({Plain(keys::kEnter)}, [&](std::size_t) {
                if (done) return;
                done = true;
                if (!c.fault(dir, LogPath)) headless::OnFatal(-1, std::string("no fault made: ") + std::strerror(errno));
            });
        });
        ASSERT_EQ(r.end, IsolatedResult::End::Fatal) << "ended " << static_cast<int>(r.end) << ": " << r.message;
        EXPECT_EQ(r.code, c.code) << r.message;
        EXPECT_EQ(r.message, ErrorReport(c.code, LogPath));
        // Nothing of the view was drawn: the list as it was.
        std::string where;
        EXPECT_TRUE(SameScreen(r.console, list, &where)) << "the screen changed at " << where;
    }
}

TEST_F(FileFaultsTest, LogCutBetweenTheScanAndTheView) {
    LogText log;
    log.AddAll(CallLines("09:00", "First Caller"));
    const std::vector<std::string> b = CallLines("10:00", "Second Caller", {"= B one", "= B two", "= B three"});
    const std::size_t bFirst = log.starts.size();
    log.AddAll(b);
    log.Add("= after the call");
    auto startOf = [&](std::size_t k) { return log.starts[bFirst + k]; };  // the call's line k, from 0
    const std::vector<std::string> four(b.begin(), b.begin() + 4);
    auto with = [](std::vector<std::string> v, const std::string& s) {
        v.push_back(s);
        return v;
    };
    struct Case {
        const char* what;
        std::int64_t cut;
        std::vector<std::string> shown;  // the lines the view indexes
    };
    const std::vector<Case> cases = {
        {"in the middle of a line", startOf(4) + 4, with(four, b[4].substr(0, 4))},
        {"after a line's CR LF", startOf(4), with(four, "")},
        {"between a CR and its LF", startOf(4) - 1, four},
        {"before the call's separator", startOf(0) - 10, {""}},
        {"to nothing", 0, {""}},
    };
    // Down and Enter open the second call; then every key of the view; Esc
    // twice.
    const std::vector<Key> keys = {Ext(keys::kDown), Plain(keys::kEnter), Ext(keys::kRight), Ext(keys::kDown),
                                   Ext(keys::kEnd),  Ext(keys::kPgDn),    Ext(keys::kPgUp),  Ext(keys::kHome),
                                   Ext(keys::kLeft), Plain('x'),          Plain(keys::kEsc), Plain(keys::kEsc)};
    const std::vector<int> shifts = {0, 1, 1, 1, 1, 1, 1, 0, 0};  // at waits 2..10, in the view
    const std::string dir = NewDir();
    LogPath = dir + "/VELKORA.LOG";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(LogPath, log.bytes));
        StartScreen();
        const std::vector<Wait> waits = Browse(keys, [&](std::size_t n) {
            if (n == 1) {
                ASSERT_EQ(::truncate(LogPath.c_str(), c.cut), 0);
            }
        });
        ASSERT_EQ(waits.size(), 12u);
        ASSERT_EQ(CallCount, 2);
        for (std::size_t i = 2; i <= 10; ++i) {
            SCOPED_TRACE("wait " + std::to_string(i));
            ASSERT_TRUE(waits[i].inView);
            EXPECT_EQ(waits[i].lineCount, static_cast<std::int64_t>(c.shown.size()));
            EXPECT_EQ(waits[i].topLine, 1);
            EXPECT_EQ(TextRows(waits[i].screen), Page(c.shown, 1, shifts[i - 2]));
            EXPECT_EQ(RowOf(waits[i].screen, 24, 4, 9), "[100%]");
        }
        // Esc gives the list back as it was.
        EXPECT_FALSE(waits[11].inView);
        std::string where;
        EXPECT_TRUE(SameScreen(waits[11].screen, waits[1].screen, &where)) << where;
    }
}

TEST_F(FileFaultsTest, LogGrowingWhileACallIsViewed) {
    LogText log;
    log.AddAll(CallLines("09:00", "First Caller"));
    std::vector<std::string> filler;
    for (int k = 1; k <= 25; ++k) filler.push_back("= B line " + std::string(k < 10 ? "0" : "") + std::to_string(k));
    const std::vector<std::string> b = CallLines("10:00", "Grower", filler, /*ended=*/false);
    const std::int64_t bStart = log.AddAll(b);
    const std::string dir = NewDir();
    LogPath = dir + "/VELKORA.LOG";
    ASSERT_TRUE(WriteFile(LogPath, log.bytes));

    // What the BBS goes on writing, cut anywhere, one piece after each key.
    const std::vector<std::string> pieces = {
        "= B line 26\r\n= B li",
        "ne 27\r\n~ 10:30:00 Grower terminated call: 30 min.\r\n: 10:30:01 Exiting with errorlevel 0\r\n",
        Sep() + "\r\n~ 11:00:05 Baud: 9600...\r\n~ 11:00:10 Tormen",
        "ted on-line\r\n= C line\r\n",
    };
    const std::int64_t cStart = log.size() + static_cast<std::int64_t>(pieces[0].size() + pieces[1].size());

    // A fresh scan of the file as it is, into a table of its own; the
    // view's table and screen are left as they were.
    std::vector<std::string> scans;
    auto scanNow = [&] {
        const ConsoleState screen = Console;
        const std::uint8_t attr = CurrentAttr;
        const CallTable calls = Calls;
        const std::int64_t count = CallCount;
        const int fd = ::open(LogPath.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ScanLogFile(fd, kDate), 0);
        ::close(fd);
        std::string names;
        for (std::int64_t i = 1; i <= CallCount; ++i)
            names += std::string(Calls[i].UserName.view()) + "@" + std::to_string(Calls[i].StartOffset) + " ";
        scans.push_back(names);
        Console = screen;
        CurrentAttr = attr;
        Calls = calls;
        CallCount = count;
    };

    const std::vector<Key> keys = {Ext(keys::kDown), Plain(keys::kEnter), Ext(keys::kEnd),  Ext(keys::kPgUp),
                                   Ext(keys::kDown), Ext(keys::kHome),    Plain(keys::kEsc), Plain(keys::kEnter),
                                   Ext(keys::kEnd),  Plain(keys::kEsc),   Plain(keys::kEsc)};
    const std::vector<Wait> waits = Browse(keys, [&](std::size_t n) {
        if (n >= 2 && n <= 5) {
            ASSERT_TRUE(AppendFile(LogPath, pieces[n - 2]));
            scanNow();
        }
    });
    ASSERT_EQ(waits.size(), 11u);

    // The first opening works on what it indexed: the call up to the end
    // of the file as it was, an empty line last.
    std::vector<std::string> indexed = b;
    indexed.push_back("");
    const std::vector<std::int64_t> tops = {1, 8, 1, 2, 1};
    for (std::size_t i = 2; i <= 6; ++i) {
        SCOPED_TRACE("wait " + std::to_string(i));
        ASSERT_TRUE(waits[i].inView);
        EXPECT_EQ(waits[i].lineCount, 29);
        EXPECT_EQ(waits[i].topLine, tops[i - 2]);
        EXPECT_EQ(TextRows(waits[i].screen), Page(indexed, tops[i - 2]));
    }
    std::string where;
    EXPECT_TRUE(SameScreen(waits[7].screen, waits[1].screen, &where)) << where;

    // Opened again it sees the call as it is now: up to the line after
    // "Exiting", the next call's separator.
    std::vector<std::string> now = b;
    for (const char* l : {"= B line 26", "= B line 27", "~ 10:30:00 Grower terminated call: 30 min.",
                          ": 10:30:01 Exiting with errorlevel 0"})
        now.emplace_back(l);
    now.push_back(Sep());
    ASSERT_TRUE(waits[8].inView);
    EXPECT_EQ(waits[8].lineCount, 33);
    EXPECT_EQ(waits[8].firstLine, bStart);
    EXPECT_EQ(TextRows(waits[8].screen), Page(now, 1));
    EXPECT_EQ(waits[9].topLine, 12);
    EXPECT_EQ(TextRows(waits[9].screen), Page(now, 12));

    // Each scan saw the calls whose user line it read whole, and no more:
    // the caller whose line was still being written is not in the table.
    const std::string two = "First Caller@0 Grower@" + std::to_string(bStart) + " ";
    EXPECT_EQ(scans, (std::vector<std::string>{two, two, two, two + "Tormented@" + std::to_string(cStart) + " "}));
}

TEST_F(FileFaultsTest, AScanThatMeetsTheEndMidWriteKeepsOnlyWholeCalls) {
    // The log as a scan may find it while the BBS writes: cut at every
    // byte of its last two calls.
    LogText log;
    log.AddAll(CallLines("09:00", "First Caller", {"* 09:01:00 ZS: File A"}));
    const std::int64_t from = log.size();
    log.AddAll(CallLines("10:00", "Second Caller",
                         {"* 10:01:00 ZS: File B", "* 10:02:00 ZR: File C", "+ 10:03:00 Posting message"}));
    log.AddAll(CallLines("11:00", "Third Caller", {"! 11:01:00 Password error", "* 11:02:00 ZS: File D"}));
    ScanLogBytes(log.bytes, kDate);
    ASSERT_EQ(CallCount, 3);
    const std::vector<std::string> whole = Table();
    const std::vector<CallRecord> wholeRecords = {Calls[1], Calls[2], Calls[3]};
    // A call is in the table once its user line is there up to "on-line".
    std::vector<std::int64_t> named;
    for (const char* name : {"Second Caller on-line", "Third Caller on-line"})
        named.push_back(static_cast<std::int64_t>(log.bytes.find(name) + std::strlen(name)));

    for (std::size_t bufferSize : {kScanBlockSize, std::size_t{7}}) {
        for (std::int64_t cut = from; cut <= log.size(); ++cut) {
            ScanLogBytes(std::string_view(log.bytes).substr(0, static_cast<std::size_t>(cut)), kDate, bufferSize);
            const std::int64_t expected = 1 + (cut >= named[0]) + (cut >= named[1]);
            ASSERT_EQ(CallCount, expected) << "cut at " << cut << ", blocks of " << bufferSize;
            // The calls before the last are whole; the last has its start,
            // name and speed whole, and counts no more than there are.
            for (std::int64_t i = 1; i < CallCount; ++i) ASSERT_EQ(Describe(Calls[i]), whole[i - 1]) << cut;
            const CallRecord& last = Calls[CallCount];
            const CallRecord& full = wholeRecords[static_cast<std::size_t>(CallCount - 1)];
            ASSERT_EQ(last.StartOffset, full.StartOffset) << cut;
            ASSERT_EQ(last.StartTime.view(), full.StartTime.view()) << cut;
            ASSERT_EQ(last.UserName.view(), full.UserName.view()) << cut;
            ASSERT_EQ(last.Speed.view(), full.Speed.view()) << cut;
            ASSERT_LE(last.FilesSent, full.FilesSent) << cut;
            ASSERT_LE(last.FilesReceived, full.FilesReceived) << cut;
            ASSERT_LE(last.MessagesPosted, full.MessagesPosted) << cut;
            ASSERT_LE(last.PasswordErrors, full.PasswordErrors) << cut;
        }
    }
}

// How each special file is made at a path.
struct SpecialFile {
    const char* what;
    std::function<bool(const std::string& path)> make;
    const char* device;  // its own name, for a device
};

const std::vector<SpecialFile>& SpecialFiles() {
    static const std::vector<SpecialFile> files = {
        {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, nullptr},
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, nullptr},
        {"a link to a FIFO",
         [](const std::string& p) {
             return ::mkfifo((p + ".fifo").c_str(), 0644) == 0 && ::symlink((p + ".fifo").c_str(), p.c_str()) == 0;
         },
         nullptr},
        {"/dev/null", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; }, "/dev/null"},
        {"/dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, "/dev/zero"},
    };
    return files;
}

TEST_F(FileFaultsTest, DirectoryFifoOrDeviceNamedAsTheLogIsRefusedAtStartUp) {
    LogText good;
    good.AddAll(CallLines("09:00", "First Caller"));
    for (const SpecialFile& s : SpecialFiles()) {
        SCOPED_TRACE(s.what);
        // Named as the argument, with VELKORA.LOG at hand: passed over.
        const std::string dir = NewDir();
        ASSERT_TRUE(WriteFile(dir + "/VELKORA.LOG", good.bytes));
        ASSERT_TRUE(s.make(dir + "/special"));
        const std::string argument = s.device != nullptr ? s.device : "special";
        StartScreen();
        IsolatedResult r = RunGuarded([&] {
            if (::chdir(dir.c_str()) != 0) headless::OnFatal(-1, "chdir");
            std::string answer = FileExists(argument) ? "used" : "refused";
            const char* argv[] = {"vellogv", argument.c_str()};
            answer += "|" + ChooseLogPath(2, argv);
            headless::OnFatal(0, answer);
        });
        ASSERT_EQ(r.end, IsolatedResult::End::Fatal) << "hung or crashed";
        EXPECT_EQ(r.message, "refused|VELKORA.LOG");

        // The only one there, as the argument and as VELKORA.LOG: the error
        // screen and exit code 1, at once.
        const std::string alone = NewDir();
        ASSERT_TRUE(s.make(alone + "/VELKORA.LOG"));
        StartScreen();
        r = RunGuarded([&] {
            if (::chdir(alone.c_str()) != 0) headless::OnFatal(-1, "chdir");
            const char* argv[] = {"vellogv", "VELKORA.LOG"};
            RunProgram(2, argv);
        });
        ASSERT_EQ(r.end, IsolatedResult::End::Exited) << "hung or crashed";
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(Trimmed(RowOf(r.console, 1)), std::string("▌!▐ Ошибка: Не найден файл лога велкора"_cp));
    }
}

TEST_F(FileFaultsTest, LogSwappedForAFifoOrDeviceAfterStartUpIsReadAsEmpty) {
    LogText log;
    log.AddAll(CallLines("09:00", "First Caller"));
    log.AddAll(CallLines("10:00", "Second Caller"));
    for (const SpecialFile& s : SpecialFiles()) {
        if (std::string_view(s.what) == "a directory") continue;  // a read error, tested above
        SCOPED_TRACE(s.what);
        const std::string dir = NewDir();
        LogPath = dir + "/VELKORA.LOG";

        // In place of the log when a call is opened: the view opens on
        // nothing, one empty line, and Esc gives the list back.
        ASSERT_TRUE(WriteFile(LogPath, log.bytes));
        StartScreen();
        IsolatedResult r = RunGuarded([&] {
            const std::vector<Wait> waits = Browse({Plain(keys::kEnter), Ext(keys::kPgDn), Plain(keys::kEsc)},
                                                   [&](std::size_t n) {
                                                       if (n == 0 && (::unlink(LogPath.c_str()) != 0 || !s.make(LogPath)))
                                                           headless::OnFatal(-1, "no swap made");
                                                   });
            std::string seen = std::to_string(waits.size()) + " waits";
            for (std::size_t i = 1; i < 3 && i < waits.size(); ++i) {
                const bool blank = TextRows(waits[i].screen) == Page({}, 1);
                seen += "|" + std::string(waits[i].inView ? "view " : "list ") + std::to_string(waits[i].lineCount) +
                        (blank ? " blank" : " text");
            }
            if (waits.size() == 4) seen += SameScreen(waits[3].screen, waits[0].screen) ? "|list back" : "|list changed";
            headless::OnFatal(0, seen);
        });
        ASSERT_EQ(r.end, IsolatedResult::End::Fatal) << "hung or crashed";
        EXPECT_EQ(r.message, "4 waits|view 1 blank|view 1 blank|list back");

        // In place of the log when the date is entered: the scan finds no
        // call and the dialog stays.
        ASSERT_EQ(::unlink(LogPath.c_str()), 0);
        std::filesystem::remove(LogPath + ".fifo");
        ASSERT_TRUE(s.make(LogPath));
        StartScreen();
        r = RunGuarded([&] {
            ScanLog(kDate);
            headless::OnFatal(0, std::to_string(CallCount) + " calls");
        }, 5);
        ASSERT_EQ(r.end, IsolatedResult::End::Fatal) << "the scan hung or crashed";
        EXPECT_EQ(r.message, "0 calls");
    }
}

TEST_F(FileFaultsTest, ScanOfALogSwappedForDevZero) {
    // /dev/zero never ends: read to its end, the scan would never return.
    LogPath = NewDir() + "/VELKORA.LOG";
    ASSERT_EQ(::symlink("/dev/zero", LogPath.c_str()), 0);
    StartScreen();
    const IsolatedResult r = RunGuarded([] {
        ScanLog(kDate);
        headless::OnFatal(0, std::to_string(CallCount) + " calls");
    }, 5);
    ASSERT_EQ(r.end, IsolatedResult::End::Fatal) << "the scan hung or crashed";
    EXPECT_EQ(r.message, "0 calls");
}

TEST_F(FileFaultsTest, SparseLogPastFourGigabytes) {
    // Calls past 2 GB (no longer a signed 32-bit offset) and past 4 GB (no
    // longer an unsigned one), the rest holes of zero bytes: each hole is
    // one long line of no kind.  The scan reads all 4 GB of it.
    const std::int64_t past2 = (std::int64_t{1} << 31) + 100;
    const std::int64_t past4 = (std::int64_t{1} << 32) + 100;
    const std::vector<std::string> x = CallLines("10:00", "Past Two", {"* 10:01:00 ZS: File X"});
    const std::vector<std::string> y = CallLines("11:00", "Past Four", {"* 11:01:00 ZR: File Y"});
    const std::string dir = NewDir();
    LogPath = dir + "/VELKORA.LOG";
    ASSERT_TRUE(WriteFile(LogPath, Joined(CallLines("09:00", "First Caller"))));
    const int fd = ::open(LogPath.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string xBytes = "\r\n" + Joined(x) + "= after two\r\n";
    const std::string yBytes = "\r\n" + Joined(y) + "= after four\r\n";
    ASSERT_EQ(::ftruncate(fd, past4 + 4096), 0);
    ASSERT_EQ(::pwrite(fd, xBytes.data(), xBytes.size(), past2 - 2), static_cast<ssize_t>(xBytes.size()));
    ASSERT_EQ(::pwrite(fd, yBytes.data(), yBytes.size(), past4 - 2), static_cast<ssize_t>(yBytes.size()));
    ::close(fd);

    const std::vector<Key> keys = {Ext(keys::kDown), Plain(keys::kEnter), Ext(keys::kRight), Plain(keys::kEsc),
                                   Ext(keys::kDown), Plain(keys::kEnter), Plain(keys::kEsc), Plain(keys::kEsc)};
    const std::vector<Wait> waits = Browse(keys);
    ASSERT_EQ(CallCount, 3);
    EXPECT_EQ(Calls[2].StartOffset, past2);
    EXPECT_EQ(Calls[3].StartOffset, past4);
    EXPECT_EQ(std::string(Calls[2].UserName.view()), "Past Two");
    EXPECT_EQ(Calls[2].FilesSent, 1);
    EXPECT_EQ(std::string(Calls[3].UserName.view()), "Past Four");
    EXPECT_EQ(Calls[3].FilesReceived, 1);

    ASSERT_EQ(waits.size(), 8u);
    std::vector<std::string> xShown = x, yShown = y;
    xShown.emplace_back("= after two");
    yShown.emplace_back("= after four");
    ASSERT_TRUE(waits[2].inView);
    EXPECT_EQ(waits[2].firstLine, past2);
    EXPECT_EQ(waits[2].lineCount, static_cast<std::int64_t>(xShown.size()));
    EXPECT_EQ(TextRows(waits[2].screen), Page(xShown, 1));
    EXPECT_EQ(TextRows(waits[3].screen), Page(xShown, 1, 1));
    ASSERT_TRUE(waits[6].inView);
    EXPECT_EQ(waits[6].firstLine, past4);
    EXPECT_EQ(waits[6].lineCount, static_cast<std::int64_t>(yShown.size()));
    EXPECT_EQ(TextRows(waits[6].screen), Page(yShown, 1));
}

TEST_F(FileFaultsTest, OddBytesThroughTheScanAndTheView) {
    struct Case {
        const char* what;
        std::string log;
        std::vector<std::string> table;  // Describe of each call
        std::vector<std::string> shown;  // the second call's indexed lines
    };
    std::vector<Case> cases;
    const std::vector<std::string> a = CallLines("09:00", "Alpha");
    auto row = [](const std::string& hhmm, const std::string& minutes, const std::string& name,
                  const std::string& counts, std::int64_t offset) {
        return hhmm + "|" + minutes + "|" + name + "|33600|" + counts + "|" + std::to_string(offset);
    };
    auto withLine = [](std::vector<std::string> v, const std::string& s) {
        v.push_back(s);
        return v;
    };
    {
        // One line of 100 MB inside the call; the line after it is still
        // read and counted.
        const std::string big = "= " + std::string(100u << 20, 'x');
        const std::vector<std::string> b = CallLines("10:00", "Bravo", {big, "* 10:01:00 ZS: File A"});
        LogText t;
        t.AddAll(a);
        const std::int64_t bAt = t.AddAll(b);
        const std::int64_t cAt = t.AddAll(CallLines("11:00", "Charlie"));
        std::vector<std::string> shown = b;
        shown[3] = "= " + std::string(300, 'x');  // shows the same
        cases.push_back({"a line of 100 MB", std::move(t.bytes),
                         {row("09:00", "12", "Alpha", "0,0,0,0", 0), row("10:00", "12", "Bravo", "1,0,0,0", bAt),
                          row("11:00", "12", "Charlie", "0,0,0,0", cAt)},
                         withLine(shown, Sep())});
    }
    {
        // The log's last line has no CR LF; it still counts, and the view
        // ends with it.
        const std::vector<std::string> b = {Sep(), "~ 10:00:05 Baud: 33600...", "~ 10:00:10 Bravo on-line",
                                            "= B line", "~ 10:00:59 Bravo terminated call: 7 min."};
        LogText t;
        t.AddAll(a);
        const std::int64_t bAt = t.AddAll({b.begin(), b.end() - 1});
        t.Add(b.back(), "");
        cases.push_back({"no CR LF at the end", std::move(t.bytes),
                         {row("09:00", "12", "Alpha", "0,0,0,0", 0), row("10:00", "7", "Bravo", "0,0,0,0", bAt)},
                         b});
    }
    {
        // NUL bytes in a name, in a line, and a run of them between calls.
        const std::string name("Nul\0Name", 8);
        const std::vector<std::string> b = CallLines("10:00", name, {std::string("= a\0b\0\0c", 8), "* 10:01:00 ZS: File A"});
        const std::string nuls(1000, '\0');
        LogText t;
        t.AddAll(a);
        const std::int64_t bAt = t.AddAll(b);
        t.Add(nuls);
        const std::int64_t cAt = t.AddAll(CallLines("11:00", "Charlie"));
        cases.push_back({"NUL bytes", std::move(t.bytes),
                         {row("09:00", "12", "Alpha", "0,0,0,0", 0), row("10:00", "12", name, "1,0,0,0", bAt),
                          row("11:00", "12", "Charlie", "0,0,0,0", cAt)},
                         withLine(b, nuls)});
    }
    {
        // A CR without its LF: the scan takes what follows as the next
        // line; the view skips the one byte after every CR.
        const std::vector<std::string> b =
            CallLines("10:00", "Bravo", {"* 10:01:00 ZS: File A\r* 10:02:00 ZS: File B", "= next"});
        LogText t;
        t.AddAll(a);
        const std::int64_t bAt = t.AddAll(b);
        const std::int64_t cAt = t.AddAll(CallLines("11:00", "Charlie"));
        std::vector<std::string> shown = {b[0], b[1], b[2], "* 10:01:00 ZS: File A", " 10:02:00 ZS: File B"};
        shown.insert(shown.end(), b.begin() + 4, b.end());
        cases.push_back({"a lone CR", std::move(t.bytes),
                         {row("09:00", "12", "Alpha", "0,0,0,0", 0), row("10:00", "12", "Bravo", "2,0,0,0", bAt),
                          row("11:00", "12", "Charlie", "0,0,0,0", cAt)},
                         withLine(shown, Sep())});
    }
    {
        // Ctrl-Z ends the log for the scan; the view shows the bytes as
        // they are, past it too.
        const std::vector<std::string> b =
            CallLines("10:00", "Bravo", {"* 10:01:00 ZS: File A", "= before\x1A" "after", "* 10:02:00 ZS: File B"});
        LogText t;
        t.AddAll(a);
        const std::int64_t bAt = t.AddAll(b);
        t.AddAll(CallLines("11:00", "Charlie"));
        cases.push_back({"Ctrl-Z in the middle", std::move(t.bytes),
                         {row("09:00", "12", "Alpha", "0,0,0,0", 0), row("10:00", "", "Bravo", "1,0,0,0", bAt)},
                         withLine(b, Sep())});
    }

    const std::string dir = NewDir();
    LogPath = dir + "/VELKORA.LOG";
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(LogPath, c.log));
        c.log = std::string();
        StartScreen();
        const std::vector<Wait> waits =
            Browse({Ext(keys::kDown), Plain(keys::kEnter), Plain(keys::kEsc), Plain(keys::kEsc)});
        EXPECT_EQ(Table(), c.table);
        ASSERT_EQ(waits.size(), 4u);
        ASSERT_TRUE(waits[2].inView);
        EXPECT_EQ(waits[2].lineCount, static_cast<std::int64_t>(c.shown.size()));
        EXPECT_EQ(TextRows(waits[2].screen), Page(c.shown, 1));
        std::string where;
        EXPECT_TRUE(SameScreen(waits[3].screen, waits[1].screen, &where)) << where;
    }
}

TEST_F(FileFaultsTest, ACallOf100000LinesPagesAtTheCostOfAShortOne) {
    // Lines of one length; a short call, the long one, and a call after
    // them whose separator ends the long one.
    auto filler = [](int k) {
        std::string s = "= " + std::to_string(1000000 + k).substr(1) + " ";
        return s + std::string(62 - s.size(), static_cast<char>('a' + k % 26));
    };
    // The lines of a call that the view indexes: `count` in all.
    auto callOf = [&](const std::string& hhmm, const std::string& name, int count) {
        std::vector<std::string> middle;
        for (int k = 4; k <= count - 2; ++k) middle.push_back(filler(k));
        return CallLines(hhmm, name, middle);
    };
    constexpr int kShort = 100;
    constexpr int kLong = 100000;
    const std::vector<std::string> s = callOf("09:00", "Short Caller", kShort - 1);
    const std::vector<std::string> l = callOf("10:00", "Long Caller", kLong - 1);
    LogText log;
    const std::size_t sFirst = log.starts.size();
    log.AddAll(s);
    const std::size_t lFirst = log.starts.size();
    log.AddAll(l);
    log.AddAll(CallLines("11:00", "Last Caller"));
    const std::string dir = NewDir();
    LogPath = dir + "/VELKORA.LOG";
    ASSERT_TRUE(WriteFile(LogPath, log.bytes));
    std::vector<std::string> sShown = s, lShown = l;
    sShown.push_back(Sep());
    lShown.push_back(Sep());
    ASSERT_EQ(sShown.size(), std::size_t{kShort});
    ASSERT_EQ(lShown.size(), std::size_t{kLong});

    const std::vector<Key> view = {Ext(keys::kEnd),  Ext(keys::kPgUp), Ext(keys::kUp),    Ext(keys::kHome),
                                   Ext(keys::kPgDn), Ext(keys::kDown), Ext(keys::kRight), Ext(keys::kEnd)};
    std::vector<Key> keys = {Plain(keys::kEnter)};
    keys.insert(keys.end(), view.begin(), view.end());
    keys.insert(keys.end(), {Plain(keys::kEsc), Ext(keys::kDown), Plain(keys::kEnter)});
    keys.insert(keys.end(), view.begin(), view.end());
    keys.insert(keys.end(), {Plain(keys::kEsc), Plain(keys::kEsc)});
    const std::vector<Wait> waits = Browse(keys);
    ASSERT_EQ(waits.size(), 22u);

    struct Run {
        const char* what;
        std::size_t opened;  // the wait at which the view first shows
        const std::vector<std::string>& shown;
        std::size_t firstLine;  // in log.starts
        std::vector<std::int64_t> tops;
    };
    const Run runs[] = {
        {"short", 1, sShown, sFirst, {1, 79, 59, 58, 1, 21, 22, 22, 79}},
        {"long", 12, lShown, lFirst, {1, 99979, 99959, 99958, 1, 21, 22, 22, 99979}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const auto lineCount = static_cast<std::int64_t>(run.shown.size());
        // Where line k of the call starts (1-based), and the line after
        // its last.
        auto start = [&](std::int64_t k) { return log.starts[run.firstLine + static_cast<std::size_t>(k - 1)]; };
        const std::int64_t callBytes = start(lineCount) + static_cast<std::int64_t>(Sep().size()) + 2 - start(1);
        // The bytes of the page from `top`: its 21 lines with their line ends.
        auto pageBytes = [&](std::int64_t top) { return start(std::min(top + 21, lineCount)) - start(top); };

        const Wait& open = waits[run.opened];
        ASSERT_TRUE(open.inView);
        EXPECT_EQ(open.lineCount, lineCount);
        EXPECT_EQ(TextRows(open.screen), Page(run.shown, 1));
        // Opening reads the call once, through the buffer, and the first page.
        constexpr std::int64_t kBuffer = 64 * 1024;
        EXPECT_LE(open.bytesRead, callBytes + kBuffer + pageBytes(1));
        EXPECT_LE(open.reads, callBytes / kBuffer + 3);

        for (std::size_t i = 1; i < run.tops.size(); ++i) {
            SCOPED_TRACE("key " + std::to_string(i));
            const Wait& before = waits[run.opened + i - 1];
            const Wait& after = waits[run.opened + i];
            const int shift = i >= 7 ? 1 : 0;
            EXPECT_EQ(after.topLine, run.tops[i]);
            EXPECT_EQ(TextRows(after.screen), Page(run.shown, run.tops[i], shift));
            // A page costs its own lines, the lines from the index's mark
            // before it, and at most one read's worth more; the same in
            // both calls, however long.
            const std::int64_t bound = pageBytes(run.tops[i]) + kBytesPerMark + std::int64_t{kPageReadBytes};
            EXPECT_LE(after.reads - before.reads, bound / std::int64_t{kPageReadBytes} + 1);
            EXPECT_LE(after.bytesRead - before.bytesRead, bound);
        }
    }
    // Home after the far end of the long call reads its page, all of it,
    // in one read.
    const std::int64_t firstPage = log.starts[lFirst + 21] - log.starts[lFirst];
    EXPECT_EQ(waits[16].reads - waits[15].reads, 1);
    EXPECT_GE(waits[16].bytesRead - waits[15].bytesRead, firstPage);
    EXPECT_LE(waits[16].bytesRead - waits[15].bytesRead, std::int64_t{kPageReadBytes});
}

}  // namespace
}  // namespace vellogv
