// Start-up, the main screen and the exit screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/call_table.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "shell/program.h"
#include "support/isolated_run.h"

namespace vellogv {
namespace {

using testing::IsolatedResult;
using testing::RunIsolated;

// Coordinates are 1-based with both ends included, and cells are stored row by row, 80 to a row,
// so row 25 starts at index 1920. The result holds raw cell bytes, one per column, which is why
// Cyrillic expectations go through _cp before comparing.
std::string RowOf(const ConsoleState& c, int y, int x1 = 1, int x2 = 80) {
    std::string out;
    for (int x = x1; x <= x2; ++x) out.push_back(static_cast<char>(c.cells[(y - 1) * 80 + (x - 1)].ch));
    return out;
}
// Takes x before y, the reverse of RowOf: column 3 of row 1 is index 2.
std::uint8_t AttrOf(const ConsoleState& c, int x, int y) { return c.cells[(y - 1) * 80 + (x - 1)].attr; }

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A scratch directory that is the current directory while a child runs.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the generated name over the X characters, so the template must be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/vellogv-shell-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name, const std::string& bytes = "") const {
        std::string p = path_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned. Binary mode keeps "\r\n" as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::string path_;
};

// Year, month and day come first, as the "5/3/2001" expected from the main screen test shows.
constexpr SystemDate kFixedToday{2001, 3, 5, 1};

// Everything specific to the run happens inside the isolated callback: directory, date, then
// queued keys, and the program last, so keys are already waiting when it starts.
IsolatedResult RunProgramIn(const std::string& dir, std::vector<std::string> args,
                            const std::function<void()>& keys = {}) {
    headless::Install();
    return RunIsolated([&] {
        if (::chdir(dir.c_str()) != 0) std::abort();
        ReadSystemDate = [] { return kFixedToday; };
        if (keys) keys();
        // Slot 0 is the program name. The other pointers refer to strings owned by args, which
        // outlives the run.
        std::vector<const char*> argv{"vellogv"};
        for (const auto& a : args) argv.push_back(a.c_str());
        RunProgram(static_cast<int>(argv.size()), argv.data());
    });
}

TEST(ShellTest, NoUsableLogShowsTheErrorScreenAndExitsWith1) {
    TempDir dir;
    IsolatedResult r = RunProgramIn(dir.path(), {"missing.log"});
    ASSERT_EQ(r.end, IsolatedResult::End::Exited);
    EXPECT_EQ(r.code, 1);
    const ConsoleState& c = r.console;
    EXPECT_EQ(Trim(RowOf(c, 1)), std::string("▌!▐ Ошибка: Не найден файл лога велкора"_cp));
    // Attributes are probed on both sides of each colour change: columns 1-3 hold the "▌!▐" badge
    // in 0x40, 4-12 hold "Ошибка:" with its surrounding spaces in 0x0C, and the message starts at
    // 13 in 0x07.
    EXPECT_EQ(AttrOf(c, 1, 1), 0x40);
    EXPECT_EQ(AttrOf(c, 3, 1), 0x40);
    EXPECT_EQ(AttrOf(c, 4, 1), 0x0C);
    EXPECT_EQ(AttrOf(c, 12, 1), 0x0C);
    EXPECT_EQ(AttrOf(c, 13, 1), 0x07);
    EXPECT_EQ(Trim(RowOf(c, 2)), "");
    EXPECT_EQ(Trim(RowOf(c, 3)), " vellogv.exe <velkora.log>");
    EXPECT_EQ(Trim(RowOf(c, 4)), "");
    EXPECT_EQ(Trim(RowOf(c, 5)), "");
    EXPECT_EQ(Trim(RowOf(c, 6)), " Velkora Log Viewer v0.1b");
    EXPECT_FALSE(Trim(RowOf(c, 7)).empty());
    EXPECT_EQ(Trim(RowOf(c, 8)), "");
    EXPECT_EQ(c.cursorX, 1);
    EXPECT_EQ(c.cursorY, 8);
    EXPECT_TRUE(c.cursorVisible);
    EXPECT_TRUE(c.blinkEnabled);
    // ASSERT stops at the first wrong cell; EXPECT could report up to 1920 of them.
    for (int y = 2; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(AttrOf(c, x, y), 0x07) << x << "," << y;
}

struct LogChoiceCase {
    const char* name;
    std::vector<std::string> filesInDir;  // created in the current directory
    std::vector<std::string> args;
    std::string expected;  // LogPath, or "" for the exit with code 1
};

TEST(ShellTest, ChoiceOfTheLogFile) {
    // The row with both "Velkora.Log" and "VELKORA.LOG" needs a case-sensitive file system, since
    // otherwise the two names would be one file.
    const LogChoiceCase cases[] = {
        {"argument", {"day.log", "VELKORA.LOG"}, {"day.log"}, "day.log"},
        {"no argument: default", {"VELKORA.LOG"}, {}, "VELKORA.LOG"},
        {"missing argument falls back", {"VELKORA.LOG"}, {"nothere.log"}, "VELKORA.LOG"},
        {"empty argument falls back", {"VELKORA.LOG"}, {""}, "VELKORA.LOG"},
        {"directory argument falls back", {"VELKORA.LOG"}, {"."}, "VELKORA.LOG"},
        {"default name ignores case", {"velkora.log"}, {}, "velkora.log"},
        {"exact name wins over other spellings", {"Velkora.Log", "VELKORA.LOG"}, {}, "VELKORA.LOG"},
        {"further arguments are ignored", {"a.log", "b.log"}, {"a.log", "b.log"}, "a.log"},
        {"nothing usable", {"other.log"}, {"missing"}, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& f : c.filesInDir) dir.file(f, "# 01-Jan-01 created\r\n");
        std::vector<const char*> argv{"vellogv"};
        for (const auto& a : c.args) argv.push_back(a.c_str());
        // ChooseLogPath runs in the test process itself, so the working directory must be saved
        // and put back before dir is destroyed and the next case starts.
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        std::string chosen = ChooseLogPath(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(::chdir(here), 0);
        EXPECT_EQ(chosen, c.expected) << c.name;
    }
}

TEST(ShellTest, UnreadableLogIsPassedOverAndKeepsItsPermissions) {
    TempDir dir;
    std::string locked = dir.file("locked.log", "x\r\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // mkdtemp creates the directory with mode 0700. Without search permission for others, the
    // unprivileged child would be refused by the directory and the file's own mode would go
    // untested.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root reads every file, so the check runs as nobody in a child.
    headless::Install();
    IsolatedResult r = RunIsolated([&] {
        // The group must change first, because a process that has given up root can no longer
        // change its group. A run that is not root skips both calls.
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            headless::OnFatal(1, "could not drop privileges");
        // OnFatal serves as the return channel: both outcomes end as Fatal, and only the message
        // tells them apart.
        headless::OnFatal(0, FileExists(locked) ? "usable" : "refused");
    });
    ASSERT_EQ(r.end, IsolatedResult::End::Fatal);
    EXPECT_EQ(r.message, "refused");
    struct stat st{};
    ::stat(locked.c_str(), &st);
    // The mask drops the file type bits. A mode still at 0 shows that the check did not open up
    // the file to read it.
    EXPECT_EQ(st.st_mode & 0777, 0u);
}

TEST(ShellTest, ReadOnlyLogIsUsedAndStaysReadOnly) {
    TempDir dir;
    std::string log = dir.file("ro.log", "x\r\n");
    ::chmod(log.c_str(), 0444);
    // Mode 0444 has no write bit, so being usable must not depend on write access.
    EXPECT_TRUE(FileExists(log));
    struct stat st{};
    ::stat(log.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(ShellTest, AltXInTheDialogShowsTheExitScreenAndEndsWithCode0) {
    TempDir dir;
    dir.file("VELKORA.LOG", "# 01-Jan-01 created\r\n");
    // The key is queued before the program starts, so the dialog finds it without waiting.
    IsolatedResult r = RunProgramIn(dir.path(), {}, [] { headless::PushExtended(keys::kAltX); });
    ASSERT_EQ(r.end, IsolatedResult::End::Exited);
    EXPECT_EQ(r.code, 0);
    const ConsoleState& c = r.console;
    EXPECT_EQ(Trim(RowOf(c, 1)), "");
    EXPECT_EQ(Trim(RowOf(c, 2)), "");
    EXPECT_EQ(Trim(RowOf(c, 3)), " Velkora Log Viewer v0.1b");
    EXPECT_FALSE(Trim(RowOf(c, 4)).empty());
    EXPECT_EQ(c.cursorY, 5);
    EXPECT_EQ(c.cursorX, 1);
    EXPECT_TRUE(c.cursorVisible);
    // The main screen runs with blinking off, as the next test checks, so this shows that leaving
    // turns it back on.
    EXPECT_TRUE(c.blinkEnabled);
}

TEST(ShellTest, MainScreenAsTheDialogFirstWaits) {
    TempDir dir;
    dir.file("VELKORA.LOG", "# 01-Jan-01 created\r\n");
    headless::Install();
    IsolatedResult r = RunIsolated([&] {
        if (::chdir(dir.path().c_str()) != 0) std::abort();
        ReadSystemDate = [] { return kFixedToday; };
        // Stop the run at the first key wait and report the screen there.
        headless::OnWait = [] {
            char date[32];
            // The date is formatted inside the run and travels back as the fatal message, which
            // lets the parent check that the analysis date starts as the system date.
            std::snprintf(date, sizeof date, "%u/%u/%u", AnalysisDate.day, AnalysisDate.month, AnalysisDate.year);
            headless::OnFatal(0, date);
        };
        const char* argv[] = {"vellogv"};
        RunProgram(1, argv);
    });
    ASSERT_EQ(r.end, IsolatedResult::End::Fatal);
    EXPECT_EQ(r.message, "5/3/2001");
    const ConsoleState& c = r.console;
    // Title bar: row 1 in 0x70 with the name centred in it.
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(AttrOf(c, x, 1), 0x70) << x;
    EXPECT_NE(RowOf(c, 1).find("Log Viewer for Velkora"), std::string::npos);
    // Key-hint bar.
    const std::string row25 = RowOf(c, 25);
    // substr offsets are 0-based, so offset 1 is column 2. "Alt+X" at offset 12 therefore fills
    // columns 13-17, matching the 0x74 span below.
    EXPECT_EQ(row25.substr(1, 2), "F1");
    EXPECT_EQ(row25.substr(4, 6), std::string("Помощь"_cp));
    EXPECT_EQ(row25.substr(12, 5), "Alt+X");
    EXPECT_EQ(row25.substr(18, 17), std::string("Немедленный выход"_cp));
    // The spans cover columns 1 to 80 without a gap, so every cell of the bar is checked.
    const struct { int x1, x2; std::uint8_t attr; } spans[] = {
        {1, 1, 0x70}, {2, 3, 0x74}, {4, 12, 0x70}, {13, 17, 0x74}, {18, 80, 0x70},
    };
    for (const auto& s : spans)
        for (int x = s.x1; x <= s.x2; ++x) EXPECT_EQ(AttrOf(c, x, 25), s.attr) << x;
    // The background elsewhere, away from the dialog.
    for (int y = 2; y <= 24; ++y) {
        EXPECT_EQ(AttrOf(c, 1, y), 0x87) << y;
        EXPECT_EQ(AttrOf(c, 80, y), 0x87) << y;
    }
    // With blinking off, the high bit of 0x87 selects a bright background; with it on, the
    // backdrop would blink.
    EXPECT_FALSE(c.blinkEnabled);
}

}  // namespace
}  // namespace vellogv
