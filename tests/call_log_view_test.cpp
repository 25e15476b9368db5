// The call log view: reading lines at byte level, the line index's end
// rules, the pages, the keys, the position indicator and the ways out.
#include "screens/call_log_view.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analysis/call_table.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "screens/call_list.h"
#include "screens/date_dialog.h"
#include "shell/program.h"
#include "support/address_space.h"
#include "support/close_order.h"
#include "support/isolated_run.h"

namespace vellogv {
namespace {

using headless::RowText;

const std::string kSep = "\xC4\xC4\xC4\xC4 ";  // a separator line starts with byte 196

// A log written from lines, each ended by CR LF unless told otherwise.
struct Fixture {
    std::string content;
    std::vector<std::int64_t> offsets;  // where each line starts
};

Fixture MakeLog(const std::vector<std::string>& lines, bool finalLineEnd = true) {
    Fixture f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        f.offsets.push_back(static_cast<std::int64_t>(f.content.size()));
        f.content += lines[i];
        if (i + 1 < lines.size() || finalLineEnd) f.content += "\r\n";
    }
    return f;
}

std::string WriteTempFile(const std::string& content) {
    static int serial = 0;
    const std::string path = ::testing::TempDir() + "call_log_view_test_" + std::to_string(::getpid()) + "_" +
                             std::to_string(serial++) + ".log";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

// One call in the table, selected, starting at `offset` in the log at
// LogPath.
void SelectCall(std::int64_t offset, std::string_view minutes = "5") {
    Calls.records.assign(2, CallRecord{});
    Calls[1].StartOffset = offset;
    Calls[1].Minutes.assign(minutes);
    CallCount = 1;
    SelectedCall = 1;
    SelectionRow = 1;
}

class CallLogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Install();
        CurrentAttr = attr::kMainBackground;
        ClearScreen();
        testing::ClosedWindows().clear();
    }
    void TearDown() override {
        headless::OnWait = nullptr;
        CloseCallLogFile();
        for (const std::string& p : files_) std::remove(p.c_str());
        Calls.records.clear();
        CallCount = 0;
    }
    // Writes the log and makes it the program's log.
    void UseLog(const std::string& content) {
        LogPath = WriteTempFile(content);
        files_.push_back(LogPath);
    }

private:
    std::vector<std::string> files_;
};

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* what;
    std::string content;
    std::int64_t at;
    std::string line;
    std::int64_t nextPos;
};

TEST_F(CallLogViewTest, ReadLineAtTakesOneLineAndSkipsTheByteAfterItsCr) {
    const std::string big(70000, 'y');  // longer than the read buffer
    const std::string nearBoundary(65530, 'a');
    const std::vector<ReadCase> cases = {
        {"plain line", "abc\r\ndef", 0, "abc", 5},
        {"last line without CR", "abc\r\ndef", 5, "def", 9},
        {"at the end of the file", "abc\r\ndef", 8, "", 9},
        {"past the end of the file", "abc\r\ndef", 100, "", 101},
        {"the byte after CR is skipped whatever it is", "abc\rXdef\r\n", 0, "abc", 5},
        {"CR as the file's last byte", "ab\r", 0, "ab", 4},
        {"empty line", "\r\nabc", 0, "", 2},
        {"LF, NUL and 255 are line text", std::string("a\nb\0c\xFF\r\n", 8), 0, std::string("a\nb\0c\xFF", 6), 8},
        {"255 characters are kept whole", std::string(255, 'k') + "\r\nz", 0, std::string(255, 'k'), 257},
        {"a longer line is cut at 255", std::string(300, 'x') + "\r\nafter", 0, std::string(255, 'x'), 302},
        {"a line longer than the buffer", big + "\r\nz", 0, std::string(255, 'y'), 70002},
        {"a line across the buffer's end", nearBoundary + "\r\nbcdefghij\r\n", 65532, "bcdefghij", 65543},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        UseLog(c.content);
        OpenCallLogFile();
        if (c.at > 60000) {  // make the buffer hold the bytes before the line first
            LogView.ReadPos = 0;
            ReadLineAt();
        }
        LogView.ReadPos = c.at;
        ReadLineAt();
        EXPECT_EQ(LogView.lineBuffer, c.line);
        EXPECT_EQ(LogView.ReadPos, c.nextPos);
        CloseCallLogFile();
    }
}

TEST_F(CallLogViewTest, ReadingOneLineAfterAnotherWalksTheFile) {
    const Fixture f = MakeLog({kSep + "one", std::string(400, 'w'), "", "three", "four"}, false);
    UseLog(f.content);
    OpenCallLogFile();
    LogView.ReadPos = 0;
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(LogView.ReadPos, f.offsets[static_cast<std::size_t>(i)]);
        ReadLineAt();
        got.push_back(LogView.lineBuffer);
    }
    EXPECT_EQ(got, (std::vector<std::string>{kSep + "one", std::string(255, 'w'), "", "three", "four"}));
}

// ---------------------------------------------------------------- the index

struct IndexCase {
    const char* what;
    std::vector<std::string> lines;
    bool finalLineEnd;
    std::size_t startLine;    // the call's separator, 0-based
    const char* minutes;
    std::int64_t lineCount;   // lines indexed
    bool endsAtEndOfFile;     // the last entry is the empty line at the file's end
};

TEST_F(CallLogViewTest, LineIndexEndRules) {
    const std::string a = kSep + "07-Aug-2001 call";
    const std::string next = kSep + "07-Aug-2001 next call";
    const std::string third = kSep + "07-Aug-2001 third";
    const std::vector<IndexCase> cases = {
        {"next separator", {a, "1", "2", "3", "4", "5", "6", "7", "8", next, "x"}, true, 0, "5", 10, false},
        {"a call further in the log", {"#created", a, "1", next, "y", third, "z"}, true, 1, "5", 3, false},
        {"\"Exiting\" plus one line", {a, "1", ":13:01 Exiting", "after", "more", next}, true, 0, "5", 4, false},
        {"\"Exiting\" anywhere in a \":\" line", {a, ":13:01 BBS Exiting now", "after", "more", next}, true, 0, "5",
         3, false},
        {"\"Exiting\" needs a \":\" first", {a, " :Exiting", "13 Exiting", "more", next, "x"}, true, 0, "5", 5, false},
        {"a \":\" line without it ends nothing", {a, ":13:01 Hangup", "more", next}, true, 0, "5", 4, false},
        {"\"Exiting\" just before the separator", {a, ":Exiting", next, "more"}, true, 0, "5", 3, false},
        {"\"ПЛН\" runs to the third separator", {a, "1", next, "2", third, "3"}, true, 0, "ПЛН", 5, false},
        {"\"ПЛН\" still ends after \"Exiting\"", {a, ":Exiting", "1", next, "2", third}, true, 0, "ПЛН", 3, false},
        {"empty lines are neither", {a, "", "1", "", next}, true, 0, "5", 5, false},
        {"end of file after CR LF", {a, "1", "2"}, true, 0, "5", 4, true},
        {"end of file without CR LF", {a, "1", "2"}, false, 0, "5", 3, false},
        {"\"ПЛН\" to the end of the file", {a, "1", next, "2"}, true, 0, "ПЛН", 5, true},
        {"a line over 255 bytes", {a, std::string(300, 'x'), "after", next}, true, 0, "5", 4, false},
        {"a separator line is one line, however long", {a, "1", next + std::string(400, '-'), "x"}, true, 0, "5",
         3, false},
        {"the call alone in the log, one line", {a}, false, 0, "5", 1, false},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Fixture f = MakeLog(c.lines, c.finalLineEnd);
        UseLog(f.content);
        SelectCall(f.offsets[c.startLine], Utf8ToCp866(c.minutes));
        OpenCallLogFile();
        LogView.ReadPos = f.offsets[c.startLine];
        BuildLineIndex();
        ASSERT_EQ(LogView.LineCount, c.lineCount);
        for (std::int64_t n = 1; n <= c.lineCount; ++n) {
            const std::size_t line = c.startLine + static_cast<std::size_t>(n - 1);
            const std::int64_t want = line < f.offsets.size() ? f.offsets[line]
                                                              : static_cast<std::int64_t>(f.content.size());
            EXPECT_EQ(LineStart(n), want) << "line " << n;
        }
        const bool lastAtEnd = LineStart(c.lineCount) == static_cast<std::int64_t>(f.content.size());
        EXPECT_EQ(lastAtEnd, c.endsAtEndOfFile);
        CloseCallLogFile();
    }
}

TEST_F(CallLogViewTest, TheIndexLooksOnlyAtTheCallsOwnLines) {
    // An "Exiting" line read just before the call must not end it.
    const Fixture f = MakeLog({":13:00 Exiting", kSep + "call", "1", "2", kSep + "next"});
    UseLog(f.content);
    SelectCall(f.offsets[1]);
    OpenCallLogFile();
    LogView.ReadPos = 0;
    ReadLineAt();
    ASSERT_EQ(LogView.lineBuffer, ":13:00 Exiting");
    LogView.ReadPos = f.offsets[1];
    BuildLineIndex();
    EXPECT_EQ(LogView.LineCount, 4);
}

// ---------------------------------------------------------------- the view

struct Key {
    bool extended;
    std::uint8_t code;
};
Key Ext(std::uint8_t code) { return {true, code}; }
Key Plain(std::uint8_t code) { return {false, code}; }
std::vector<Key> Repeat(Key k, int times) { return std::vector<Key>(static_cast<std::size_t>(times), k); }
void Push(const Key& k) {
    if (k.extended) headless::PushExtended(k.code);
    else headless::PushKey(k.code);
}

// Line k of a test call (1-based): the call's separator, then lines whose
// characters tell their line and column apart, then the next separator.
std::string CallLine(int k, int lineCount) {
    if (k == 1) return kSep + "07-Aug-2001 12:00 the call";
    if (k == lineCount) return kSep + "07-Aug-2001 13:00 the next call";
    std::string s = "L" + std::to_string(k) + ":";
    for (int j = static_cast<int>(s.size()); j < 120; ++j) s.push_back(static_cast<char>('a' + (k + j) % 26));
    return s;
}

// A log whose second call indexes to exactly `lineCount` lines; the log
// goes on after it, so a page that showed too much would show it.
Fixture CallOfLines(int lineCount) {
    std::vector<std::string> lines = {kSep + "07-Aug-2001 11:00 an earlier call", "earlier"};
    for (int k = 1; k <= lineCount; ++k) lines.push_back(CallLine(k, lineCount));
    lines.push_back("line of the next call");
    lines.push_back("another");
    return MakeLog(lines);
}

// What the screen shows: which call line is on each text row (0 for a
// blank row of the window), the shift seen, the indicator.
struct Shown {
    std::int64_t topLine = 0, lineCount = 0;
    int shift = 0;
    std::vector<std::string> rows;  // rows 3..23, columns 2..79
    std::vector<std::string> rowAttrs;
    std::string indicator;          // row 24, columns 4..9
    std::uint8_t indicatorAttr = 0;
};

Shown Look() {
    Shown s;
    s.topLine = LogView.TopLine;
    s.lineCount = LogView.LineCount;
    s.shift = LogView.ShiftColumns;
    for (int y = 3; y <= 23; ++y) {
        s.rows.push_back(RowText(y, 2, 79));
        std::string a;
        for (int x = 2; x <= 79; ++x) a.push_back(static_cast<char>(ReadCell(x, y).attr));
        s.rowAttrs.push_back(a);
    }
    s.indicator = RowText(24, 4, 9);
    s.indicatorAttr = ReadCell(5, 24).attr;
    return s;
}

// The row as the page must show line k with `shift`: characters from
// shift + 1, at most 77, blank to column 79.
std::string ExpectedRow(const std::string& line, int shift) {
    std::string text = static_cast<std::size_t>(shift) < line.size() ? line.substr(static_cast<std::size_t>(shift)) : "";
    text = text.substr(0, 77);
    return text + std::string(78 - text.size(), ' ');
}

// Checks that rows 3.. show lines top..last of the call and the rest is
// the window's blank interior.
void ExpectPage(const Shown& s, int lineCount, std::int64_t top, int shift) {
    const std::int64_t last = std::min<std::int64_t>(top + 20, lineCount);
    for (int r = 0; r < 21; ++r) {
        const std::int64_t k = top + r;
        SCOPED_TRACE("row " + std::to_string(3 + r));
        if (k <= last) {
            EXPECT_EQ(s.rows[static_cast<std::size_t>(r)], ExpectedRow(CallLine(static_cast<int>(k), lineCount), shift));
            EXPECT_EQ(s.rowAttrs[static_cast<std::size_t>(r)], std::string(78, static_cast<char>(0x87)));
        } else {
            EXPECT_EQ(s.rows[static_cast<std::size_t>(r)], std::string(78, ' '));
            EXPECT_EQ(s.rowAttrs[static_cast<std::size_t>(r)], std::string(78, static_cast<char>(0x8F)));
        }
    }
}

std::string Indicator(int p) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "[%3d%%]", p);
    return buf;
}

// Opens the view on a call of `lineCount` lines, plays `keys`, then Esc;
// gives the screen at every wait (the first is the opening page).
std::vector<Shown> Browse(int lineCount, const std::vector<Key>& keys, const std::function<void(int)>& atWait = {}) {
    const Fixture f = CallOfLines(lineCount);
    LogPath = WriteTempFile(f.content);
    SelectCall(f.offsets[2]);
    for (const Key& k : keys) Push(k);
    headless::PushKey(keys::kEsc);
    std::vector<Shown> seen;
    headless::OnWait = [&] {
        if (atWait) atWait(static_cast<int>(seen.size()));
        seen.push_back(Look());
    };
    ShowCallLog();
    headless::OnWait = nullptr;
    std::remove(LogPath.c_str());
    EXPECT_EQ(seen.size(), keys.size() + 1);
    return seen;
}

TEST_F(CallLogViewTest, OpeningPageWindowAndIndicator) {
    WriteAt(66, 25, "status area");
    std::vector<Cell> row24;
    const std::vector<Shown> seen = Browse(30, {}, [&](int) {
        for (int x = 1; x <= 80; ++x) row24.push_back(ReadCell(x, 24));
    });
    const Shown& s = seen[0];
    EXPECT_EQ(s.lineCount, 30);
    ExpectPage(s, 30, 1, 0);
    EXPECT_EQ(s.indicator, Indicator(73));  // 22 / 0.3 = 73.3
    // "[" at column 4, the value in 5-7, "%]" in 8-9, over the bottom frame.
    ASSERT_EQ(row24.size(), 80u);
    for (int x = 1; x <= 80; ++x) {
        const Cell c = row24[static_cast<std::size_t>(x - 1)];
        EXPECT_EQ(c.attr, 0x8F) << "column " << x;
        if (x < 4 || x > 9) {
            EXPECT_EQ(c.ch, x == 1 ? 0xC8 : x == 80 ? 0xBC : 0xCD) << "column " << x;
        }
    }
    // After the view: the screen as it was, but for the wait text's blanks.
    EXPECT_EQ(RowText(25, 66, 76), "           ");
    EXPECT_EQ(ReadCell(66, 25).attr, 0x78);
    EXPECT_EQ(RowText(2, 1, 80), std::string(80, ' '));
}

TEST_F(CallLogViewTest, OpeningDrawsOverTheListAndLeavesTheWaitTextBlank) {
    WriteAt(60, 25, "xxxxxxxxxxxxxxxxxxxx");
    std::string row25;
    std::vector<std::uint8_t> attrs25;
    Browse(10, {}, [&](int) {
        row25 = RowText(25, 60, 79);
        for (int x = 60; x <= 79; ++x) attrs25.push_back(ReadCell(x, 25).attr);
        // The window covers columns 1-80, rows 2-24, white on dark grey.
        EXPECT_EQ(ReadCell(1, 2).ch, 0xC9);
        EXPECT_EQ(ReadCell(80, 24).ch, 0xBC);
        EXPECT_EQ(ReadCell(1, 2).attr, 0x8F);
        EXPECT_EQ(ReadCell(40, 1).attr, 0x87);
    });
    EXPECT_EQ(row25, "xxxxxx           xxx");
    for (int i = 6; i < 17; ++i) EXPECT_EQ(attrs25[static_cast<std::size_t>(i)], 0x78) << "column " << 60 + i;
}

TEST_F(CallLogViewTest, ShiftAndTheSeventySevenCharacterCut) {
    std::vector<Key> keys = Repeat(Ext(keys::kRight), 10);
    const std::vector<Shown> seen = Browse(30, keys);
    ExpectPage(seen[0], 30, 1, 0);
    ExpectPage(seen[10], 30, 1, 10);
    // Characters 11 to 87 of line 2, spelled out.
    const std::string line2 = CallLine(2, 30);
    EXPECT_EQ(seen[10].rows[1].substr(0, 77), line2.substr(10, 77));
    EXPECT_EQ(seen[10].rows[1][77], ' ');
    // The separator line is short: shifted by 10 it shows its tail.
    EXPECT_EQ(seen[10].rows[0], ExpectedRow(CallLine(1, 30), 10));
}

TEST_F(CallLogViewTest, RightStopsAt255WhereEveryRowIsBlank) {
    const std::vector<Shown> seen = Browse(30, Repeat(Ext(keys::kRight), 256));
    EXPECT_EQ(seen[255].shift, 255);
    EXPECT_EQ(seen[256].shift, 255);
    for (const std::string& row : seen[255].rows) EXPECT_EQ(row, std::string(78, ' '));
    for (const std::string& a : seen[255].rowAttrs) EXPECT_EQ(a, std::string(78, static_cast<char>(0x87)));
}

// From a state reached with `setup`, one key: the state after it, and
// whether it drew the page again (a mark in the text area survives
// otherwise).  Every extended key writes the indicator again; plain keys
// do nothing at all.
struct KeyCase {
    const char* what;
    std::vector<Key> setup;
    Key key;
    std::int64_t topLine;
    int shift;
    bool redraws;
};

TEST_F(CallLogViewTest, KeyTable) {
    const Key up = Ext(keys::kUp), down = Ext(keys::kDown), left = Ext(keys::kLeft), right = Ext(keys::kRight),
              home = Ext(keys::kHome), end = Ext(keys::kEnd), pgUp = Ext(keys::kPgUp), pgDn = Ext(keys::kPgDn);
    const std::vector<KeyCase> cases = {
        {"Up at the top", {}, up, 1, 0, false},
        {"Up", {down, down}, up, 2, 0, true},
        {"Down", {}, down, 2, 0, true},
        {"Down at the last position", {end}, down, 79, 0, false},
        {"Left at 0", {}, left, 1, 0, false},
        {"Left", {right, right}, left, 1, 1, true},
        {"Right", {}, right, 1, 1, true},
        {"End", {}, end, 79, 0, true},
        {"End at the end", {end}, end, 79, 0, false},
        {"Home", {down, down, down}, home, 1, 0, true},
        {"Home at the top", {}, home, 1, 0, false},
        {"PgUp at the top still redraws", {}, pgUp, 1, 0, true},
        {"PgUp from 26", Repeat(down, 25), pgUp, 6, 0, true},
        {"PgUp from 21", Repeat(down, 20), pgUp, 1, 0, true},
        {"PgUp from 20", Repeat(down, 19), pgUp, 1, 0, true},
        {"PgDn", {}, pgDn, 21, 0, true},
        {"PgDn from 58", Repeat(down, 57), pgDn, 78, 0, true},
        {"PgDn from 59", Repeat(down, 58), pgDn, 79, 0, true},
        {"PgDn from 61", Repeat(down, 60), pgDn, 79, 0, true},
        {"PgDn at the end", {end}, pgDn, 79, 0, false},
        {"Home keeps the shift", {right, down}, home, 1, 1, true},
        {"Ins", {down}, Ext(keys::kIns), 2, 0, false},
        {"F10", {down}, Ext(keys::kF10), 2, 0, false},
        {"Alt+M", {down}, Ext(keys::kAltM), 2, 0, false},
        {"Enter", {down}, Plain(keys::kEnter), 2, 0, false},
        {"letter", {down}, Plain('q'), 2, 0, false},
        {"a plain byte equal to a scan code", {down}, Plain(keys::kUp), 2, 0, false},
        {"space", {down}, Plain(' '), 2, 0, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Key> keys = c.setup;
        keys.push_back(c.key);
        const std::size_t markAt = c.setup.size();
        const std::vector<Shown> seen = Browse(100, keys, [&](int wait) {
            if (static_cast<std::size_t>(wait) == markAt) {
                WriteCell(2, 3, '#', 0x11);
                WriteCell(5, 24, '#', 0x11);
            }
        });
        ASSERT_EQ(seen.size(), keys.size() + 1);
        const Shown& after = seen.back();
        EXPECT_EQ(after.topLine, c.topLine);
        EXPECT_EQ(after.shift, c.shift);
        const bool markKept = after.rows[0][0] == '#';
        EXPECT_EQ(!markKept, c.redraws);
        if (markKept) {
            EXPECT_EQ(after.rows[0].substr(1), seen[markAt].rows[0].substr(1));
            for (std::size_t r = 1; r < 21; ++r) EXPECT_EQ(after.rows[r], seen[markAt].rows[r]);
        } else {
            ExpectPage(after, 100, c.topLine, c.shift);
        }
        // The indicator is written again after every extended key.
        EXPECT_EQ(after.indicator[1] == '#', !c.key.extended);
    }
}

struct PositionCase {
    const char* what;
    int lineCount;
    std::vector<Key> keys;
    std::int64_t topLine;
    int percent;
};

TEST_F(CallLogViewTest, PositionIndicatorAndLastPositions) {
    const Key down = Ext(keys::kDown), end = Ext(keys::kEnd), pgUp = Ext(keys::kPgUp), pgDn = Ext(keys::kPgDn);
    std::vector<Key> to61 = Repeat(down, 60);
    to61.push_back(pgDn);
    const std::vector<PositionCase> cases = {
        {"10 lines: all shown, next separator included", 10, {}, 1, 100},
        {"10 lines: nothing scrolls", 10, {down, end, pgDn}, 1, 100},
        {"20 lines: all shown and no further line", 20, {}, 1, 100},
        {"21 lines: all shown", 21, {down}, 1, 100},
        {"22 lines: lines 1 to 21", 22, {}, 1, 100},
        {"22 lines: Down does nothing", 22, {down}, 1, 100},
        {"100 lines: opening", 100, {}, 1, 22},
        {"100 lines: PgDn", 100, {pgDn}, 21, 42},
        {"100 lines: End", 100, {end}, 79, 100},
        {"100 lines: End, PgUp", 100, {end, pgUp}, 59, 80},
        {"100 lines: PgDn from 61 stops at 79", 100, to61, 79, 100},
        {"200 lines: 22.5 rounds to 22", 200, Repeat(down, 23), 24, 22},
        {"200 lines: 23.5 rounds to 24", 200, Repeat(down, 25), 26, 24},
        {"200 lines: opening", 200, {}, 1, 11},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Shown> seen = Browse(c.lineCount, c.keys);
        const Shown& s = seen.back();
        EXPECT_EQ(s.lineCount, c.lineCount);
        EXPECT_EQ(s.topLine, c.topLine);
        EXPECT_EQ(s.indicator, Indicator(c.percent));
        EXPECT_EQ(s.indicatorAttr, 0x8F);
        ExpectPage(s, c.lineCount, c.topLine, 0);
    }
}

// Runs the view on the selected call with the keys and Esc after them, and
// removes the log; gives what each wait showed and the bytes read by then.
std::vector<Shown> ViewCountingReads(const std::vector<Key>& keys, std::vector<std::int64_t>& bytes) {
    for (const Key& k : keys) Push(k);
    headless::PushKey(keys::kEsc);
    std::vector<Shown> seen;
    headless::OnWait = [&] {
        seen.push_back(Look());
        bytes.push_back(LogView.bytesRead);
    };
    ShowCallLog();
    headless::OnWait = nullptr;
    std::remove(LogPath.c_str());
    return seen;
}

TEST_F(CallLogViewTest, ALongCallPagesExactlyAndEachPageReadsOnlyItsLines) {
    constexpr int kLines = 2000;
    const Fixture f = CallOfLines(kLines);
    const std::int64_t first = f.offsets[2];
    // Bytes of call lines a..b, with the byte after the last CR.
    auto span = [&](int a, int b) { return f.offsets[static_cast<std::size_t>(2 + b)] - f.offsets[static_cast<std::size_t>(1 + a)]; };
    std::vector<Key> keys = {Ext(keys::kEnd), Ext(keys::kPgUp), Ext(keys::kHome), Ext(keys::kPgDn),
                             Ext(keys::kEnd), Ext(keys::kUp)};
    const std::vector<std::int64_t> tops = {1, 1979, 1959, 1, 21, 1979, 1978};
    LogPath = WriteTempFile(f.content);
    SelectCall(first);
    std::vector<std::int64_t> bytes;
    const std::vector<Shown> seen = ViewCountingReads(keys, bytes);
    ASSERT_EQ(seen.size(), tops.size());
    EXPECT_EQ(seen[0].lineCount, kLines);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        SCOPED_TRACE("wait " + std::to_string(i));
        EXPECT_EQ(seen[i].topLine, tops[i]);
        ExpectPage(seen[i], kLines, tops[i], 0);
        if (i > 0) {
            const int top = static_cast<int>(tops[i]);
            // Its own lines, those from the index's mark before them, and
            // at most one read's worth more.
            EXPECT_LE(bytes[i] - bytes[i - 1],
                      span(top, std::min(top + 20, kLines)) + kBytesPerMark + std::int64_t{kPageReadBytes});
        }
    }
    // Home after PgUp is far from anything read before: it had to read
    // its own lines, in one read.
    EXPECT_GE(bytes[3] - bytes[2], span(1, 21));
    EXPECT_LE(bytes[3] - bytes[2], std::int64_t{kPageReadBytes});
}

// ---------------------------------------------------------------- big calls

using testing::kAddressSanitizer;

// What the view showed at one wait for a key.
struct Glance {
    std::int64_t lineCount;
    std::int64_t topLine;
    std::int64_t bytesRead;
    char indicator[7];
    char firstRow[6];  // the start of the page's first row
};

// Opens the view on call 1 in a child process with `room` bytes of
// address space to spare (none: no limit), presses the keys, and gives
// back how the child ended and what it saw at each wait.
testing::IsolatedResult ViewInChild(std::int64_t room, const std::vector<Key>& keys, std::vector<Glance>& glances) {
    for (const Key& k : keys) Push(k);
    headless::PushKey(keys::kEsc);
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const testing::IsolatedResult r = testing::RunIsolated([&] {
        ::close(fds[0]);
        if (room > 0) testing::LimitAddressSpaceGrowth(room);
        headless::OnWait = [&] {
            Glance g{LogView.LineCount, LogView.TopLine, LogView.bytesRead, {}, {}};
            const std::string indicator = RowText(24, 4, 9);
            std::copy_n(indicator.data(), 6, g.indicator);
            const std::string first = RowText(3, 2, 6);
            std::copy_n(first.data(), 5, g.firstRow);
            if (::write(fds[1], &g, sizeof g) != static_cast<ssize_t>(sizeof g)) std::abort();
        };
        ShowCallLog();
    });
    ::close(fds[1]);
    Glance g{};
    while (::read(fds[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g)) glances.push_back(g);
    ::close(fds[0]);
    return r;
}

// A call of 256 MiB of CRs: every two of them an empty line, 2^27 lines.
// Its index must fit in two bytes a line.
TEST_F(CallLogViewTest, ACallOf256MiBOfCrsOpensInTwoBytesALine) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address space limit is not for a sanitized build";
    constexpr std::int64_t kCrs = std::int64_t{256} << 20;
    const std::string head = kSep + "call\r\n";
    LogPath = WriteTempFile(head);
    {
        std::FILE* f = std::fopen(LogPath.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        const std::string crs(1 << 20, '\r');
        for (std::int64_t written = 0; written < kCrs; written += static_cast<std::int64_t>(crs.size()))
            ASSERT_EQ(std::fwrite(crs.data(), 1, crs.size(), f), crs.size());
        ASSERT_EQ(std::fclose(f), 0);
    }
    SelectCall(0);
    // The separator, the empty lines, and the empty line at the end of the
    // file.
    constexpr std::int64_t kLines = 1 + kCrs / 2 + 1;
    std::vector<Glance> seen;
    const testing::IsolatedResult r =
        ViewInChild(2 * kLines, {Ext(keys::kEnd), Ext(keys::kPgUp), Ext(keys::kHome)}, seen);
    std::remove(LogPath.c_str());
    ASSERT_EQ(r.end, testing::IsolatedResult::End::Returned) << r.message;
    ASSERT_EQ(seen.size(), 4u);
    const std::int64_t tops[] = {1, kLines - 21, kLines - 41, 1};
    const char* indicators[] = {"[  0%]", "[100%]", "[100%]", "[  0%]"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("wait " + std::to_string(i));
        EXPECT_EQ(seen[i].lineCount, kLines);
        EXPECT_EQ(seen[i].topLine, tops[i]);
        EXPECT_STREQ(seen[i].indicator, indicators[i]);
        if (i > 0) {
            EXPECT_LE(seen[i].bytesRead - seen[i - 1].bytesRead, kBytesPerMark + 2 * std::int64_t{kPageReadBytes});
        }
    }
    EXPECT_STREQ(seen[1].firstRow, "     ");  // empty lines
    EXPECT_STREQ(seen[3].firstRow, kSep.c_str());  // Home: the separator again
}

// A line of a GiB (a hole in a sparse file, NUL bytes) inside a call: each
// redraw reads what the rows show, not the line.
TEST_F(CallLogViewTest, AGibibyteLineIsReadOnlyAsFarAsTheRowsShow) {
    constexpr std::int64_t kLong = std::int64_t{1} << 30;
    const std::string head = kSep + "call\r\nlong";
    const std::string tail = "\r\nafter the long line\r\n" + kSep + "next\r\n";
    LogPath = WriteTempFile(head);
    {
        const int fd = ::open(LogPath.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const auto at = static_cast<off_t>(static_cast<std::int64_t>(head.size()) - 4 + kLong);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
        ASSERT_EQ(::close(fd), 0);
    }
    SelectCall(0);
    std::vector<Key> keys = Repeat(Ext(keys::kRight), 10);
    keys.push_back(Ext(keys::kLeft));
    std::vector<std::int64_t> bytes;
    const std::vector<Shown> seen = ViewCountingReads(keys, bytes);
    ASSERT_EQ(seen.size(), keys.size() + 1);
    EXPECT_EQ(seen[0].lineCount, 4);
    EXPECT_GT(bytes[0], kLong);  // opening reads the call once, to index it
    const std::string longLine = "long" + std::string(300, '\0');
    const int shifts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("wait " + std::to_string(i));
        EXPECT_EQ(seen[i].rows[1], ExpectedRow(longLine, shifts[i]));
        EXPECT_EQ(seen[i].rows[2], ExpectedRow("after the long line", shifts[i]));
        if (i > 0) {
            EXPECT_LE(bytes[i] - bytes[i - 1], 2 * std::int64_t{kPageReadBytes});
        }
    }
}

TEST_F(CallLogViewTest, ALineOver255BytesIsCutAndTheNextStillFollows) {
    const std::string longLine = std::string(250, 'a') + "BCDEFGHIJK" + std::string(100, 'z');
    const Fixture f = MakeLog({kSep + "call", longLine, "next line", kSep + "next call"});
    LogPath = WriteTempFile(f.content);
    SelectCall(0);
    std::vector<Key> keys = Repeat(Ext(keys::kRight), 250);
    for (const Key& k : keys) Push(k);
    headless::PushKey(keys::kEsc);
    Shown first, last;
    std::size_t waits = 0;
    headless::OnWait = [&] {
        if (waits == 0) first = Look();
        last = Look();
        ++waits;
    };
    ShowCallLog();
    std::remove(LogPath.c_str());
    EXPECT_EQ(first.lineCount, 4);
    EXPECT_EQ(first.rows[1], std::string(77, 'a').append(" "));
    EXPECT_EQ(first.rows[2], ExpectedRow("next line", 0));
    EXPECT_EQ(last.rows[1], ExpectedRow("BCDEF", 0));  // characters 251 to 255
}

TEST_F(CallLogViewTest, ControlBytesInALineShowAsTheirGlyphs) {
    // A caller's text: nothing in it may ring, step back or move a row.
    const Fixture f = MakeLog({kSep + "call", "ring\x07\x07here", "ab\x08X", "lf\nin", kSep + "next"});
    LogPath = WriteTempFile(f.content);
    SelectCall(0);
    headless::PushExtended(keys::kRight);
    headless::PushKey(keys::kEsc);
    std::vector<Shown> seen;
    headless::OnWait = [&] { seen.push_back(Look()); };
    ShowCallLog();
    std::remove(LogPath.c_str());
    EXPECT_EQ(headless::Stats().bells, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rows[1], ExpectedRow("ring\x07\x07here", 0));
    EXPECT_EQ(seen[0].rows[2], ExpectedRow("ab\x08X", 0));
    EXPECT_EQ(seen[0].rows[3], ExpectedRow("lf\nin", 0));
    EXPECT_EQ(seen[0].rows[4], ExpectedRow(kSep + "next", 0));
    EXPECT_EQ(seen[1].rows[3], ExpectedRow("lf\nin", 1));
}

TEST_F(CallLogViewTest, InformationWindowsOpenOverTheViewAndGiveItBack) {
    for (std::uint8_t code : {keys::kF1, keys::kF2, keys::kAltF1}) {
        SCOPED_TRACE(int(code));
        std::string page, attrs;
        bool windowShown = false;
        const std::vector<Shown> seen = Browse(100, {Ext(keys::kDown), Ext(code), Ext(keys::kAltM)}, [&](int wait) {
            if (wait == 1) {
                page = headless::DumpText();
                attrs = headless::DumpAttributes();
            } else if (wait == 2) {
                windowShown = headless::DumpText() != page;
            } else if (wait == 3) {
                EXPECT_EQ(headless::DumpText(), page);
                EXPECT_EQ(headless::DumpAttributes(), attrs);
            }
        });
        EXPECT_TRUE(windowShown);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[3].topLine, 2);  // Alt+M went to the window, not to the view
    }
}

TEST_F(CallLogViewTest, EscGivesTheScreenBackAndClosesTheFile) {
    WriteAt(20, 12, "under the view");
    const std::string text = headless::DumpText();
    int fd = -1;
    Browse(50, {Ext(keys::kPgDn)}, [&](int) { fd = LogView.fd; });
    EXPECT_GE(fd, 0);
    EXPECT_EQ(LogView.fd, -1);
    errno = 0;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // the descriptor is closed
    EXPECT_EQ(errno, EBADF);
    // Row 25 keeps the wait text's blanks; the rest is as it was.
    const std::string now = headless::DumpText();
    EXPECT_EQ(now.substr(0, 24 * 81), text.substr(0, 24 * 81));
}

TEST_F(CallLogViewTest, AMissingLogEndsTheProgramBeforeAnyWindow) {
    LogPath = ::testing::TempDir() + "no_such_log_" + std::to_string(::getpid()) + ".log";
    SelectCall(0);
    const testing::IsolatedResult r = testing::RunIsolated([] { ShowCallLog(); });
    ASSERT_EQ(r.end, testing::IsolatedResult::End::Fatal);
    EXPECT_EQ(r.code, ENOENT);
    EXPECT_NE(r.message.find("no_such_log_"), std::string::npos) << r.message;
    for (int i = 0; i < kScreenCells; ++i) ASSERT_TRUE(r.console.cells[i] == Console.cells[i]) << "cell " << i;
}

TEST_F(CallLogViewTest, AReadErrorEndsTheProgramWithItsNumber) {
    // A directory opens for reading but cannot be read.
    LogPath = ::testing::TempDir();
    struct stat st {};
    ASSERT_EQ(::stat(LogPath.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 0) << "the directory must look non-empty for a read to be tried";
    SelectCall(0);
    const testing::IsolatedResult r = testing::RunIsolated([] { ShowCallLog(); });
    ASSERT_EQ(r.end, testing::IsolatedResult::End::Fatal);
    EXPECT_EQ(r.code, EISDIR);
}

// The Alt+X exit from the view: the file first, the view's window, then the
// list, the bars and the dialog, and the exit screen with code 0.
TEST_F(CallLogViewTest, AltXClosesEverythingInOrderAndEndsWithCodeZero) {
    const Fixture f = CallOfLines(40);
    LogPath = WriteTempFile(f.content);
    Calls.records.assign(3, CallRecord{});
    Calls[1].StartOffset = 0;
    Calls[2].StartOffset = f.offsets[2];
    CallCount = 2;
    TopBarWindow = OpenWindow(1, 1, 79, 0, "", kBlack, kLightGrey, FrameBlank);
    BottomBarWindow = OpenWindow(1, 25, 79, 0, "", kBlack, kLightGrey, FrameBlank);
    DateDialogWindow = OpenWindow(28, 10, 24, 4, "", kWhite, kLightGrey, FrameDouble | WithShadow);
    headless::PushExtended(keys::kDown);   // in the list: the second call
    headless::PushKey(keys::kEnter);
    headless::PushExtended(keys::kPgDn);   // in the view
    headless::PushExtended(keys::kAltX);
    headless::PushKey('z');  // never read

    const testing::IsolatedResult r = testing::RunIsolated([] {
        const WindowBlock* list = nullptr;
        std::int64_t topLine = 0;
        headless::OnWait = [&] {
            list = CallListWindow.block();
            topLine = LogView.TopLine;
        };
        const WindowBlock* top = TopBarWindow.block();
        const WindowBlock* bottom = BottomBarWindow.block();
        const WindowBlock* dialog = DateDialogWindow.block();
        const auto report = headless::OnExit;
        headless::OnExit = [&, report](int code) {
            std::string line = testing::CloseOrder({{list, 'L'}, {top, 'T'}, {bottom, 'B'}, {dialog, 'D'}}) + "|";
            const auto& closed = testing::ClosedWindows();
            // The view's own window: the first closed, over rows 2-24,
            // after the log was closed.
            const bool viewFirst = !closed.empty() && closed[0].x == 1 && closed[0].y == 2 && closed[0].w == 79 &&
                                   closed[0].h == 22 && !closed[0].logFileOpen;
            line += viewFirst ? "view" : "????";
            line += "|" + std::to_string(topLine) + "|" + std::to_string(headless::KeysLeft());
            for (std::size_t i = 0; i < line.size(); ++i)
                WriteCell(1 + static_cast<int>(i), 20, static_cast<std::uint8_t>(line[i]), 0x07);
            report(code);
        };
        ShowCallList();
    });
    std::remove(LogPath.c_str());
    ASSERT_EQ(r.end, testing::IsolatedResult::End::Exited);
    EXPECT_EQ(r.code, 0);
    const std::string row20 = headless::RowText(r.console, 20, 1, 18);
    EXPECT_EQ(row20, "?LTBD|view|19|1   ");
    const std::string row3 = headless::RowText(r.console, 3);
    EXPECT_NE(row3.find("Velkora Log Viewer"), std::string::npos) << row3;
}

}  // namespace
}  // namespace vellogv
