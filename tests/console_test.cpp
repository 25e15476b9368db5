// The emulated console: text output, cursor rules, colours, key model.
#include <gtest/gtest.h>

#include "console/attributes.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/key_codes.h"
#include "console/text.h"

namespace vellogv {
namespace {

// Every test works on the same console state, Console and CurrentAttr, which live outside the
// fixture. GoogleTest runs SetUp before each test, so the headless backend is installed anew each
// time. Tests then drive the console calls and read the result back through ReadCell, RowText,
// Stats and the cursor fields.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { headless::Install(); }
};

TEST_F(ConsoleTest, WriteAtWritesInCurrentAttrAndLeavesCursorAfterText) {
    CurrentAttr = 0x78;
    WriteAt(66, 25, "Подождите.."_cp);
    // The text has 11 characters, so it must fill columns 66 to 76 and leave the cursor on 77. One
    // cell per character is the point: nine of them are Cyrillic letters, which would take two
    // cells each if written as UTF-8 bytes.
    EXPECT_EQ(headless::RowText(25, 66, 76), std::string("Подождите.."_cp));
    for (int x = 66; x <= 76; ++x) EXPECT_EQ(ReadCell(x, 25).attr, 0x78) << x;
    // The cell after the text must stay blank, which catches output running longer than the cursor
    // position suggests.
    EXPECT_EQ(ReadCell(77, 25).ch, ' ');
    EXPECT_EQ(Console.cursorX, 77);
    EXPECT_EQ(Console.cursorY, 25);
}

// One row of the table: where the cursor starts, what is written, and where the cursor and the
// text must end up.
struct ControlCase {
    const char* name;
    int startX, startY;
    std::string text;
    int endX, endY;
    std::string rowAfter;  // row endY's first columns afterwards (or the start row)
};

// Bytes 7, 8, 10 and 13, the wrap after column 80 and the column-1 stop.
TEST_F(ConsoleTest, ControlBytesMoveTheCursorAsOnDos) {
    // Coordinates are 1-based. In the LF case "a" lands in column 3 and the cursor moves to 4; LF
    // keeps that column, so "b" goes to column 4 of row 2 and the cursor ends on 5. In the wrap
    // case "x" and "y" take columns 79 and 80, and "z" opens row 2.
    const ControlCase cases[] = {
        {"bell writes nothing", 1, 1, "a\ab", 3, 1, "ab "},
        {"backspace steps left", 1, 1, "abc\bX", 4, 1, "abX"},
        {"backspace stops at column 1", 1, 1, "\b\bZ", 2, 1, "Z  "},
        {"CR goes to column 1", 1, 1, "abc\rX", 2, 1, "Xbc"},
        {"LF goes down only", 3, 1, "a\nb", 5, 2, "   b "},
        {"CR LF is a line end", 5, 1, "a\r\nb", 2, 2, "b  "},
        {"wrap after column 80", 79, 1, "xyz", 2, 2, "z  "},
    };
    for (const auto& c : cases) {
        // The cases share rows, so each needs a fresh screen: the expected "Z  " would read "ZbX"
        // with the previous case's text still there.
        headless::Install();
        MoveCursor(c.startX, c.startY);
        WriteText(c.text);
        EXPECT_EQ(Console.cursorX, c.endX) << c.name;
        EXPECT_EQ(Console.cursorY, c.endY) << c.name;
        // The length of rowAfter sets how many columns are compared, so trailing blanks in it are
        // checks too.
        EXPECT_EQ(headless::RowText(c.endY, 1, static_cast<int>(c.rowAfter.size())), c.rowAfter) << c.name;
    }
}

TEST_F(ConsoleTest, TheBellRingsAtMostOncePerKey) {
    headless::Install();
    WriteText("\a\a");
    WriteAt(1, 2, "x\a");
    // Three bell bytes in two separate writes count as one ring, as no key has been read in
    // between.
    EXPECT_EQ(headless::Stats().bells, 1);
    // An extended key takes two GetKey calls but is one key press, so the four bells so far plus
    // these two give a total of 2.
    headless::PushExtended(72);
    GetKey();
    GetKey();  // the scan code: still the same key
    WriteText("\a\a");
    EXPECT_EQ(headless::Stats().bells, 2);
}

TEST_F(ConsoleTest, GlyphTextDrawsControlBytesAsTheirGlyphs) {
    headless::Install();
    MoveCursor(3, 1);
    WriteGlyphs("a\a\b\n\rb");
    // Six bytes from column 3 fill columns 3 to 8, control bytes included, so the cursor stops on
    // 9 in the same row.
    EXPECT_EQ(Console.cursorX, 9);
    EXPECT_EQ(Console.cursorY, 1);
    EXPECT_EQ(headless::RowText(1, 3, 8), "a\a\b\n\rb");
    EXPECT_EQ(headless::Stats().bells, 0);
    // Padded, and wrapped after column 80, as WriteText does.
    WriteGlyphs("\a", 3);
    EXPECT_EQ(headless::RowText(1, 9, 11), "  \a");
    // The first two glyphs take columns 79 and 80; the third wraps to column 1 of row 2, leaving
    // the cursor on 2.
    WriteGlyphsAt(79, 1, "\n\r\b");
    EXPECT_EQ(headless::RowText(1, 79, 80), "\n\r");
    EXPECT_EQ(headless::RowText(2, 1, 1), "\b");
    EXPECT_EQ(Console.cursorX, 2);
    EXPECT_EQ(Console.cursorY, 2);
    EXPECT_EQ(headless::Stats().bells, 0);
}

TEST_F(ConsoleTest, LineFeedOnRow25ScrollsWithBlankBottomRowInCurrentAttr) {
    CurrentAttr = 0x07;
    WriteAt(1, 1, "top");
    WriteAt(1, 2, "second");
    WriteAt(1, 25, "bottom");
    // The attribute changes just before the scroll, so the new bottom row (0x1E) can be told from
    // the rows moved up, which keep 0x07.
    CurrentAttr = 0x1E;
    WriteText("\n");
    EXPECT_EQ(headless::RowText(1, 1, 6), "second");
    EXPECT_EQ(headless::RowText(24, 1, 6), "bottom");
    EXPECT_EQ(headless::RowText(25, 1, 6), "      ");
    EXPECT_EQ(ReadCell(1, 25).attr, 0x1E);
    EXPECT_EQ(ReadCell(1, 24).attr, 0x07);
    EXPECT_EQ(Console.cursorY, 25);
    // LF keeps the column even when it scrolls: "bottom" ended on column 6, so the cursor stays on
    // 7.
    EXPECT_EQ(Console.cursorX, 7);
}

TEST_F(ConsoleTest, WritingTheLastCellScrollsTheScreen) {
    WriteAt(1, 1, "first");
    // The wrap happens at once, not on the next character: the "x" is already on row 24 when
    // WriteAt returns, and "first" has left the top.
    WriteAt(80, 25, "x");
    EXPECT_EQ(headless::RowText(24, 80, 80), "x");
    EXPECT_EQ(headless::RowText(25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(headless::RowText(1, 1, 5), "     ");
    EXPECT_EQ(Console.cursorX, 1);
    EXPECT_EQ(Console.cursorY, 25);
}

TEST_F(ConsoleTest, FieldWidthsPadOnTheLeftAndNeverCut) {
    struct Case {
        std::string expected;
        // A plain function pointer is enough because the lambdas capture nothing; each one picks a
        // WriteText overload by its argument type.
        void (*write)();
    };
    // A width smaller than the text has no effect, as with "abc" in 2. The lowest long long is
    // built as a subtraction because its magnitude does not fit in a long long literal.
    const Case cases[] = {
        {"   5", [] { WriteText(5, 4); }},
        {"  -7", [] { WriteText(-7, 4); }},
        {"12345", [] { WriteText(12345, 4); }},
        {"0", [] { WriteText(0, 0); }},
        {"-9223372036854775808", [] { WriteText(static_cast<long long>(-9223372036854775807LL - 1), 0); }},
        {"     x", [] { WriteText('x', 6); }},
        {"abc", [] { WriteText(std::string_view("abc"), 2); }},
        {"      ", [] { WriteText(std::string_view(" "), 6); }},
    };
    for (const auto& c : cases) {
        headless::Install();
        MoveCursor(1, 3);
        c.write();
        EXPECT_EQ(headless::RowText(3, 1, static_cast<int>(c.expected.size())), c.expected);
        EXPECT_EQ(Console.cursorX, 1 + static_cast<int>(c.expected.size())) << c.expected;
    }
}

TEST_F(ConsoleTest, MoveCursorOffScreenLeavesTheCursor) {
    MoveCursor(10, 12);
    // One bad coordinate rejects the whole move: {81, 5} must not change the row to 5.
    const int offScreen[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}, {1000, 12}};
    for (const auto& p : offScreen) {
        MoveCursor(p[0], p[1]);
        EXPECT_EQ(Console.cursorX, 10);
        EXPECT_EQ(Console.cursorY, 12);
    }
    // WriteAt to an off-screen place writes where the cursor stood.
    WriteAt(0, 0, "Q");
    EXPECT_EQ(ReadCell(10, 12).ch, 'Q');
}

TEST_F(ConsoleTest, SetForegroundKeepsTheBackgroundAndClearsOrSetsBit7) {
    // The low four bits are replaced, bits 4 to 6 stay, and bit 7 follows the colour alone. Thus
    // 0x87 with 4 gives 0x04, while 0x30 with 30 gives 0x30 + 0x0E + 0x80 = 0xBE.
    const struct { std::uint8_t before; int colour; std::uint8_t after; } cases[] = {
        {0x70, 4, 0x74}, {0x87, 4, 0x04}, {0x87, 15, 0x0F}, {0x30, 16 + 14, 0xBE}, {0xFF, 0, 0x70},
    };
    for (const auto& c : cases) {
        CurrentAttr = c.before;
        SetForeground(c.colour);
        EXPECT_EQ(CurrentAttr, c.after) << int(c.before) << " " << c.colour;
    }
}

TEST_F(ConsoleTest, ClearScreenFillsEveryCellAndHomesTheCursor) {
    WriteAt(40, 12, "junk");
    CurrentAttr = 0x87;
    ClearScreen();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(ReadCell(x, y), (Cell{' ', 0x87}));
    EXPECT_EQ(Console.cursorX, 1);
    EXPECT_EQ(Console.cursorY, 1);
}

TEST_F(ConsoleTest, WriteCellChangesNeitherCursorNorCurrentAttr) {
    CurrentAttr = 0x1F;
    MoveCursor(3, 4);
    // The attribute is passed in, so it must reach the cell without passing through CurrentAttr.
    WriteCell(70, 20, 0xC9, 0x8F);
    EXPECT_EQ(ReadCell(70, 20), (Cell{0xC9, 0x8F}));
    EXPECT_EQ(CurrentAttr, 0x1F);
    EXPECT_EQ(Console.cursorX, 3);
    EXPECT_EQ(Console.cursorY, 4);
}

TEST_F(ConsoleTest, ExtendedKeyComesAsZeroThenScanCode) {
    // Enter sits between two extended keys to show that a waiting scan code is delivered before
    // the next key press is taken.
    headless::PushExtended(keys::kAltX);
    headless::PushKey(keys::kEnter);
    headless::PushExtended(keys::kF1);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), 0x2D);
    EXPECT_EQ(GetKey(), 13);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), 0x3B);
    // Only three key presses were taken from the script.
    EXPECT_EQ(headless::Stats().keysRead, 3);
}

TEST_F(ConsoleTest, CursorAndBlinkSwitches) {
    // Off comes before on in both pairs, so the second check cannot pass merely because the switch
    // was on from the start.
    CursorOff();
    EXPECT_FALSE(Console.cursorVisible);
    CursorOn();
    EXPECT_TRUE(Console.cursorVisible);
    BlinkOff();
    EXPECT_FALSE(Console.blinkEnabled);
    BlinkOn();
    EXPECT_TRUE(Console.blinkEnabled);
}

}  // namespace
}  // namespace vellogv
