// The information windows, run headless: what each shows while it waits,
// and that one whole key press closes it and gives back the screen and
// CurrentAttr.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <string>
#include <vector>

#include "support/forbid_process_end.h"
#include "analysis/call_table.h"
#include "console/attributes.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"
#include "screens/date_dialog.h"
#include "screens/info_windows.h"

namespace vellogv {
namespace {

using headless::PushExtended;
using headless::PushKey;

// Screen coordinates here are 1-based while cells is a flat row-major array, so (21, 7) reads
// index 6 * kScreenColumns + 20. There is no range check: column 0 would read the last cell of the
// row above.
Cell CellOf(const ConsoleState& c, int x, int y) { return c.cells[(y - 1) * kScreenColumns + (x - 1)]; }

// Both x1 and x2 are included, so callers pass start + length - 1 as the last column; an x2 below
// x1 gives an empty string. The bytes come out as the cells hold them, which is why expected texts
// go through _cp before they are compared.
std::string Text(const ConsoleState& c, int y, int x1, int x2) {
    std::string out;
    for (int x = x1; x <= x2; ++x) out.push_back(static_cast<char>(CellOf(c, x, y).ch));
    return out;
}

// Compares characters and attributes only. The cursor and whatever else ConsoleState holds are
// left out, so a test that cares about the cursor checks it separately.
bool SameCells(const ConsoleState& a, const ConsoleState& b) {
    for (int i = 0; i < kScreenCells; ++i)
        if (!(a.cells[i] == b.cells[i])) return false;
    return true;
}

// A colour the screens never use, so a window that forgets to put it back
// cannot pass by chance.
constexpr std::uint8_t kCallerAttr = 0x5A;

struct Window {
    const char* name;
    void (*show)();
    // Corner cells, all four belonging to the frame, so the interior runs from x1 + 1 to x2 - 1
    // and the shadow falls on column x2 + 1 and row y2 + 1.
    int x1, y1, x2, y2;  // the frame
    std::uint8_t attr;
    std::string title;
    // Column of the title's first byte, which is its leading blank. The blanks around the words
    // are part of the title and are checked with it.
    int titleX;
};

const Window kWindows[] = {
    {"error statistics", ShowErrorStatistics, 38, 3, 78, 10, attr::kDialogWindow, std::string(" Статистика ошибок "_cp), 49},
    {"help", ShowHelp, 22, 7, 58, 20, attr::kHelpWindow, std::string(" Помощь "_cp), 37},
    {"about", ShowAbout, 23, 7, 59, 19, attr::kDialogWindow, std::string(" О программе "_cp), 35},
};

class InfoWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // Tests that loop over windows or keys call this again for every case, so each case begins
    // with a fresh screen, fresh globals and an empty list of snapshots. It also ends the life of
    // any reference Show returned earlier, since shown is cleared.
    void Start() {
        headless::Install();
        // Neighbouring cells get different letters and colours, so a cell restored from the wrong
        // place shows. At (1, 1) the letter is 'A' + 4 = 'E' and the attribute 0x80 | 0x30 | 0x02
        // = 0xB2. The top bit is set in every cell, so a shadow, which keeps only the low four
        // bits, always differs from what it covers.
        for (int y = 1; y <= kScreenRows; ++y)
            for (int x = 1; x <= kScreenColumns; ++x)
                WriteCell(x, y, static_cast<std::uint8_t>('A' + (x * 3 + y) % 26),
                          static_cast<std::uint8_t>(0x80 | ((x + 2 * y) % 8) << 4 | ((x + y) % 16)));
        CurrentAttr = kCallerAttr;
        // The second call is the selected one; the first has other counts,
        // so showing the wrong record shows.
        Calls.records.assign(3, CallRecord{});
        // Calls are numbered from 1: of the three records, slot 0 stands unused.
        Calls[1].ScriptErrors = 11;
        Calls[1].PasswordErrors = 22;
        Calls[1].FileOpenErrors = 33;
        Calls[1].OtherErrors = 44;
        Calls[2].ScriptErrors = 5;
        Calls[2].PasswordErrors = 10000;
        Calls[2].FileOpenErrors = -3;
        // Cut to 16 bits, this would show as 25536.
        Calls[2].OtherErrors = -40000;  // beyond 16 bits: must not wrap
        CallCount = 2;
        SelectedCall = 2;
        LogCreatedDate.clear();
        LogUpdatedDate.clear();
        // Must come after the pattern is painted and before a window opens: it is the reference
        // both for the restored screen and for the cells under a shadow.
        background = Console;
        shown.clear();
        testing::ForbidProcessEnd();
        // Copies the whole console at each wait for a key, because the window has already erased
        // itself by the time its function returns.
        headless::OnWait = [this] { shown.push_back(Console); };
    }

    // Opens the window, closing it with a plain key, and gives what it
    // showed while it waited.
    const ConsoleState& Show(void (*show)()) {
        // The key has to be queued first, as show() does not return until a key has closed the
        // window.
        PushKey('q');
        show();
        EXPECT_EQ(shown.size(), 1u);
        return shown.back();
    }

    ConsoleState background{};
    std::vector<ConsoleState> shown;
};

TEST_F(InfoWindowsTest, FrameTitleAndShadow) {
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        Start();
        const ConsoleState& s = Show(w.show);
        EXPECT_EQ(CellOf(s, w.x1, w.y1), (Cell{0xC9, w.attr}));
        EXPECT_EQ(CellOf(s, w.x2, w.y1), (Cell{0xBB, w.attr}));
        EXPECT_EQ(CellOf(s, w.x1, w.y2), (Cell{0xC8, w.attr}));
        EXPECT_EQ(CellOf(s, w.x2, w.y2), (Cell{0xBC, w.attr}));
        EXPECT_EQ(CellOf(s, w.x1, w.y1 + 1), (Cell{0xBA, w.attr}));
        EXPECT_EQ(CellOf(s, w.x1 + 1, w.y1 + 1), (Cell{' ', w.attr}));
        // For the help window the title of 8 bytes covers columns 37 to 44, so columns 36 and 45
        // must still be the top edge.
        const int titleEnd = w.titleX + static_cast<int>(w.title.size()) - 1;
        EXPECT_EQ(Text(s, w.y1, w.titleX, titleEnd), w.title);
        for (int x = w.titleX; x <= titleEnd; ++x) EXPECT_EQ(CellOf(s, x, w.y1).attr, w.attr);
        EXPECT_EQ(CellOf(s, w.titleX - 1, w.y1), (Cell{0xCD, w.attr}));
        EXPECT_EQ(CellOf(s, titleEnd + 1, w.y1), (Cell{0xCD, w.attr}));

        // A shadow keeps the character beneath it and clears the upper half of the attribute: 0xB2
        // becomes 0x02.
        auto shadowed = [&](int x, int y) {
            Cell under = CellOf(background, x, y);
            return Cell{under.ch, static_cast<std::uint8_t>(under.attr & 0x0F)};
        };
        // The shadow is offset by one cell down and right. For the help window this loop covers
        // column 59, rows 8 to 21, including the corner, and the next covers row 21, columns 23 to
        // 58.
        for (int y = w.y1 + 1; y <= w.y2 + 1; ++y) EXPECT_EQ(CellOf(s, w.x2 + 1, y), shadowed(w.x2 + 1, y)) << "row " << y;
        for (int x = w.x1 + 1; x <= w.x2; ++x) EXPECT_EQ(CellOf(s, x, w.y2 + 1), shadowed(x, w.y2 + 1)) << "column " << x;
        // The two cells the offset leaves out, beside the top right corner and below the bottom
        // left one, must keep the background.
        EXPECT_EQ(CellOf(s, w.x2 + 1, w.y1), CellOf(background, w.x2 + 1, w.y1));
        EXPECT_EQ(CellOf(s, w.x1, w.y2 + 1), CellOf(background, w.x1, w.y2 + 1));
    }
}

// Every kind of key closes every window, and only that one key press is
// taken: the next key read is the next key typed, not a left-over scan code.
TEST_F(InfoWindowsTest, AnyWholeKeyClosesAndGivesTheScreenBack) {
    struct Key {
        bool extended;
        std::uint8_t code;
    };
    const Key keyList[] = {
        {false, 'a'}, {false, keys::kEnter}, {false, keys::kEsc}, {true, keys::kF1},
        {true, keys::kF2}, {true, keys::kAltX}, {true, keys::kLeft}, {true, keys::kAltM},
    };
    for (const Window& w : kWindows)
        for (const Key& k : keyList) {
            SCOPED_TRACE(::testing::Message() << w.name << (k.extended ? " extended " : " plain ") << int(k.code));
            Start();
            if (k.extended) PushExtended(k.code);
            else PushKey(k.code);
            // A marker behind the closing key: it must still be queued afterwards and be the next
            // key read.
            PushKey('Z');
            w.show();
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_TRUE(SameCells(Console, background));
            EXPECT_EQ(CurrentAttr, kCallerAttr);
            // Fatal on purpose, so that GetKey is not called on an empty queue.
            ASSERT_EQ(headless::KeysLeft(), 1u);
            EXPECT_EQ(GetKey(), 'Z');
        }
}

// Alt+M's scan code is the byte of "2"; were it left behind, the dialog
// would take it as a digit and the day 05 would become 25.
TEST_F(InfoWindowsTest, AnExtendedKeyDoesNotReachTheDialog) {
    // Five keys give five waits: the dialog waits at 0, 2 and 4, and the windows opened by F1 and
    // Alt+F1 wait at 1 and 3, each closed by Alt+M. Alt+X then ends the dialog.
    AnalysisDate = {5, 3, 2001};
    PushExtended(keys::kF1);
    PushExtended(keys::kAltM);
    PushExtended(keys::kAltF1);
    PushExtended(keys::kAltM);
    PushExtended(keys::kAltX);
    RunDateDialog();
    ASSERT_EQ(shown.size(), 5u);
    for (std::size_t i : {2u, 4u}) {
        EXPECT_EQ(Text(shown[i], 12, 36, 45), "05/03/2001") << "wait " << i;
        // Column 36 is the first digit of the day, where a stray "2" would have been typed and
        // moved the cursor on.
        EXPECT_EQ(shown[i].cursorX, 36);
        EXPECT_TRUE(SameCells(shown[i], shown[0]));
    }
}

TEST_F(InfoWindowsTest, ErrorStatisticsOfTheSelectedCall) {
    const ConsoleState& s = Show(ShowErrorStatistics);
    struct Row {
        int y;
        std::string label;
        // Padded on the left to four characters; longer numbers grow to the right. "-40000" fills
        // columns 72 to 77, the last one inside the frame.
        std::string number;  // from column 72
    };
    const Row rows[] = {
        {5, std::string("Ошибки при выполении скриптов"_cp), "   5"},
        {6, std::string("Неверно набранный пароль"_cp), "10000"},
        {7, std::string("Ошибки при открытии файлов"_cp), "  -3"},
        {8, std::string("Прочие ошибки"_cp), "-40000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << r.y);
        const int labelEnd = 41 + static_cast<int>(r.label.size()) - 1;
        const int numberEnd = 72 + static_cast<int>(r.number.size()) - 1;
        EXPECT_EQ(Text(s, r.y, 41, labelEnd), r.label);
        EXPECT_EQ(Text(s, r.y, 72, numberEnd), r.number);
        for (int x = 39; x <= 77; ++x) {
            const bool written = (x >= 41 && x <= labelEnd) || (x >= 72 && x <= numberEnd);
            // The padding blanks of a number count as written and carry the text colour; the gap
            // between label and number keeps the window's.
            EXPECT_EQ(CellOf(s, x, r.y).attr, written ? attr::kInfoText : attr::kDialogWindow) << "column " << x;
            if (!written) {
                EXPECT_EQ(CellOf(s, x, r.y).ch, ' ') << "column " << x;
            }
        }
    }
    for (int y : {4, 9}) EXPECT_EQ(Text(s, y, 39, 77), std::string(39, ' '));
}

TEST_F(InfoWindowsTest, HelpRows) {
    const ConsoleState& s = Show(ShowHelp);
    struct Row {
        std::string key;  // columns 25..33, right-aligned
        std::string description;
    };
    const Row rows[] = {
        {"       F2", std::string("Статистика ошибок"_cp)},
        {"   Alt+F1", std::string("О программе"_cp)},
        {"     Left", std::string("В лево"_cp)},
        {"    Right", std::string("В право"_cp)},
        {"       Up", std::string("Вверх"_cp)},
        {"     Down", std::string("Вниз"_cp)},
        {"     Home", std::string("В начало"_cp)},
        {"      End", std::string("В конец"_cp)},
        {"  Page Up", std::string("На станицу вверх"_cp)},
        {"Page Down", std::string("На страницу вниз"_cp)},
    };
    for (int i = 0; i < 10; ++i) {
        const Row& r = rows[i];
        const int y = 9 + i;
        SCOPED_TRACE(::testing::Message() << "row " << y);
        const int descriptionEnd = 39 + static_cast<int>(r.description.size()) - 1;
        EXPECT_EQ(Text(s, y, 25, 33), r.key);
        EXPECT_EQ(Text(s, y, 39, descriptionEnd), r.description);
        // Later conditions override the window colour for the two text columns. The key column is
        // coloured over its full nine cells, the description only as far as its text reaches.
        for (int x = 23; x <= 57; ++x) {
            std::uint8_t expected = attr::kHelpWindow;
            if (x >= 25 && x <= 33) expected = attr::kHelpKeyName;  // leading blanks too
            if (x >= 39 && x <= descriptionEnd) expected = attr::kHelpDescription;
            EXPECT_EQ(CellOf(s, x, y).attr, expected) << "column " << x;
        }
        EXPECT_EQ(Text(s, y, 34, 38), "     ");
    }
    for (int y : {8, 19}) EXPECT_EQ(Text(s, y, 23, 57), std::string(35, ' '));
}

TEST_F(InfoWindowsTest, AboutTexts) {
    // Only the update date is set, and the fixed texts must keep their rows regardless. Rows 16
    // and 17, which hold the dates, are left to AboutDateLines.
    LogUpdatedDate.assign("05-Mar-2001");
    const ConsoleState& s = Show(ShowAbout);
    struct Line {
        int y, x;
        std::string text;
    };
    const Line lines[] = {
        {9, 31, "Log Viewer for Velkora"},
        {11, 35, std::string("Версия 0.1бета"_cp)},
        {12, 34, std::string("08 Августа, 2001"_cp)},
    };
    for (const Line& l : lines) {
        const int end = l.x + static_cast<int>(l.text.size()) - 1;
        EXPECT_EQ(Text(s, l.y, l.x, end), l.text);
        for (int x = 24; x <= 58; ++x) {
            const bool written = x >= l.x && x <= end;
            EXPECT_EQ(CellOf(s, x, l.y).attr, written ? attr::kInfoText : attr::kDialogWindow)
                << "row " << l.y << " column " << x;
        }
    }
    // The credit line: some text from column 26, inside the frame.
    EXPECT_NE(CellOf(s, 26, 14).ch, ' ');
    EXPECT_EQ(CellOf(s, 26, 14).attr, attr::kInfoText);
    EXPECT_EQ(CellOf(s, 25, 14), (Cell{' ', attr::kDialogWindow}));
    EXPECT_EQ(CellOf(s, 59, 14), (Cell{0xBA, attr::kDialogWindow}));
    // 35 is the width of the interior, columns 24 to 58.
    for (int y : {8, 10, 13, 15, 18}) EXPECT_EQ(Text(s, y, 24, 58), std::string(35, ' ')) << "row " << y;
}

// Each date line is shown when its date is known and left out alone when it
// is not; the other line keeps its row.
TEST_F(InfoWindowsTest, AboutDateLines) {
    struct Case {
        const char* created;
        const char* updated;
    };
    // The creation date is the log's text: control bytes in it are glyphs.
    const Case cases[] = {{"", ""},           {"01-Mar-2001", ""},          {"", "05-Mar-2001"},
                          {"01-Mar-2001", "31-Dec-1999"}, {"\a\b\n\r-Mar-01", ""}};
    const std::string createdLabel("Дата создания лога: "_cp);
    const std::string updatedLabel("Дата посл. обновл.: "_cp);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "created '" << c.created << "' updated '" << c.updated << "'");
        Start();
        LogCreatedDate.assign(c.created);
        LogUpdatedDate.assign(c.updated);
        const ConsoleState& s = Show(ShowAbout);
        struct Expect {
            int y;
            std::string line;
        };
        const Expect rows[] = {
            {16, *c.created ? createdLabel + c.created : std::string()},
            {17, *c.updated ? updatedLabel + c.updated : std::string()},
        };
        for (const Expect& e : rows) {
            // An empty line gives end = 25, so no column counts as written and the whole row must
            // be blank in the window colour. A label of 20 bytes with a date of 11 ends at column
            // 56.
            const int end = 26 + static_cast<int>(e.line.size()) - 1;
            std::string expected(35, ' ');
            // Offset 2 in the row is column 26. Replacing as many blanks as the line has bytes
            // keeps the row at 35 characters.
            expected.replace(2, e.line.size(), e.line);
            EXPECT_EQ(Text(s, e.y, 24, 58), expected) << "row " << e.y;
            for (int x = 24; x <= 58; ++x) {
                const bool written = x >= 26 && x <= end;
                EXPECT_EQ(CellOf(s, x, e.y).attr, written ? attr::kInfoText : attr::kDialogWindow)
                    << "row " << e.y << " column " << x;
            }
        }
        // The "\a" in the last case must land in a cell as a character and not sound the bell.
        EXPECT_EQ(headless::Stats().bells, 0);
    }
}

}  // namespace
}  // namespace vellogv
