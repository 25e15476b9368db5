// Key storms: 100 000 seeded random keys and key sequences into each screen,
// headless, with the screens' invariants checked before every key is read:
//
// - the call list's selection within its bounds, and the bar drawn where
//   the selection says;
// - the call log view's TopLine and ShiftColumns within theirs;
// - the cursor shown only while the date dialog takes digits, and the
//   dialog's field holding a day of 00..31 and a month of 01..12;
// - at most one information window at a time;
// - every screen, when a screen opened over it has closed, exactly as it
//   was before (cell for cell; the dialog's also as at its first wait,
//   apart from its digits and the scan's status area);
// - no window closed twice (CloseWindow is watched through a link wrapper);
// - the program ending only through Alt+X, with code 0 and its windows
//   closed.
//
// The same seed gives the same keys on every machine (a SplitMix64 of our
// own; the standard distributions are not the same everywhere).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "analysis/log_dates.h"
#include "analysis/log_scanner.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "screens/call_list.h"
#include "screens/call_log_view.h"
#include "screens/date_dialog.h"
#include "shell/program.h"
#include "support/close_order.h"
#include "support/isolated_run.h"

namespace vellogv {
namespace {

constexpr long kStormKeys = 100000;
constexpr std::uint16_t kDay = 10, kMonth = 11, kYear = 2001;  // the log's busy day

// ---------------------------------------------------------------------------
// The log: days with 3, 45 (more than two pages of the list), 2, 19 (one
// page exactly) and 1 call; calls of a few lines up to one of 600 (more than a page of the
// view, and more than 500), lines longer than the screen, errors for the
// statistics, and a call past midnight ("ПЛН").

std::string BuildLog() {
    const std::string sep(20, static_cast<char>(0xC4));
    std::vector<std::string> lines = {"# 01-Nov-01 log created"};
    auto call = [&](const char* date, int n, int extra, bool pastMidnight) {
        char t[64];
        lines.push_back(sep + " " + date + ", Saturday");
        std::snprintf(t, sizeof t, "~ %02d:%02d:00 Connect Baud: %d... ARQ", n % 24, n % 60, 2400 * (n % 14 + 1));
        lines.push_back(t);
        std::snprintf(t, sizeof t, "~ %02d:%02d:10 Caller %d on-line", n % 24, n % 60, n);
        lines.push_back(t);
        for (int k = 0; k < extra; ++k) {
            switch (k % 6) {
                case 0: lines.push_back("! 12:00:00 Script error in menu " + std::to_string(k)); break;
                case 1: lines.push_back("* 12:00:01 ZS: File part" + std::to_string(k) + ".zip"); break;
                case 2: lines.push_back("+ 12:00:02 Posting message " + std::to_string(k)); break;
                case 3: lines.push_back("& 12:00:03 Page_SysOp"); break;
                case 4: lines.push_back("+ 12:00:04 Paging SysOp"); break;
                default: lines.push_back("  " + std::string(static_cast<std::size_t>(40 + (k * 37) % 300),
                                                               static_cast<char>('a' + k % 26)));
            }
        }
        if (pastMidnight) {
            lines.push_back(sep + " 11-Nov-01, Sunday");
            lines.push_back("~ 00:10:00 Caller terminated call: -5 min.");
        } else {
            lines.push_back("~ 12:30:00 Caller terminated call: " + std::to_string(n % 90) + " min.");
        }
        lines.push_back(": 12:30:01 Exiting");
    };
    for (int n = 1; n <= 3; ++n) call("09-Nov-01", n, n * 3, false);
    for (int n = 1; n <= 45; ++n) call("10-Nov-01", 100 + n, n == 7 ? 600 : (n * 37) % 90, n == 45);
    for (int n = 1; n <= 2; ++n) call("11-Nov-01", 200 + n, 5, false);
    for (int n = 1; n <= 19; ++n) call("12-Nov-01", 300 + n, n % 4, false);
    call("13-Nov-01", 400, 30, false);
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

class TempLog {
public:
    TempLog() {
        char pattern[] = "/tmp/key_storm_XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        dir_ = pattern;
        path_ = dir_ + "/VELKORA.LOG";
        const std::string bytes = BuildLog();
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
        std::fclose(f);
    }
    ~TempLog() {
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
};

// ---------------------------------------------------------------------------
// Keys.

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

struct Key {
    bool extended;
    std::uint8_t code;
};

void Push(Key k) {
    if (k.extended) headless::PushExtended(k.code);
    else headless::PushKey(k.code);
}

// Where the program is waiting, judged from what is open.
enum Level { kNone = 0, kDialog = 1, kList = 2, kLogView = 3 };

Cell CellAt(const ConsoleState& c, int x, int y) { return c.cells[(y - 1) * kScreenColumns + (x - 1)]; }

bool TitleAt(int x, int y, std::string_view title, std::uint8_t attr) {
    for (std::size_t k = 0; k < title.size(); ++k) {
        const Cell c = CellAt(Console, x + static_cast<int>(k), y);
        if (c.ch != static_cast<std::uint8_t>(title[k]) || c.attr != attr) return false;
    }
    return true;
}

int InformationWindowsOpen() {
    return (TitleAt(37, 7, " Помощь "_cp, attr::kHelpWindow) ? 1 : 0) +
           (TitleAt(35, 7, " О программе "_cp, attr::kDialogWindow) ? 1 : 0) +
           (TitleAt(49, 3, " Статистика ошибок "_cp, attr::kDialogWindow) ? 1 : 0);
}

Level BaseLevel() {
    if (LogView.fd >= 0) return kLogView;
    if (CallListWindow.isOpen()) return kList;
    if (DateDialogWindow.isOpen()) return kDialog;
    return kNone;
}

// The date the log has calls on, typed whatever the field holds: each
// digit goes where the digit rules accept it (the month's units before its
// tens), ending at the year's units.
std::vector<Key> TypeBusyDate() {
    std::vector<Key> k;
    for (int i = 0; i < 8; ++i) k.push_back({true, keys::kLeft});
    for (char c : std::string("10")) k.push_back({false, static_cast<std::uint8_t>(c)});  // day 10
    k.push_back({true, keys::kRight});                                                     // month units
    k.push_back({false, '1'});
    k.push_back({true, keys::kLeft});
    k.push_back({true, keys::kLeft});
    k.push_back({false, '1'});
    k.push_back({false, '1'});                                                             // month 11
    for (char c : std::string("2001")) k.push_back({false, static_cast<std::uint8_t>(c)});
    return k;
}

Key AnyExtendedButAltX(Random& r) {
    for (;;) {
        const auto code = static_cast<std::uint8_t>(1 + r.below(255));
        if (code != keys::kAltX) return {true, code};
    }
}

// One key, or a short sequence, for the screen that waits.
std::vector<Key> NextKeys(Random& r, Level level, bool infoOpen) {
    if (infoOpen) {
        // Any whole key closes an information window; Alt+X too, which
        // must close only the window.
        const int p = r.below(10);
        if (p == 0) return {{true, keys::kAltX}};
        if (p < 5) return {AnyExtendedButAltX(r)};
        return {{false, static_cast<std::uint8_t>(r.below(256))}};
    }
    const int p = r.below(100);
    switch (level) {
        case kDialog:
            if (p < 25) return {{false, static_cast<std::uint8_t>('0' + r.below(10))}};
            if (p < 45) return {{true, r.below(2) ? keys::kLeft : keys::kRight}};
            if (p < 55) return {{false, keys::kEnter}};
            if (p < 60) return TypeBusyDate();
            if (p < 63) return {{true, keys::kF1}};
            if (p < 66) return {{true, keys::kAltF1}};
            if (p < 69) return {{false, keys::kEsc}};
            if (p < 85) return {{false, static_cast<std::uint8_t>(r.below(256))}};
            return {AnyExtendedButAltX(r)};
        case kList: {
            static constexpr std::uint8_t kMoves[] = {keys::kUp, keys::kDown, keys::kHome, keys::kEnd,
                                                      keys::kPgUp, keys::kPgDn, keys::kLeft, keys::kRight};
            if (p < 30) return {{true, r.below(2) ? keys::kUp : keys::kDown}};
            if (p < 50) return {{true, kMoves[r.below(8)]}};
            if (p < 54) {
                std::vector<Key> run(static_cast<std::size_t>(5 + r.below(40)), Key{true, keys::kDown});
                return run;
            }
            if (p < 60) return {{false, keys::kEnter}};
            if (p < 66) {
                static constexpr std::uint8_t kInfo[] = {keys::kF1, keys::kF2, keys::kAltF1};
                return {{true, kInfo[r.below(3)]}};
            }
            if (p < 69) return {{false, keys::kEsc}};
            if (p < 85) return {{false, static_cast<std::uint8_t>(r.below(256))}};
            return {AnyExtendedButAltX(r)};
        }
        case kLogView: {
            static constexpr std::uint8_t kScrolls[] = {keys::kUp,   keys::kDown, keys::kLeft, keys::kRight,
                                                        keys::kHome, keys::kEnd,  keys::kPgUp, keys::kPgDn};
            if (p < 60) return {{true, kScrolls[r.below(8)]}};
            if (p < 64) {
                std::vector<Key> run(static_cast<std::size_t>(10 + r.below(250)), Key{true, keys::kRight});
                return run;
            }
            if (p < 70) {
                static constexpr std::uint8_t kInfo[] = {keys::kF1, keys::kF2, keys::kAltF1};
                return {{true, kInfo[r.below(3)]}};
            }
            if (p < 73) return {{false, keys::kEsc}};
            if (p < 88) return {{false, static_cast<std::uint8_t>(r.below(256))}};
            return {AnyExtendedButAltX(r)};
        }
        case kNone: break;
    }
    return {{false, keys::kEsc}};
}

// ---------------------------------------------------------------------------
// The checks made at every wait.

class Storm {
public:
    explicit Storm(std::uint64_t seed) : random_(seed) {}

    // Installs the hooks.  `endKeys` gives the keys that wind the storm up
    // once it has run its course (or found a fault).
    void Install(std::function<Key(Level, bool)> endKeys) {
        endKeys_ = std::move(endKeys);
        headless::OnWait = [this] { Check(); };
        headless::OnKeysExhausted = [this] { Feed(); };
    }

    bool Winding() const { return winding_; }
    const std::string& Failure() const { return failure_; }
    long Waits() const { return waits_; }
    long Scans() const { return scans_; }
    int MaxLevel() const { return maxLevel_; }

    void Fail(const std::string& what) {
        if (failure_.empty())
            failure_ = what + " (after " + std::to_string(headless::Stats().keysRead) + " keys)\n" +
                       headless::DumpText();
        winding_ = true;
    }

private:
    void Check() {
        ++waits_;
        const Level level = BaseLevel();
        const int info = InformationWindowsOpen();
        if (level > maxLevel_) maxLevel_ = level;
        if (info > 1) Fail("two information windows open at once");

        // The selection and the view's position.
        if (CallListWindow.isOpen()) {
            const std::int64_t n = CallCount;
            const std::int64_t rows = n < 19 ? n : 19;
            if (SelectionRow < 1 || SelectionRow > rows || SelectedCall < SelectionRow || SelectedCall > n)
                Fail("selection row " + std::to_string(SelectionRow) + ", call " + std::to_string(SelectedCall) +
                     " of " + std::to_string(n));
            if (level == kList && info == 0) {
                for (std::int64_t row = 1; row <= rows; ++row) {
                    const bool selected = row == SelectionRow;
                    const std::uint8_t a = CellAt(Console, 3, static_cast<int>(4 + row)).attr;
                    if (a != (selected ? attr::kSelectedRow : attr::kMainBackground))
                        Fail("the bar is not on list row " + std::to_string(SelectionRow));
                }
            }
        }
        if (LogView.fd >= 0) {
            const std::int64_t maxTop = LogView.LineCount - 21 > 1 ? LogView.LineCount - 21 : 1;
            if (LogView.LineCount < 1 || LogView.TopLine < 1 || LogView.TopLine > maxTop)
                Fail("TopLine " + std::to_string(LogView.TopLine) + " of " + std::to_string(LogView.LineCount) +
                     " lines");
            if (LogView.ShiftColumns < 0 || LogView.ShiftColumns > 255)
                Fail("ShiftColumns " + std::to_string(LogView.ShiftColumns));
        }

        // The cursor and the dialog's field.
        const bool takingDigits = level == kDialog && info == 0;
        if (Console.cursorVisible != takingDigits)
            Fail(takingDigits ? "the cursor is hidden in the dialog" : "the cursor shows outside the dialog");
        if (takingDigits) CheckDialog();

        // Windows closed twice.
        for (; closesSeen_ < testing::ClosedWindows().size(); ++closesSeen_)
            if (testing::ClosedWindows()[closesSeen_].block == nullptr) Fail("a window was closed twice");

        // A screen that comes back after a screen over it has closed.
        const int here = level * 2 + (info ? 1 : 0);
        if (here < previous_ && previous_ >= 0) {
            if (!SameCells(Console, snapshots_[here], here == kDialog * 2))
                Fail("screen " + std::to_string(here) + " not given back after screen " + std::to_string(previous_) +
                     " closed");
        }
        if (!LogUpdatedDate.empty()) {  // a scan ran since the last wait
            ++scans_;
            LogUpdatedDate.clear();
        }
        snapshots_[here] = Console;
        previous_ = here;
        infoOpen_ = info != 0;
        level_ = level;
    }

    void CheckDialog() {
        const std::string field = headless::RowText(12, 36, 45);
        for (int k : {0, 1, 3, 4, 6, 7, 8, 9})
            if (field[static_cast<std::size_t>(k)] < '0' || field[static_cast<std::size_t>(k)] > '9')
                Fail("the field holds " + field);
        const int day = (field[0] - '0') * 10 + (field[1] - '0');
        const int month = (field[3] - '0') * 10 + (field[4] - '0');
        if (day > 31 || month < 1 || month > 12) Fail("the field holds " + field);
        if (!haveFirstDialog_) {
            firstDialog_ = Console;
            haveFirstDialog_ = true;
            return;
        }
        for (int y = 1; y <= kScreenRows; ++y)
            for (int x = 1; x <= kScreenColumns; ++x) {
                if (y == 12 && x >= 36 && x <= 45 && x != 38 && x != 41) continue;  // the digits
                if (y == 25 && x >= 66 && x <= 78) continue;                        // the scan's status area
                if (!(CellAt(Console, x, y) == CellAt(firstDialog_, x, y)))
                    Fail("the dialog's cell (" + std::to_string(x) + "," + std::to_string(y) + ") changed");
            }
        for (int x = 66; x <= 78; ++x) {
            const Cell c = CellAt(Console, x, 25);
            if (!(c == CellAt(firstDialog_, x, 25)) && !(c == Cell{' ', attr::kBarStatus}))
                Fail("the scan left its status area dirty");
        }
    }

    // Cells equal; for the dialog the scan's status area may have been
    // blanked by a scan in between.
    static bool SameCells(const ConsoleState& a, const ConsoleState& b, bool dialog) {
        for (int y = 1; y <= kScreenRows; ++y)
            for (int x = 1; x <= kScreenColumns; ++x) {
                if (dialog && y == 25 && x >= 66 && x <= 78) continue;
                if (!(CellAt(a, x, y) == CellAt(b, x, y))) return false;
            }
        return true;
    }

    void Feed() {
        if (headless::Stats().keysRead >= kStormKeys) winding_ = true;
        if (winding_) {
            Push(endKeys_(level_, infoOpen_));
            return;
        }
        for (const Key& k : NextKeys(random_, level_, infoOpen_)) Push(k);
    }

    Random random_;
    std::function<Key(Level, bool)> endKeys_;
    bool winding_ = false;
    std::string failure_;
    long waits_ = 0;
    long scans_ = 0;
    int maxLevel_ = 0;
    Level level_ = kNone;
    bool infoOpen_ = false;
    int previous_ = -1;
    ConsoleState snapshots_[8]{};
    ConsoleState firstDialog_{};
    bool haveFirstDialog_ = false;
    std::size_t closesSeen_ = 0;
};

// A main screen to work over: a pattern that no window draws, so a cell
// given back wrongly shows.
void PaintBackground() {
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x)
            WriteCell(x, y, static_cast<std::uint8_t>('a' + (x * 7 + y) % 26),
                      static_cast<std::uint8_t>(0x80 | ((x + y) % 8) << 4 | (x % 16)));
    // The bottom bar's status area as the shell leaves it.
    for (int x = 66; x <= 78; ++x) WriteCell(x, 25, ' ', attr::kBarStatus);
}

class KeyStormTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Install();
        // No screen may end the process in these storms: Alt+X only ever
        // reaches an information window.
        headless::OnExit = [](int code) {
            std::fprintf(stderr, "key storm: the program ended with code %d\n", code);
            std::abort();
        };
        LogPath = log.path();
        AnalysisDate = {kDay, kMonth, kYear};
        CallCount = 0;
        LogCreatedDate.clear();
        LogUpdatedDate.clear();
        testing::ClosedWindows().clear();
        PaintBackground();
        // The list and the view run with the cursor hidden; the dialog
        // test shows it, as the shell leaves it.
        CursorOff();
    }
    void TearDown() override { headless::Install(); }

    // Scans the busy day as the dialog would.
    void ScanBusyDay() {
        ScanLog(FormatDate(kDay, kMonth, kYear, 5));
        ASSERT_EQ(CallCount, 45);
        LogUpdatedDate.clear();
    }

    TempLog log;
};

// Esc out of everything; the storm's own loop opens the screen again.
Key EscapeKey(Level, bool) { return {false, keys::kEsc}; }

TEST_F(KeyStormTest, CallLogView) {
    ScanBusyDay();
    Storm storm(0x10C);
    storm.Install(EscapeKey);
    Random pick(7);
    long views = 0;
    while (headless::Stats().keysRead < kStormKeys && storm.Failure().empty()) {
        // The long call (7) and the one past midnight (45) come up often.
        const int p = pick.below(4);
        SelectedCall = p == 0 ? 7 : p == 1 ? 45 : 1 + pick.below(45);
        SelectionRow = 1;
        const ConsoleState before = Console;
        ShowCallLog();
        ++views;
        if (LogView.fd >= 0) storm.Fail("the log is still open after the view closed");
        for (int i = 0; i < kScreenCells; ++i)
            if (!(Console.cells[i] == before.cells[i])) {
                storm.Fail("the view did not give back cell " + std::to_string(i));
                break;
            }
    }
    EXPECT_TRUE(storm.Failure().empty()) << storm.Failure();
    EXPECT_GE(headless::Stats().keysRead, kStormKeys);
    EXPECT_GT(views, 100);
}

TEST_F(KeyStormTest, CallList) {
    Storm storm(0x11);
    storm.Install(EscapeKey);
    long lists = 0;
    // Lists shorter than a page, of one page exactly and of more.
    constexpr struct {
        std::uint16_t day;
        std::int64_t calls;
    } kDays[] = {{10, 45}, {9, 3}, {11, 2}, {12, 19}, {13, 1}, {10, 45}};
    while (headless::Stats().keysRead < kStormKeys && storm.Failure().empty()) {
        const auto& day = kDays[lists % 6];
        AnalysisDate = {day.day, kMonth, kYear};
        ScanLog(FormatDate(day.day, kMonth, kYear, 5));
        ASSERT_EQ(CallCount, day.calls);
        LogUpdatedDate.clear();
        const ConsoleState before = Console;
        ShowCallList();
        ++lists;
        if (CallListWindow.isOpen()) storm.Fail("the list's window is still open after Esc");
        for (int i = 0; i < kScreenCells; ++i)
            if (!(Console.cells[i] == before.cells[i])) {
                storm.Fail("the list did not give back cell " + std::to_string(i));
                break;
            }
    }
    EXPECT_TRUE(storm.Failure().empty()) << storm.Failure();
    EXPECT_GE(headless::Stats().keysRead, kStormKeys);
    EXPECT_EQ(storm.MaxLevel(), kLogView);
    EXPECT_GT(lists, 100);
}

TEST_F(KeyStormTest, DateDialog) {
    Storm storm(0xDA7E);
    // Esc up to the dialog, then Alt+X there.
    storm.Install([](Level level, bool info) {
        if (level == kDialog && !info) return Key{true, keys::kAltX};
        return info ? Key{false, 'x'} : Key{false, keys::kEsc};
    });
    CursorOn();
    const ConsoleState before = Console;
    RunDateDialog();
    EXPECT_TRUE(storm.Failure().empty()) << storm.Failure();
    EXPECT_TRUE(storm.Winding()) << "the dialog ended before the storm was over";
    EXPECT_GE(headless::Stats().keysRead, kStormKeys);
    EXPECT_FALSE(DateDialogWindow.isOpen());
    EXPECT_FALSE(CallListWindow.isOpen());
    EXPECT_EQ(CurrentAttr, attr::kDateDigits);
    // The dialog reached the list and the view, and scanned many times.
    EXPECT_EQ(storm.MaxLevel(), kLogView);
    EXPECT_GT(storm.Scans(), 100);
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) {
            if (y == 25 && x >= 66 && x <= 78) continue;  // the scan's status area
            ASSERT_EQ(CellAt(Console, x, y), CellAt(before, x, y)) << "cell (" << x << "," << y << ")";
        }
}

// The whole program, from start-up, in a child process: it may end only
// through the final Alt+X, with code 0, its windows closed, on the exit
// screen.
TEST_F(KeyStormTest, WholeProgramEndsOnlyThroughAltX) {
    const std::string path = log.path();
    testing::IsolatedResult r = testing::RunIsolated([&] {
        ReadSystemDate = [] { return SystemDate{kYear, kMonth, kDay, 6}; };
        CursorOn();  // as a terminal has it when the program starts
        testing::ClosedWindows().clear();
        Storm storm(0xA17);
        storm.Install([](Level, bool) { return Key{true, keys::kAltX}; });
        // The exit is acceptable only once the storm is winding up, and
        // only with every window closed; otherwise the code says what went
        // wrong.
        const auto reportExit = headless::OnExit;
        headless::OnExit = [&storm, reportExit](int code) {
            if (!storm.Failure().empty()) {
                std::fprintf(stderr, "%s\n", storm.Failure().c_str());
                code = 90;
            } else if (!storm.Winding()) {
                code = 91;
            } else if (TopBarWindow.isOpen() || BottomBarWindow.isOpen() || DateDialogWindow.isOpen() ||
                       CallListWindow.isOpen() || LogView.fd >= 0) {
                code = 92;
            } else if (headless::Stats().keysRead < kStormKeys) {
                code = 93;
            } else if (storm.MaxLevel() != kLogView) {
                code = 94;
            }
            reportExit(code);
        };
        const char* argv[] = {"vellogv", path.c_str(), nullptr};
        RunProgram(2, argv);
    });
    ASSERT_EQ(r.end, testing::IsolatedResult::End::Exited) << r.message;
    // 90: a check failed (printed above); 91: an exit before the storm was
    // over; 92: a window or the log left open; 93: too few keys; 94: the
    // view never reached.
    EXPECT_EQ(r.code, 0);
    // The exit screen of a normal end.
    std::string banner;
    for (int x = 1; x <= 25; ++x) banner.push_back(static_cast<char>(CellAt(r.console, x, 3).ch));
    EXPECT_EQ(banner, " Velkora Log Viewer v0.1b");
    EXPECT_TRUE(r.console.cursorVisible);
    EXPECT_TRUE(r.console.blinkEnabled);
}

}  // namespace
}  // namespace vellogv
