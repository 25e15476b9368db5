// The date entry dialog, run headless with scripted keys: the strip and its
// window, the cursor per edit position, the digit rules, the keys it
// ignores, and Enter with the real scan and call list over a tiny log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "support/forbid_process_end.h"
#include "analysis/call_table.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "screens/call_list.h"
#include "screens/date_dialog.h"

namespace vellogv {
namespace {

using headless::PushExtended;
using headless::PushKey;
using headless::PushText;

// What the dialog showed each time it (or a screen it opened) waited.
struct Wait {
    ConsoleState console;
    std::uint8_t attr;
    bool listOpen;
    bool scanned;  // a scan set the update date since the previous wait
};

Cell CellOf(const ConsoleState& c, int x, int y) { return c.cells[(y - 1) * kScreenColumns + (x - 1)]; }

std::string Text(const ConsoleState& c, int y, int x1, int x2) {
    std::string out;
    for (int x = x1; x <= x2; ++x) out.push_back(static_cast<char>(CellOf(c, x, y).ch));
    return out;
}

// The edit field as DD/MM/YYYY (columns 36..45 of row 12).
std::string Field(const ConsoleState& c) { return Text(c, 12, 36, 45); }

int ColumnOf(int position) { return position <= 2 ? position + 35 : position <= 4 ? position + 36 : position + 37; }

// The cells a screen may show except the scan's status area on row 25,
// whose look after a scan belongs to the scan.
bool SameOutsideStatus(const ConsoleState& a, const ConsoleState& b) {
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) {
            if (y == 25 && x >= 66 && x <= 78) continue;
            if (!(CellOf(a, x, y) == CellOf(b, x, y))) return false;
        }
    return true;
}

bool SameCells(const ConsoleState& a, const ConsoleState& b) {
    for (int i = 0; i < kScreenCells; ++i)
        if (!(a.cells[i] == b.cells[i])) return false;
    return true;
}

class DateDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Start(5, 3, 2001); }

    // A fresh console with a patterned main screen, so that a cell given
    // back by a window is told apart from a cleared one.
    void Start(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
        headless::Install();
        for (int y = 1; y <= kScreenRows; ++y)
            for (int x = 1; x <= kScreenColumns; ++x)
                WriteCell(x, y, static_cast<std::uint8_t>('a' + (x * 7 + y) % 26),
                          static_cast<std::uint8_t>(0x80 | ((x + y) % 8) << 4 | (x % 16)));
        CurrentAttr = attr::kMainBackground;
        AnalysisDate = {day, month, year};
        CallCount = 0;
        LogUpdatedDate.clear();
        background = Console;
        waits.clear();
        testing::ForbidProcessEnd();
        headless::OnWait = [this] {
            waits.push_back({Console, CurrentAttr, CallListWindow.isOpen(), !LogUpdatedDate.empty()});
            LogUpdatedDate.clear();
        };
    }

    void Run() {
        PushExtended(keys::kAltX);
        RunDateDialog();
    }

    ConsoleState background{};
    std::vector<Wait> waits;
};

TEST_F(DateDialogTest, OpensWithTheStripInItsFramedWindow) {
    Run();
    ASSERT_EQ(waits.size(), 1u);
    const ConsoleState& s = waits[0].console;

    // The strip: one blank, DD/MM/YYYY, one blank, light grey on black.
    EXPECT_EQ(Text(s, 12, 35, 46), " 05/03/2001 ");
    for (int x = 35; x <= 46; ++x) EXPECT_EQ(CellOf(s, x, 12).attr, attr::kDateDigits) << "column " << x;
    EXPECT_EQ(CellOf(s, 34, 12), (Cell{' ', attr::kDialogWindow}));
    EXPECT_EQ(CellOf(s, 47, 12), (Cell{' ', attr::kDialogWindow}));

    // The double frame over columns 28..52, rows 10..14, and its title.
    EXPECT_EQ(CellOf(s, 28, 10), (Cell{0xC9, attr::kDialogWindow}));
    EXPECT_EQ(CellOf(s, 52, 10), (Cell{0xBB, attr::kDialogWindow}));
    EXPECT_EQ(CellOf(s, 28, 14), (Cell{0xC8, attr::kDialogWindow}));
    EXPECT_EQ(CellOf(s, 52, 14), (Cell{0xBC, attr::kDialogWindow}));
    EXPECT_EQ(CellOf(s, 33, 10), (Cell{0xCD, attr::kDialogWindow}));
    EXPECT_EQ(CellOf(s, 48, 10), (Cell{0xCD, attr::kDialogWindow}));
    EXPECT_EQ(Text(s, 10, 34, 47), std::string(" Дата анализа "_cp));
    for (int x = 34; x <= 47; ++x) EXPECT_EQ(CellOf(s, x, 10).attr, attr::kDialogWindow);

    // The shadow: column 53, rows 11..15, and row 15, columns 29..52 keep
    // their characters on black; the two corner cells keep their look.
    for (int y = 11; y <= 15; ++y) {
        Cell under = CellOf(background, 53, y);
        EXPECT_EQ(CellOf(s, 53, y), (Cell{under.ch, static_cast<std::uint8_t>(under.attr & 0x0F)})) << "row " << y;
    }
    for (int x = 29; x <= 52; ++x) {
        Cell under = CellOf(background, x, 15);
        EXPECT_EQ(CellOf(s, x, 15), (Cell{under.ch, static_cast<std::uint8_t>(under.attr & 0x0F)})) << "column " << x;
    }
    EXPECT_EQ(CellOf(s, 53, 10), CellOf(background, 53, 10));
    EXPECT_EQ(CellOf(s, 28, 15), CellOf(background, 28, 15));

    // Waiting: the cursor under the day's tens, still visible as the shell
    // left it, and the digits' colour current.
    EXPECT_EQ(s.cursorX, 36);
    EXPECT_EQ(s.cursorY, 12);
    EXPECT_TRUE(s.cursorVisible);
    EXPECT_EQ(waits[0].attr, attr::kDateDigits);
}

TEST_F(DateDialogTest, BuildsTheFieldFromTheAnalysisDate) {
    struct Case {
        std::uint16_t day, month, year;
        const char* field;
    };
    const Case cases[] = {
        {5, 3, 2001, "05/03/2001"},
        {31, 12, 1999, "31/12/1999"},
        {10, 1, 2024, "10/01/2024"},
        {0, 0, 2001, "00/00/2001"},
    };
    for (const Case& c : cases) {
        Start(c.day, c.month, c.year);
        Run();
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(Field(waits[0].console), c.field);
    }
}

TEST_F(DateDialogTest, LeftAndRightStepOverTheSeparatorsAndStopAtTheEnds) {
    for (int i = 0; i < 8; ++i) PushExtended(keys::kRight);  // the 8th is at the end
    for (int i = 0; i < 8; ++i) PushExtended(keys::kLeft);   // so is this 8th
    Run();
    const int expected[] = {36, 37, 39, 40, 42, 43, 44, 45, 45, 44, 43, 42, 40, 39, 37, 36, 36};
    ASSERT_EQ(waits.size(), std::size(expected));
    for (std::size_t i = 0; i < waits.size(); ++i) {
        EXPECT_EQ(waits[i].console.cursorX, expected[i]) << "wait " << i;
        EXPECT_EQ(waits[i].console.cursorY, 12);
        EXPECT_TRUE(waits[i].console.cursorVisible);
        EXPECT_TRUE(SameCells(waits[i].console, waits[0].console)) << "wait " << i;
    }
}

// One digit typed at one position of a given field: taken in place with the
// cursor moving on, or refused with nothing changed.
TEST_F(DateDialogTest, DigitRules) {
    struct Case {
        const char* field;  // DD/MM/YYYY before the digit
        int position;
        char digit;
        bool accepted;
    };
    const Case cases[] = {
        // day, tens: 0..2 always, 3 only over a units digit of 0 or 1
        {"05/03/2001", 1, '0', true},
        {"29/03/2001", 1, '1', true},
        {"29/03/2001", 1, '2', true},
        {"20/03/2001", 1, '3', true},
        {"11/03/2001", 1, '3', true},
        {"22/03/2001", 1, '3', false},
        {"25/03/2001", 1, '3', false},
        {"10/03/2001", 1, '4', false},
        {"10/03/2001", 1, '9', false},
        // day, units: anything under tens 0..2, only 0 or 1 under tens 3
        {"20/03/2001", 2, '9', true},
        {"10/03/2001", 2, '0', true},
        {"00/03/2001", 2, '5', true},
        {"30/03/2001", 2, '1', true},
        {"31/03/2001", 2, '0', true},
        {"30/03/2001", 2, '2', false},
        {"30/03/2001", 2, '9', false},
        // month, tens: 0 over a units digit not 0, 1 over units 0..2, never 2..9
        {"05/09/2001", 3, '0', true},
        {"05/09/2001", 3, '1', false},
        {"05/10/2001", 3, '0', false},
        {"05/00/2001", 3, '1', true},
        {"05/02/2001", 3, '1', true},
        {"05/03/2001", 3, '1', false},
        {"05/01/2001", 3, '2', false},
        {"05/01/2001", 3, '9', false},
        // month, units: 1..9 under tens 0, 0..2 under tens 1
        {"05/09/2001", 4, '0', false},
        {"05/01/2001", 4, '1', true},
        {"05/01/2001", 4, '9', true},
        {"05/12/2001", 4, '0', true},
        {"05/10/2001", 4, '2', true},
        {"05/10/2001", 4, '3', false},
        {"05/11/2001", 4, '9', false},
        // year: any digit anywhere
        {"05/03/2001", 5, '9', true},
        {"05/03/2001", 6, '0', true},
        {"05/03/2001", 7, '7', true},
        {"05/03/2001", 8, '0', true},
        {"05/03/2009", 8, '5', true},
    };
    for (const Case& c : cases) {
        const std::string field = c.field;
        Start(static_cast<std::uint16_t>(std::stoi(field.substr(0, 2))),
              static_cast<std::uint16_t>(std::stoi(field.substr(3, 2))),
              static_cast<std::uint16_t>(std::stoi(field.substr(6, 4))));
        for (int i = 1; i < c.position; ++i) PushExtended(keys::kRight);
        PushKey(static_cast<std::uint8_t>(c.digit));
        Run();
        SCOPED_TRACE(::testing::Message() << c.field << " position " << c.position << " digit " << c.digit);
        ASSERT_EQ(waits.size(), static_cast<std::size_t>(c.position + 1));
        const ConsoleState& before = waits[waits.size() - 2].console;
        const ConsoleState& after = waits.back().console;
        ASSERT_EQ(Field(before), field);
        std::string expected = field;
        const int column = ColumnOf(c.position);
        if (c.accepted) expected[static_cast<std::size_t>(column - 36)] = c.digit;
        EXPECT_EQ(Field(after), expected);
        EXPECT_EQ(CellOf(after, column, 12).attr, attr::kDateDigits);
        const int next = c.accepted && c.position < 8 ? c.position + 1 : c.position;
        EXPECT_EQ(after.cursorX, ColumnOf(next));
    }
}

// The ways round the rules: a "3" in the day's tens and month 10 are reached
// by first changing the other digit.  Each key is judged by the position it
// was typed at.
TEST_F(DateDialogTest, TypedDigitsFeedTheRulesOfLaterKeys) {
    struct Case {
        std::uint16_t day, month;
        std::vector<std::uint8_t> plan;  // digits; 'L' and 'R' for Left and Right
        const char* field;
        int column;
    };
    const Case cases[] = {
        {25, 3, {'3', 'R', '0', 'L', 'L', '3'}, "30/03/2001", 37},
        {5, 9, {'R', 'R', 'R', '0', '1', 'L', 'L', '1', '0'}, "05/10/2001", 42},
        {5, 3, {'R', 'R', 'R', 'R', 'R', 'R', 'R', '1', '2', '3'}, "05/03/2003", 45},
        {10, 3, {'0'}, "00/03/2001", 37},
    };
    for (const Case& c : cases) {
        Start(c.day, c.month, 2001);
        for (std::uint8_t k : c.plan) {
            if (k == 'L') PushExtended(keys::kLeft);
            else if (k == 'R') PushExtended(keys::kRight);
            else PushKey(k);
        }
        Run();
        EXPECT_EQ(Field(waits.back().console), c.field);
        EXPECT_EQ(waits.back().console.cursorX, c.column) << c.field;
    }
}

TEST_F(DateDialogTest, KeysWithoutMeaningChangeNothing) {
    PushKey(keys::kEsc);
    PushExtended(keys::kF2);
    PushKey(keys::kBackspace);
    PushKey(keys::kTab);
    PushKey('a');
    PushKey('/');
    // Alt+M's scan code is the byte of "2": it is not a typed digit.
    PushExtended(keys::kAltM);
    for (std::uint8_t k : {keys::kUp, keys::kDown, keys::kHome, keys::kEnd, keys::kPgUp, keys::kPgDn, keys::kDel})
        PushExtended(k);
    Run();
    ASSERT_EQ(waits.size(), 15u);
    for (const Wait& w : waits) {
        EXPECT_TRUE(SameCells(w.console, waits[0].console));
        EXPECT_EQ(w.console.cursorX, 36);
        EXPECT_TRUE(w.console.cursorVisible);
        EXPECT_EQ(w.attr, attr::kDateDigits);
    }
    EXPECT_EQ(AnalysisDate.day, 5);  // nothing was committed
}

TEST_F(DateDialogTest, AltXReturnsWithTheWindowClosed) {
    PushKey('1');
    Run();
    EXPECT_FALSE(DateDialogWindow.isOpen());
    EXPECT_TRUE(SameCells(Console, background));
    EXPECT_EQ(CurrentAttr, 0x07);
    EXPECT_EQ(headless::KeysLeft(), 0u);
    EXPECT_EQ(AnalysisDate.day, 5);  // typing alone commits nothing
}

// The cursor is hidden while a nested screen is open and shown again after
// it; Alt+X inside the help window closes only the help window.
TEST_F(DateDialogTest, HelpAndAboutOpenWithTheCursorHidden) {
    PushExtended(keys::kRight);
    PushExtended(keys::kF1);
    PushExtended(keys::kAltX);  // closes the help window only
    PushExtended(keys::kAltF1);
    PushKey(keys::kEsc);        // closes the about window
    Run();
    // Waits: dialog, dialog at position 2, help, dialog, about, dialog.
    ASSERT_EQ(waits.size(), 6u);
    const ConsoleState& dialog = waits[1].console;
    EXPECT_EQ(Text(waits[2].console, 7, 37, 44), std::string(" Помощь "_cp));
    EXPECT_EQ(Text(waits[4].console, 7, 35, 47), std::string(" О программе "_cp));
    for (std::size_t i : {2u, 4u}) EXPECT_FALSE(waits[i].console.cursorVisible) << "wait " << i;
    for (std::size_t i : {3u, 5u}) {
        EXPECT_TRUE(SameCells(waits[i].console, dialog)) << "wait " << i;
        EXPECT_TRUE(waits[i].console.cursorVisible);
        EXPECT_EQ(waits[i].console.cursorX, 37);
        EXPECT_EQ(waits[i].attr, attr::kDateDigits);
    }
}

// Enter with the real scan over a small log: the list opens only when the
// date has calls, and the dialog comes back as it was.
class DateDialogScanTest : public DateDialogTest {
protected:
    void SetUp() override {
        DateDialogTest::SetUp();
        char pattern[] = "/tmp/dialog_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        LogPath = dir + "/VELKORA.LOG";
        const std::string separator = std::string(20, static_cast<char>(0xC4));
        const std::vector<std::string> lines = {
            "# 01-Mar-01 log created",
            separator + " 05-Mar-01, Monday",
            "~ 10:15:23 Connect Baud: 28800... ok",
            "~ 10:15:40 Ivan Petrov on-line",
            "! 10:20:00 Script error in menu",
            "~ 10:30:00 terminated call: 15 min.",
            ": 10:30:01 Exiting",
            separator + " 06-Mar-01, Tuesday",
            ": 00:00:05 Idle",
        };
        std::ofstream out(LogPath, std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
    }
    void TearDown() override {
        std::remove(LogPath.c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir;
};

TEST_F(DateDialogScanTest, EnterWithoutCallsStaysInTheDialog) {
    PushText("06");  // 06/03/2001: the log has no call that day
    PushKey(keys::kEnter);
    PushKey(keys::kEnter);
    Run();
    // Waits: before "0", "6", the first Enter, the second Enter, Alt+X.
    ASSERT_EQ(waits.size(), 5u);
    EXPECT_EQ(AnalysisDate.day, 6);
    EXPECT_EQ(AnalysisDate.month, 3);
    EXPECT_EQ(AnalysisDate.year, 2001);
    EXPECT_EQ(CallCount, 0);
    EXPECT_FALSE(waits[2].scanned);
    for (std::size_t i = 3; i < waits.size(); ++i) {
        EXPECT_TRUE(waits[i].scanned) << "wait " << i;  // each Enter scans
        EXPECT_FALSE(waits[i].listOpen);
        EXPECT_TRUE(SameOutsideStatus(waits[i].console, waits[2].console)) << "wait " << i;
        EXPECT_EQ(waits[i].console.cursorX, 39);  // position 3 still
        EXPECT_TRUE(waits[i].console.cursorVisible);
        EXPECT_EQ(waits[i].attr, attr::kDateDigits);
    }
    EXPECT_EQ(CurrentAttr, 0x07);
}

TEST_F(DateDialogScanTest, EnterWithCallsRunsTheListAndEscReturns) {
    PushExtended(keys::kRight);
    PushKey(keys::kEnter);  // 05/03/2001: one call
    PushKey(keys::kEsc);    // leaves the list
    PushText("6");          // the dialog takes digits again: 06/03/2001
    PushKey(keys::kEnter);  // no call that day: no list
    Run();
    // Waits: before Right, Enter, in the list, "6", Enter, Alt+X.
    ASSERT_EQ(waits.size(), 6u);
    const Wait& beforeEnter = waits[1];
    const Wait& inList = waits[2];
    const Wait& back = waits[3];
    EXPECT_FALSE(beforeEnter.listOpen);
    EXPECT_TRUE(inList.scanned);
    EXPECT_TRUE(inList.listOpen);
    EXPECT_FALSE(inList.console.cursorVisible);

    EXPECT_FALSE(back.listOpen);
    EXPECT_TRUE(SameOutsideStatus(back.console, beforeEnter.console));
    EXPECT_TRUE(back.console.cursorVisible);
    EXPECT_EQ(back.console.cursorX, 37);
    EXPECT_EQ(back.attr, attr::kDateDigits);

    EXPECT_EQ(Field(waits[4].console), "06/03/2001");
    EXPECT_TRUE(waits[5].scanned);
    EXPECT_FALSE(waits[5].listOpen);
    EXPECT_TRUE(SameOutsideStatus(waits[5].console, waits[4].console));
    EXPECT_EQ(AnalysisDate.day, 6);
    EXPECT_EQ(CallCount, 0);
    EXPECT_EQ(CurrentAttr, 0x07);
    EXPECT_FALSE(DateDialogWindow.isOpen());
}

}  // namespace
}  // namespace vellogv
