// Framed windows: drawing, the saved block, and giving the screen back.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/headless_backend.h"
#include "console/text.h"
#include "console/windows.h"

namespace vellogv {
namespace {

// A screen where every cell differs, so a wrongly restored cell shows.
void FillPattern() {
    // The casts wrap modulo 256, so characters and attributes repeat on their own, but no two
    // cells share both: cell (1, 1) gets 20 and 14, cell (80, 25) gets 885 - 768 = 117 and 515 -
    // 512 = 3.
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            WriteCell(x, y, static_cast<std::uint8_t>(x * 7 + y * 13), static_cast<std::uint8_t>(x * 3 + y * 11));
}

// A copy, so later drawing cannot change it. Cells lie row by row: cell (x, y) is at index (y - 1)
// * 80 + (x - 1).
std::vector<Cell> Snapshot() { return std::vector<Cell>(Console.cells, Console.cells + kScreenCells); }

class WindowsTest : public ::testing::Test {
protected:
    // A fresh console for each test; the tests that loop over cases install it again themselves,
    // so that one case starts without traces of the last.
    void SetUp() override { headless::Install(); }
};

TEST_F(WindowsTest, BarIsOneRowOfSpacesWithCentredTitle) {
    FillPattern();
    // Width and height are distances to the far edge, not counts: 79 and 0 cover columns 1..80 of
    // row 1 alone. The block is 80 cells of two bytes plus 5 bytes of header, 165 in all.
    WindowHandle bar = OpenWindow(1, 1, 79, 0, "Title", 0, 7, FrameBlank);
    EXPECT_EQ(bar.blockBytes(), 165);
    // s = 1 + (79 - 5) / 2 = 38: the title takes columns 39..43.
    std::string row = headless::RowText(1);
    EXPECT_EQ(row, std::string(38, ' ') + "Title" + std::string(37, ' '));
    // The background takes the high four bits and the text colour the low four: 7 * 16 + 0 = 0x70.
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(ReadCell(x, 1).attr, 0x70) << x;
    CloseWindow(bar);
}

TEST_F(WindowsTest, DoubleFrameWithShadowAsTheDialogDrawsIt) {
    FillPattern();
    const auto before = Snapshot();
    constexpr auto kTitle = " Дата анализа "_cp;
    // The frame covers columns 28..52 and rows 10..14. The shadow adds a column and a row, so 26 *
    // 6 = 156 cells are saved: 312 bytes plus the 5 of the header. The title has 14 characters, so
    // s = 28 + (24 - 14) / 2 = 33 and it takes columns 34..47.
    WindowHandle w = OpenWindow(28, 10, 24, 4, kTitle, 15, 7, FrameDouble | WithShadow);
    EXPECT_EQ(w.blockBytes(), 317);
    // Corners, edges, interior.
    EXPECT_EQ(ReadCell(28, 10), (Cell{0xC9, 0x7F}));
    EXPECT_EQ(ReadCell(52, 10), (Cell{0xBB, 0x7F}));
    EXPECT_EQ(ReadCell(28, 14), (Cell{0xC8, 0x7F}));
    EXPECT_EQ(ReadCell(52, 14), (Cell{0xBC, 0x7F}));
    for (int x = 29; x <= 33; ++x) EXPECT_EQ(ReadCell(x, 10), (Cell{0xCD, 0x7F})) << x;
    EXPECT_EQ(headless::RowText(10, 34, 47), std::string(kTitle));
    for (int x = 48; x <= 51; ++x) EXPECT_EQ(ReadCell(x, 10), (Cell{0xCD, 0x7F})) << x;
    for (int x = 29; x <= 51; ++x) EXPECT_EQ(ReadCell(x, 14), (Cell{0xCD, 0x7F})) << x;
    for (int y = 11; y <= 13; ++y) {
        EXPECT_EQ(ReadCell(28, y), (Cell{0xBA, 0x7F}));
        EXPECT_EQ(ReadCell(52, y), (Cell{0xBA, 0x7F}));
        for (int x = 29; x <= 51; ++x) EXPECT_EQ(ReadCell(x, y), (Cell{' ', 0x7F}));
    }
    // The shadow keeps characters and the low four bits of each attribute.
    auto shadowed = [&](int x, int y) {
        Cell old = before[(y - 1) * 80 + (x - 1)];
        return Cell{old.ch, static_cast<std::uint8_t>(old.attr & 0x0F)};
    };
    // The shadow is shifted by one cell: column 53 starts one row below the top edge, and row 15
    // starts one column right of the left edge.
    for (int y = 11; y <= 15; ++y) EXPECT_EQ(ReadCell(53, y), shadowed(53, y)) << y;
    for (int x = 29; x <= 52; ++x) EXPECT_EQ(ReadCell(x, 15), shadowed(x, 15)) << x;
    // The two corner cells of the saved rectangle outside the shadow keep their look.
    EXPECT_EQ(ReadCell(53, 10), before[9 * 80 + 52]);
    EXPECT_EQ(ReadCell(28, 15), before[14 * 80 + 27]);
    CloseWindow(w);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(WindowsTest, ShadowOfBrightAndGreyCells) {
    WriteCell(10, 6, 'A', 0x8F);
    WriteCell(5, 7, 'B', 0x70);
    // The frame ends at column 9 and row 6, so (10, 6) lies in the shadow's column and (5, 7) in
    // its row. Masking with 0x0F drops the top bit along with the background: 0x8F becomes 0x0F,
    // and 0x70 becomes 0x00.
    WindowHandle w = OpenWindow(1, 1, 8, 5, "", 15, 3, FrameSingle | WithShadow);
    EXPECT_EQ(ReadCell(10, 6), (Cell{'A', 0x0F}));
    EXPECT_EQ(ReadCell(5, 7), (Cell{'B', 0x00}));
    CloseWindow(w);
    EXPECT_EQ(ReadCell(10, 6), (Cell{'A', 0x8F}));
    EXPECT_EQ(ReadCell(5, 7), (Cell{'B', 0x70}));
}

TEST_F(WindowsTest, EveryStyleDrawsItsFrameSet) {
    const struct { int style; std::uint8_t tl, bl, tr, br, hz, vt, fill; } cases[] = {
        {FrameBlank, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
        {FrameSingle, 0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3, 0x20},
        {FrameDouble, 0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA, 0x20},
        {FrameShaded, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    };
    for (const auto& c : cases) {
        headless::Install();
        // Corners fall on columns 5 and 9 and rows 5 and 8; text colour 1 on background 2 gives
        // attribute 0x21.
        WindowHandle w = OpenWindow(5, 5, 4, 3, "", 1, 2, c.style);
        EXPECT_EQ(ReadCell(5, 5).ch, c.tl);
        EXPECT_EQ(ReadCell(5, 8).ch, c.bl);
        EXPECT_EQ(ReadCell(9, 5).ch, c.tr);
        EXPECT_EQ(ReadCell(9, 8).ch, c.br);
        EXPECT_EQ(ReadCell(7, 5).ch, c.hz);
        EXPECT_EQ(ReadCell(7, 8).ch, c.hz);
        EXPECT_EQ(ReadCell(5, 6).ch, c.vt);
        EXPECT_EQ(ReadCell(9, 7).ch, c.vt);
        EXPECT_EQ(ReadCell(7, 6).ch, c.fill);
        EXPECT_EQ(ReadCell(7, 6).attr, 0x21);
        EXPECT_EQ(ReadCell(10, 6).attr, 0x07);  // no shadow without the bit
        CloseWindow(w);
    }
}

TEST_F(WindowsTest, TitlePlacement) {
    // The first column is x + (w - n) / 2 + 1 for a title of n characters, with the division
    // rounding down: 38 + (40 - 19) / 2 + 1 = 49.
    const struct { int x, w; std::string title; int firstColumn; } cases[] = {
        {28, 24, std::string(14, 'T'), 34},  // the date dialog
        {22, 36, std::string(8, 'T'), 37},   // the help window
        {38, 40, std::string(19, 'T'), 49},  // the error statistics
        {10, 10, std::string(9, 'T'), 11},   // w - 1 characters fill the edge exactly
        {10, 10, std::string(8, 'T'), 12},   // w - n even: one edge cell left of the title, none right
    };
    for (const auto& c : cases) {
        headless::Install();
        WindowHandle w = OpenWindow(c.x, 3, c.w, 4, c.title, 15, 1, FrameDouble);
        EXPECT_EQ(headless::RowText(3, c.firstColumn, c.firstColumn + static_cast<int>(c.title.size()) - 1), c.title);
        // When the title fills the edge, the cell to its left is already the corner, not a piece
        // of the edge.
        EXPECT_EQ(ReadCell(c.firstColumn - 1, 3).ch, c.firstColumn - 1 == c.x ? 0xC9 : 0xCD);
        EXPECT_EQ(ReadCell(c.x + c.w, 3).ch, 0xBB);
        CloseWindow(w);
    }
    // An empty title leaves the top edge whole.
    headless::Install();
    WindowHandle w = OpenWindow(10, 3, 10, 2, "", 15, 1, FrameDouble);
    for (int x = 11; x <= 19; ++x) EXPECT_EQ(ReadCell(x, 3).ch, 0xCD);
    CloseWindow(w);
}

TEST_F(WindowsTest, SingleRowAndSingleColumnWindows) {
    WindowHandle row = OpenWindow(3, 3, 5, 0, "", 15, 1, FrameDouble);
    // Bottom corners overwrite the top ones; both edges fall on the row.
    EXPECT_EQ(ReadCell(3, 3).ch, 0xC8);
    EXPECT_EQ(ReadCell(8, 3).ch, 0xBC);
    EXPECT_EQ(ReadCell(5, 3).ch, 0xCD);
    EXPECT_EQ(ReadCell(5, 4).ch, ' ');
    CloseWindow(row);
    // With no width the right corners land on the left ones and overwrite them.
    WindowHandle col = OpenWindow(3, 3, 0, 4, "", 15, 1, FrameDouble);
    EXPECT_EQ(ReadCell(3, 3).ch, 0xBB);
    EXPECT_EQ(ReadCell(3, 7).ch, 0xBC);
    CloseWindow(col);
}

TEST_F(WindowsTest, NestedWindowsClosedInReverseGiveEverythingBack) {
    FillPattern();
    CurrentAttr = 0x5A;
    MoveCursor(12, 13);
    const auto before = Snapshot();
    // Columns 1..80 are all taken, so this window has no shadow: its column would be 81.
    WindowHandle a = OpenWindow(1, 2, 79, 22, "", 15, 8, FrameDouble);
    const auto afterA = Snapshot();
    CurrentAttr = 0x87;
    WriteAt(3, 5, "written inside the first window");
    WindowHandle b = OpenWindow(22, 7, 36, 13, " Помощь "_cp, 15, 3, FrameDouble | WithShadow);
    WriteAt(25, 9, "inside the second");
    // This window overlaps the second, so its block holds part of that one. Closed in another
    // order, it would put that part back on the screen after the second window had gone.
    WindowHandle c = OpenWindow(38, 3, 40, 7, "x", 15, 7, FrameDouble | WithShadow);
    CloseWindow(c);
    CloseWindow(b);
    EXPECT_EQ(headless::RowText(5, 3, 33), "written inside the first window");
    CurrentAttr = 0x5A;
    MoveCursor(12, 13);
    CloseWindow(a);
    EXPECT_EQ(Snapshot(), before);
    // Without this the test would also pass if opening a window drew nothing.
    EXPECT_NE(afterA, before);
    EXPECT_FALSE(a.isOpen());
}

TEST_F(WindowsTest, OpenAndCloseMoveNeitherCursorNorCurrentAttr) {
    CurrentAttr = 0x1E;
    // The window's shadow falls on row 20, so the cursor stands on a cell that both opening and
    // closing rewrite.
    MoveCursor(40, 20);
    WindowHandle w = OpenWindow(23, 7, 36, 12, "About", 15, 7, FrameDouble | WithShadow);
    EXPECT_EQ(CurrentAttr, 0x1E);
    EXPECT_EQ(Console.cursorX, 40);
    EXPECT_EQ(Console.cursorY, 20);
    CloseWindow(w);
    EXPECT_EQ(CurrentAttr, 0x1E);
    EXPECT_EQ(Console.cursorX, 40);
    EXPECT_EQ(Console.cursorY, 20);
}

TEST_F(WindowsTest, BlockHoldsHeaderAndCellsRowByRow) {
    FillPattern();
    const auto before = Snapshot();
    // The saved rectangle includes the shadow: columns 70..74 and rows 20..23, 5 * 4 = 20 cells,
    // while the header keeps the width and height as passed.
    WindowHandle w = OpenWindow(70, 20, 3, 2, "", 15, 1, FrameSingle | WithShadow);
    const WindowBlock* b = w.block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, 70);
    EXPECT_EQ(b->y, 20);
    EXPECT_EQ(b->w, 3);
    EXPECT_EQ(b->h, 2);
    EXPECT_EQ(b->style, FrameSingle | WithShadow);
    ASSERT_EQ(b->cellCount, 5 * 4);
    // The index runs on from one row to the next, since the saved rows follow each other without
    // gaps.
    int i = 0;
    for (int y = 20; y <= 23; ++y)
        for (int x = 70; x <= 74; ++x, ++i) EXPECT_EQ(b->saved()[i], before[(y - 1) * 80 + (x - 1)]);
    CloseWindow(w);
}

}  // namespace
}  // namespace vellogv
