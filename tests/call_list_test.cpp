// The call list on the headless console: the frame texts, the rows cell by
// cell, the selection and paging rules, the keys, and the Alt+X exit.
#include "screens/call_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "screens/call_log_view.h"
#include "screens/date_dialog.h"
#include "shell/program.h"
#include "support/close_order.h"
#include "support/isolated_run.h"

namespace vellogv {
namespace {

using headless::RowText;

// One keystroke for a test. The flag separates an extended key, known by its scan code, from a
// plain byte of the same value, which the list treats as another key: the extended kUp moves the
// bar, the plain byte kUp does nothing.
struct Key {
    bool extended;
    std::uint8_t code;
};
Key Ext(std::uint8_t code) { return {true, code}; }
Key Plain(std::uint8_t code) { return {false, code}; }

// Only queues the key. The tests fill the whole queue before they call ShowCallList, which then
// reads from it until it leaves on Esc or Alt+X.
void Push(const Key& k) {
    if (k.extended) headless::PushExtended(k.code);
    else headless::PushKey(k.code);
}

std::string Utf8(std::string_view cp866) { return Cp866ToUtf8(cp866); }

// Call i is "Caller i", so a row tells which call it shows.
CallRecord NumberedCall(std::int64_t i) {
    CallRecord c;
    char time[8];
    // The number is wrapped to a clock time, so a large one still fits the buffer: call 100000 is
    // 1666 hours and 40 minutes, 1666 % 24 = 10, giving "10:40". The minutes text is held to three
    // digits in the same way; for that call it is "0".
    std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(i / 60 % 24), static_cast<int>(i % 60));
    c.StartTime.assign(time);
    c.Minutes.assign(std::to_string(i % 1000));
    c.Flags.assign("    ");
    c.UserName.assign("Caller " + std::to_string(i));
    c.Speed.assign("14400");
    return c;
}

// Calls are numbered from 1, so the table gets one record more than there are calls and number 0
// stays empty: n = 40 makes 41 records and a CallCount of 40. The selection is not touched here;
// ShowCallList has to set it.
void FillCalls(std::int64_t n) {
    Calls.records.assign(static_cast<std::size_t>(n + 1), CallRecord{});
    for (std::int64_t i = 1; i <= n; ++i) Calls[i] = NumberedCall(i);
    CallCount = n;
}

class CallListTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Install();
        // Set before ClearScreen, so that the cleared cells take the main background, the colour
        // the frame test expects in rows 1 and 25 outside the window.
        CurrentAttr = attr::kMainBackground;
        ClearScreen();
        // The column heading shows this date as 07-Авг-01, so the heading test depends on it.
        AnalysisDate = {7, 8, 2001};
        SelectedCall = 0;
        SelectionRow = 0;
        testing::ClosedWindows().clear();
    }
    void TearDown() override {
        // The hooks capture a test's locals by reference, so none may stay installed after the
        // test has ended.
        headless::OnWait = nullptr;
        Calls.records.clear();
        CallCount = 0;
    }
};

// The call shown on screen row y, 0 for a row without one.
std::int64_t CallOnRow(int y) {
    // Columns 21 to 53 hold the name and the gap after it. For "Caller 40" and its padding, stoll
    // stops at the first blank and gives 40. Since the numbers start at 1, 0 is free to mean a row
    // without a call.
    const std::string name = RowText(y, 21, 53);
    const std::string prefix = "Caller ";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    return std::stoll(name.substr(prefix.size()));
}

struct Page {
    std::int64_t first = 0, last = 0;  // the calls shown, in order without gaps
    int barRow = 0;                    // the screen row in the selection colour
    bool contiguous = true;
    bool restBlank = true;             // rows after the last call are the window's blank interior
    // A count and not a flag, so that an old bar left behind when the selection moves shows up as
    // 2.
    int bars = 0;
};

// Builds the page from the screen cells, not from the list's variables, so a test can hold one
// against the other. Rows 5 to 23 are the 19 list rows. The first call found starts `expect`,
// which then grows by one a row: 22, 23 and on to 40 is contiguous, a skipped or repeated number
// is not.
Page ReadPage() {
    Page p;
    std::int64_t expect = 0;
    bool ended = false;
    for (int y = 5; y <= 23; ++y) {
        const std::int64_t call = CallOnRow(y);
        if (call == 0) {
            ended = true;
            for (int x = 2; x <= 79; ++x) {
                const Cell c = ReadCell(x, y);
                if (c.ch != ' ' || c.attr != attr::kViewWindow) p.restBlank = false;
            }
            continue;
        }
        // A call below an empty row counts as a gap, even when its number is the one expected
        // next.
        if (ended) p.contiguous = false;
        if (p.first == 0) p.first = expect = call;
        if (call != expect) p.contiguous = false;
        p.last = call;
        ++expect;
        // Column 3 is the first column of a row and lies outside the flags, which have colours of
        // their own, so it tells a selected row from a normal one.
        if (ReadCell(3, y).attr == attr::kSelectedRow) {
            p.barRow = y;
            ++p.bars;
        }
    }
    return p;
}

struct Observed {
    std::int64_t selected = 0, row = 0;
    Page page;
    std::string text, attrs;
};

// The braces fill Observed in the order of its fields, so a field added or moved there needs the
// same change here. The texts are copies and stay valid when the screen is drawn on later.
Observed Observe() {
    return {SelectedCall, SelectionRow, ReadPage(), headless::DumpText(), headless::DumpAttributes()};
}

// Runs the list on `n` calls with `keys`, then Esc, and gives what the
// screen showed just before the Esc.
Observed RunKeys(std::int64_t n, const std::vector<Key>& keys) {
    FillCalls(n);
    for (const Key& k : keys) Push(k);
    headless::PushKey(keys::kEsc);
    Observed last;
    const std::size_t waitsBeforeEsc = keys.size();
    std::size_t waits = 0;
    // The hook runs before a key is read, so wait k, counted from 0, shows the screen after k
    // keys. With two keys, waits 0 and 1 come before them and wait 2, which equals keys.size(),
    // comes before the Esc.
    headless::OnWait = [&] {
        if (waits++ == waitsBeforeEsc) last = Observe();
    };
    ShowCallList();
    headless::OnWait = nullptr;
    // One wait for each key and one for the Esc. With another count, `last` would be empty or show
    // the wrong moment.
    EXPECT_EQ(waits, waitsBeforeEsc + 1);
    return last;
}

std::vector<Key> Repeat(Key k, int times) { return std::vector<Key>(static_cast<std::size_t>(times), k); }
std::vector<Key> Join(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CallListTest, FrameHeadingsAndRulesAreWhereTheyBelong) {
    FillCalls(3);
    headless::PushKey(keys::kEsc);
    int waits = 0;
    // The checks have to run inside the hook, because the window is gone once ShowCallList
    // returns. The wait count at the end proves that they ran at all.
    headless::OnWait = [&] {
        ++waits;
        // The window: columns 1-80, rows 2-24, double frame, white on dark grey.
        EXPECT_EQ(ReadCell(1, 2).ch, 0xC9);
        EXPECT_EQ(ReadCell(80, 2).ch, 0xBB);
        EXPECT_EQ(ReadCell(1, 24).ch, 0xC8);
        EXPECT_EQ(ReadCell(80, 24).ch, 0xBC);
        EXPECT_EQ(ReadCell(1, 2).attr, attr::kViewWindow);
        EXPECT_EQ(ReadCell(40, 1).attr, attr::kMainBackground);  // row 1 untouched
        EXPECT_EQ(ReadCell(40, 25).attr, attr::kMainBackground);

        EXPECT_EQ(Utf8(RowText(3, 2, 79)),
                  "  07-Авг-01  ИНФ   Имя пользователя                 Соед.   СКЧ  ЗАК  ПСМ  Ч  ");
        EXPECT_EQ(Utf8(RowText(4, 2, 79)),
                  "  ────────-  ────  ──────────────────────────────   ──────  ───  ───  ───  ─  ");
        for (int x = 2; x <= 79; ++x) {
            const Cell heading = ReadCell(x, 3);
            const Cell rule = ReadCell(x, 4);
            // The heading colour covers just the titles: the date takes columns 4 to 12, and
            // column 13 is back in the window's colour. The blank inside the two-word title in 21
            // to 36 belongs to it. The rule below has a single colour across, gaps included.
            const bool titled = (x >= 4 && x <= 12) || (x >= 15 && x <= 17) || (x >= 21 && x <= 36) ||
                                (x >= 54 && x <= 58) || (x >= 62 && x <= 64) || (x >= 67 && x <= 69) ||
                                (x >= 72 && x <= 74) || x == 77;
            EXPECT_EQ(heading.attr, titled ? attr::kListHeading : attr::kViewWindow) << "column " << x;
            EXPECT_EQ(rule.attr, attr::kListRule) << "column " << x;
        }
        EXPECT_EQ(ReadCell(12, 4).ch, '-');  // a hyphen-minus, not a box line
        EXPECT_EQ(ReadCell(11, 4).ch, 196);
    };
    ShowCallList();
    EXPECT_EQ(waits, 1);
}

TEST_F(CallListTest, EscClosesTheWindowAndGivesTheScreenBack) {
    // Text beneath the window gives the closing something to restore; on an empty screen, cells
    // that were merely blanked would pass as well.
    WriteAt(30, 12, "under the list");
    const std::string text = headless::DumpText(), attrs = headless::DumpAttributes();
    const std::uint8_t attrBefore = CurrentAttr;
    // Down takes the selection from call 1 to call 2, so the 2 checked at the end can come from
    // neither SetUp nor the opening.
    RunKeys(5, {Ext(keys::kDown)});
    EXPECT_FALSE(CallListWindow.isOpen());
    EXPECT_EQ(headless::DumpText(), text);
    EXPECT_EQ(headless::DumpAttributes(), attrs);
    EXPECT_EQ(CurrentAttr, attrBefore);
    EXPECT_EQ(SelectedCall, 2);  // the selection stays for the screens that read it
}

struct RowCase {
    const char* what;
    CallRecord call;
    const char* expected;  // columns 3 to 78, UTF-8
};

CallRecord Record(const char* start, std::string_view minutes, std::string_view flags, std::string_view name,
                  const char* speed, std::int64_t sent, std::int64_t received, std::int64_t posted, char mark) {
    CallRecord c;
    c.StartTime.assign(start);
    c.Minutes.assign(minutes);
    c.Flags.assign(flags);
    c.UserName.assign(name);
    c.Speed.assign(speed);
    c.FilesSent = sent;
    c.FilesReceived = received;
    c.MessagesPosted = posted;
    c.PageMark = mark;
    return c;
}

std::vector<RowCase> RowCases() {
    // The counts show the limit of three digits: 255 appears as it is, 1000 and 1000000 both as
    // 999. In the last case the bell is written \a because a hex escape would swallow the digits
    // after it; "24\a00" is five characters.
    return {
        {"short start time, counts 7, 255 and 1000",
         Record("9:05", "12", "Н О "_cp, "Иван Петров"_cp, "28800", 7, 255, 1000, '+'),
         "  9:05  12  Н О   Иван Петров                       28800    7  255  999  + "},
        {"31-character name, all flags",
         Record("23:59", "ПЛН"_cp, "НВОТ"_cp, "Abcdefghijklmnopqrstuvwxyz01234", "33600", 0, 0, 0, '*'),
         " 23:59 ПЛН  НВОТ  Abcdefghijklmnopqrstuvwxyz01234   33600    0    0    0  * "},
        {"empty name and speed, huge count",
         Record("00:00", "0", "    ", "", "", 999, 1000000, 7, ' '),
         " 00:00   0                                                 999  999    7    "},
        // Text the callers typed: a bell, backspaces, a line feed and a CR
        // in the fields are glyphs, not commands ("Boris" is not shown as
        // "Admin", the row stays one row).
        {"control bytes in every text field",
         Record("\a9:05", "1\b", "Н\n\r "_cp, "Boris\b\b\b\b\bAdmin", "24\a00", 1, 2, 3, '\a'),
         " •9:05  1◘  Н◙♪   Boris◘◘◘◘◘Admin                   24•00    1    2    3  • "},
    };
}

// Every row is 76 columns, 3 to 78, in the row's colour except the four
// flags; columns 2 and 79 stay the window's.
void ExpectRow(int y, const RowCase& c, bool selected) {
    SCOPED_TRACE(std::string(c.what) + (selected ? " (selected)" : " (normal)"));
    EXPECT_EQ(Utf8(RowText(y, 3, 78)), c.expected);
    const std::uint8_t rowAttr = selected ? 0x30 : 0x87;
    // Flag colours go by position, not by letter, so a blank flag has its colour too. The
    // background digit stays that of the row, 8 normal and 3 selected. The casts are needed
    // because the conditional gives an int, which braces will not narrow.
    const std::uint8_t flags[4] = {
        static_cast<std::uint8_t>(selected ? 0x36 : 0x8E), static_cast<std::uint8_t>(selected ? 0x3A : 0x82),
        static_cast<std::uint8_t>(selected ? 0x34 : 0x8C), static_cast<std::uint8_t>(selected ? 0x38 : 0x80)};
    for (int x = 3; x <= 78; ++x) {
        const std::uint8_t want = x >= 15 && x <= 18 ? flags[x - 15] : rowAttr;
        EXPECT_EQ(ReadCell(x, y).attr, want) << "column " << x;
    }
    EXPECT_EQ(ReadCell(2, y).attr, attr::kViewWindow);
    EXPECT_EQ(ReadCell(79, y).attr, attr::kViewWindow);
}

TEST_F(CallListTest, RowsAreSeventySixColumnsInTheirColours) {
    const std::vector<RowCase> cases = RowCases();
    Calls.records.assign(cases.size() + 1, CallRecord{});
    for (std::size_t i = 0; i < cases.size(); ++i) Calls[static_cast<std::int64_t>(i + 1)] = cases[i].call;
    CallCount = static_cast<std::int64_t>(cases.size());
    // First wait: call 1 selected; then Down, Down and End move the bar on.
    headless::PushExtended(keys::kDown);
    headless::PushExtended(keys::kDown);
    headless::PushExtended(keys::kEnd);
    headless::PushKey(keys::kEsc);
    int wait = 0;
    headless::OnWait = [&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Waits 0 to 3 follow the opening, Down, Down and End, so the bar is on case number
            // `wait`, and each row is checked once selected and three times normal. This works for
            // exactly four cases: with five, End would jump from the third to the fifth.
            const bool selected = static_cast<int>(i) == wait;
            ExpectRow(5 + static_cast<int>(i), cases[i], selected);
        }
        EXPECT_EQ(CurrentAttr, attr::kMainBackground);
        ++wait;
    };
    ShowCallList();
    EXPECT_EQ(wait, 4);
    EXPECT_EQ(headless::Stats().bells, 0);
}

TEST_F(CallListTest, DrawCallRowsWithNoCallsDrawsNothing) {
    CallCount = 0;
    SelectedCall = 0;
    SelectionRow = 0;
    // Differs from what SetUp left, so a CurrentAttr that was changed, or reset to the usual
    // background, would be noticed.
    CurrentAttr = 0x12;
    const std::string text = headless::DumpText();
    DrawCallRows();
    EXPECT_EQ(headless::DumpText(), text);
    EXPECT_EQ(CurrentAttr, 0x12);
}

// The expected numbers hang together: first = selected - row + 1, and last = first + 18 or n,
// whichever is less. For End on 40 calls, 40 - 19 + 1 = 22 and last is 40.
struct MoveCase {
    const char* what;
    std::int64_t n;
    std::vector<Key> keys;
    std::int64_t selected, row;      // SelectedCall, SelectionRow
    std::int64_t first, last;        // the calls on the page
};

TEST_F(CallListTest, SelectionAndPaging) {
    const Key up = Ext(keys::kUp), down = Ext(keys::kDown), home = Ext(keys::kHome), end = Ext(keys::kEnd);
    // Of 25 Downs on 40 calls, 18 take the bar to row 19 and 7 scroll, ending on call 26 with
    // calls 8 to 26 shown. Then 18 Ups bring the bar to call 8 in row 1 without scrolling, and a
    // 19th moves the page to 7 to 25. N=19 and N=20 are the two sides of a full page.
    const std::vector<MoveCase> cases = {
        {"N=1 opening", 1, {}, 1, 1, 1, 1},
        {"N=1 Up", 1, {up}, 1, 1, 1, 1},
        {"N=1 Down", 1, {down}, 1, 1, 1, 1},
        {"N=1 Home", 1, {home}, 1, 1, 1, 1},
        {"N=1 End", 1, {end}, 1, 1, 1, 1},
        {"N=5 End", 5, {end}, 5, 5, 1, 5},
        {"N=5 Down past the end", 5, Repeat(down, 7), 5, 5, 1, 5},
        {"N=5 End, Up", 5, {end, up}, 4, 4, 1, 5},
        {"N=40 opening", 40, {}, 1, 1, 1, 19},
        {"N=40 End", 40, {end}, 40, 19, 22, 40},
        {"N=40 End, Up: bar moves, page stays", 40, {end, up}, 39, 18, 22, 40},
        {"N=40 End, Home", 40, {end, home}, 1, 1, 1, 19},
        {"N=40 Down x18: last row, no scroll", 40, Repeat(down, 18), 19, 19, 1, 19},
        {"N=40 Down x19: one call scrolled", 40, Repeat(down, 19), 20, 19, 2, 20},
        {"N=40 Down x45: stops at the last call", 40, Repeat(down, 45), 40, 19, 22, 40},
        {"N=40 Up at the top does nothing", 40, {up}, 1, 1, 1, 19},
        {"N=40 Down x25, Up x18: bar at the top row", 40, Join(Repeat(down, 25), Repeat(up, 18)), 8, 1, 8, 26},
        {"N=40 Down x25, Up x19: page scrolls back", 40, Join(Repeat(down, 25), Repeat(up, 19)), 7, 1, 7, 25},
        {"N=19 End", 19, {end}, 19, 19, 1, 19},
        {"N=20 End", 20, {end}, 20, 19, 2, 20},
        {"N=100000 End", 100000, {end}, 100000, 19, 99982, 100000},
        {"N=100000 End, Up x19", 100000, Join({end}, Repeat(up, 19)), 99981, 1, 99981, 99999},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Observed o = RunKeys(c.n, c.keys);
        EXPECT_EQ(o.selected, c.selected);
        EXPECT_EQ(o.row, c.row);
        EXPECT_EQ(o.page.first, c.first);
        EXPECT_EQ(o.page.last, c.last);
        EXPECT_TRUE(o.page.contiguous);
        EXPECT_TRUE(o.page.restBlank);
        EXPECT_EQ(o.page.bars, 1);
        // List row 1 is screen row 5, hence the 4.
        EXPECT_EQ(o.page.barRow, 4 + c.row);
    }
}

// One key from a middle state (call 21 on the 14th row of a page showing
// calls 8 to 26), where every movement key has something to do.
struct KeyCase {
    const char* what;
    Key key;
    std::int64_t selected, row;
    bool redraws;  // whether the rows are drawn again
};

TEST_F(CallListTest, KeyTable) {
    // The Downs end on call 26 in the bottom row; the five Ups then move just the bar, which
    // leaves room above and below it.
    const std::vector<Key> setup = Join(Repeat(Ext(keys::kDown), 25), Repeat(Ext(keys::kUp), 5));
    const std::vector<KeyCase> cases = {
        {"Up", Ext(keys::kUp), 20, 13, true},
        {"Down", Ext(keys::kDown), 22, 15, true},
        {"Home", Ext(keys::kHome), 1, 1, true},
        {"End", Ext(keys::kEnd), 40, 19, true},
        {"PgUp", Ext(keys::kPgUp), 21, 14, false},
        {"PgDn", Ext(keys::kPgDn), 21, 14, false},
        {"Left", Ext(keys::kLeft), 21, 14, false},
        {"Right", Ext(keys::kRight), 21, 14, false},
        {"Ins", Ext(keys::kIns), 21, 14, false},
        {"Del", Ext(keys::kDel), 21, 14, false},
        {"F10", Ext(keys::kF10), 21, 14, false},
        {"Alt+M", Ext(keys::kAltM), 21, 14, false},
        {"letter", Plain('a'), 21, 14, false},
        {"digit", Plain('5'), 21, 14, false},
        {"space", Plain(' '), 21, 14, false},
        {"Tab", Plain(keys::kTab), 21, 14, false},
        {"Backspace", Plain(keys::kBackspace), 21, 14, false},
        {"a plain byte equal to a scan code (H, Up's code)", Plain(keys::kUp), 21, 14, false},
        {"Cyrillic letter", Plain(0xA0), 21, 14, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        FillCalls(40);
        for (const Key& k : setup) Push(k);
        Push(c.key);
        headless::PushKey(keys::kEsc);
        std::size_t waits = 0;
        Observed before, after;
        headless::OnWait = [&] {
            // The mark is written before the snapshot, so it is part of `before`, and a key that
            // draws nothing leaves two equal dumps. It lies outside the name columns, so ReadPage
            // still finds the calls.
            if (waits == setup.size()) {
                // A mark in the first row's time column shows whether the
                // key draws the rows again.
                WriteCell(3, 5, '#', 0x11);
                before = Observe();
            } else if (waits == setup.size() + 1) {
                after = Observe();
            }
            ++waits;
        };
        ShowCallList();
        headless::OnWait = nullptr;
        // 30 setup keys, the tested key and Esc make 32 waits. With fewer, `before` or `after`
        // could be unset, so the test stops here.
        ASSERT_EQ(waits, setup.size() + 2);
        EXPECT_EQ(before.selected, 21);
        EXPECT_EQ(before.page.first, 8);
        EXPECT_EQ(after.selected, c.selected);
        EXPECT_EQ(after.row, c.row);
        EXPECT_EQ(after.page.first, c.selected - c.row + 1);
        // Comparing whole dumps also catches a key that leaves the mark alone but changes
        // something elsewhere on the screen.
        const bool markKept = after.text == before.text && after.attrs == before.attrs;
        EXPECT_EQ(!markKept, c.redraws);
    }
}

TEST_F(CallListTest, MovementKeysRedrawEvenWhenNothingMoves) {
    // The list opens on call 1, so the mark lies on the selected row. A redraw must put back the
    // blank of column 3 in the selection colour.
    for (std::uint8_t code : {keys::kUp, keys::kHome}) {
        FillCalls(3);
        headless::PushExtended(code);
        headless::PushKey(keys::kEsc);
        int waits = 0;
        bool markGone = false;
        headless::OnWait = [&] {
            if (waits == 0) WriteCell(3, 5, '#', 0x11);
            else markGone = ReadCell(3, 5).ch == ' ' && ReadCell(3, 5).attr == attr::kSelectedRow;
            ++waits;
        };
        ShowCallList();
        EXPECT_TRUE(markGone) << "scan code " << int(code);
    }
    // With one call the first is also the last, so Down and End have nowhere to go.
    for (std::uint8_t code : {keys::kDown, keys::kEnd}) {
        FillCalls(1);
        headless::PushExtended(code);
        headless::PushKey(keys::kEsc);
        int waits = 0;
        bool markGone = false;
        headless::OnWait = [&] {
            if (waits == 0) WriteCell(3, 5, '#', 0x11);
            else markGone = ReadCell(3, 5).ch == ' ';
            ++waits;
        };
        ShowCallList();
        EXPECT_TRUE(markGone) << "scan code " << int(code);
    }
}

TEST_F(CallListTest, EachOpeningStartsAtTheFirstCall) {
    RunKeys(40, {Ext(keys::kEnd)});
    EXPECT_EQ(SelectedCall, 40);
    // FillCalls leaves SelectedCall at 40, so the 1 found here was set by the opening itself.
    const Observed o = RunKeys(40, {});
    EXPECT_EQ(o.selected, 1);
    EXPECT_EQ(o.row, 1);
    EXPECT_EQ(o.page.first, 1);
}

// The information windows open over the list and give it back; the list
// draws nothing again.
TEST_F(CallListTest, InformationWindowsOpenOverTheListAndGiveItBack) {
    for (std::uint8_t code : {keys::kF1, keys::kF2, keys::kAltF1}) {
        SCOPED_TRACE(int(code));
        FillCalls(40);
        headless::PushExtended(keys::kDown);
        headless::PushExtended(code);
        headless::PushExtended(keys::kAltM);  // taken whole by the window
        headless::PushKey(keys::kEsc);
        int waits = 0;
        std::string listText, listAttrs;
        bool windowShown = false;
        Observed after;
        // Wait 1 shows the list with call 2 selected, wait 2 the information window, and wait 3
        // the list again after Alt+M closed it. Wait 4 never comes, as Esc ends the list.
        headless::OnWait = [&] {
            if (waits == 1) {
                listText = headless::DumpText();
                listAttrs = headless::DumpAttributes();
            } else if (waits == 2) {
                windowShown = headless::DumpText() != listText;
            } else if (waits == 3) {
                after = Observe();
            }
            ++waits;
        };
        ShowCallList();
        EXPECT_EQ(waits, 4);
        EXPECT_TRUE(windowShown);
        EXPECT_EQ(after.text, listText);
        EXPECT_EQ(after.attrs, listAttrs);
        EXPECT_EQ(after.selected, 2);
    }
}

std::string WriteTempLog(const std::string& content) {
    static int serial = 0;
    // The process id keeps test processes running side by side apart, and the serial keeps files
    // of one process apart. The caller removes the file.
    const std::string path = ::testing::TempDir() + "call_list_test_" + std::to_string(::getpid()) + "_" +
                             std::to_string(serial++) + ".log";
    // Binary mode writes CR LF as given, so byte offsets counted in `content` are also offsets in
    // the file.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

TEST_F(CallListTest, EnterOpensTheSelectedCallsLinesAndEscBringsTheListBack) {
    const std::string sep = std::string("\xC4\xC4\xC4 ");
    const std::string log = sep + "call one\r\nline of one\r\n" + sep + "call two\r\nline of two\r\n" + sep +
                            "call three\r\n";
    LogPath = WriteTempLog(log);
    FillCalls(2);
    Calls[1].StartOffset = 0;
    // This is 27: 14 bytes for the first separator line and 13 for the line after it, CR LF
    // included. A view that ignored the offset would show call one instead.
    Calls[2].StartOffset = static_cast<std::int64_t>(log.find(sep + "call two"));
    headless::PushExtended(keys::kDown);
    headless::PushKey(keys::kEnter);
    headless::PushKey(keys::kEsc);  // leaves the log view
    headless::PushKey(keys::kEsc);  // leaves the list
    int waits = 0;
    std::string viewRow3, viewRow4;
    std::vector<Cell> list, after;
    // Rows 1 to 24: row 25 is the bottom bar, where the view's wait text
    // leaves its blanks.
    auto cellsAbove25 = [] { return std::vector<Cell>(Console.cells, Console.cells + 24 * kScreenColumns); };
    // Wait 1 is the list before Enter, wait 2 the log view, wait 3 the list after the view's Esc.
    headless::OnWait = [&] {
        if (waits == 1) {
            list = cellsAbove25();
        } else if (waits == 2) {
            viewRow3 = RowText(3, 2, 20);
            viewRow4 = RowText(4, 2, 20);
        } else if (waits == 3) {
            after = cellsAbove25();
        }
        ++waits;
    };
    ShowCallList();
    std::remove(LogPath.c_str());
    EXPECT_EQ(waits, 4);
    EXPECT_EQ(viewRow3, sep + "call two       ");
    EXPECT_EQ(viewRow4, "line of two        ");
    EXPECT_TRUE(after == list);
    EXPECT_EQ(SelectedCall, 2);
}

TEST_F(CallListTest, AltXClosesTheWindowsInOrderAndEndsWithCodeZero) {
    FillCalls(25);
    // These windows are opened top bar, bottom bar, dialog, before the list. The exit is expected
    // to close the list first and then these three in that same order, not in reverse.
    TopBarWindow = OpenWindow(1, 1, 79, 0, "", kBlack, kLightGrey, FrameBlank);
    BottomBarWindow = OpenWindow(1, 25, 79, 0, "", kBlack, kLightGrey, FrameBlank);
    DateDialogWindow = OpenWindow(28, 10, 24, 4, "", kWhite, kLightGrey, FrameDouble | WithShadow);
    headless::PushExtended(keys::kEnd);
    headless::PushExtended(keys::kAltX);
    headless::PushKey('z');  // must never be read

    // Alt+X ends the program, so the list runs in isolation; the queued keys and open windows are
    // prepared beforehand and carried into it.
    const testing::IsolatedResult r = testing::RunIsolated([] {
        const WindowBlock* list = nullptr;
        // The list's block can be taken only while its window is open, that is, at a wait.
        headless::OnWait = [&] { list = CallListWindow.block(); };
        // Keeps a copy of the hook already in place, since the next assignment replaces it. The
        // new hook calls it last, after the verdict is on the screen that comes back in r.console.
        const auto report = headless::OnExit;
        // The bars and the dialog are known by their blocks before the list
        // opens.
        const WindowBlock* top = TopBarWindow.block();
        const WindowBlock* bottom = BottomBarWindow.block();
        const WindowBlock* dialog = DateDialogWindow.block();
        headless::OnExit = [&, report](int code) {
            // The verdict rides back on row 20 of the exit screen.
            const std::string order =
                testing::CloseOrder({{list, 'L'}, {top, 'T'}, {bottom, 'B'}, {dialog, 'D'}});
            std::string line = order + "|";
            for (const WindowHandle* h : {&CallListWindow, &TopBarWindow, &BottomBarWindow, &DateDialogWindow})
                line.push_back(h->isOpen() ? 'o' : 'c');
            line += "|" + std::to_string(headless::KeysLeft());
            for (std::size_t i = 0; i < line.size(); ++i)
                WriteCell(1 + static_cast<int>(i), 20, static_cast<std::uint8_t>(line[i]), 0x07);
            report(code);
        };
        ShowCallList();
    });
    ASSERT_EQ(r.end, testing::IsolatedResult::End::Exited);
    EXPECT_EQ(r.code, 0);
    const std::string row20 = headless::RowText(r.console, 20, 1, 12);
    // Closed in the order list, top bar, bottom bar, dialog; all four handles closed; one key
    // left, the 'z'. The final blank shows that the count has a single digit.
    EXPECT_EQ(row20, "LTBD|cccc|1 ");
    // ExitScreen ran: the banner is on row 3 of a cleared screen.
    const std::string row3 = headless::RowText(r.console, 3);
    EXPECT_NE(row3.find("Velkora Log Viewer"), std::string::npos) << row3;
}

}  // namespace
}  // namespace vellogv
