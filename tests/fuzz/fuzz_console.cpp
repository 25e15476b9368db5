// The text console and the framed windows on arbitrary operations: text of
// any bytes at any cursor position and width, cells, attributes, and
// windows of any geometry, style and title, opened and closed as a stack.
//
// A small model of the console written from the behaviour the screens rely
// on runs alongside; after every operation the real cells, cursor and
// current attribute must equal the model's.  Windows inside the screen are
// drawn by the model too; windows reaching past the edge may be clipped any
// way, but must stay within their own rectangle.  Closing the top window
// must give back exactly the cells it covered when it opened and touch
// nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless_backend.h"
#include "console/windows.h"
#include "fuzz_check.h"

using namespace vellogv;

namespace {

// Coordinates are 1-based, and x and y always name a cell on the screen: glyph() wraps before it
// returns and move() refuses anything outside. The drawing operations rely on this, because at()
// does no range check of its own.
struct Model {
    Cell cells[kScreenCells];
    int x = 1, y = 1;
    std::uint8_t attr = 0x07;
    long bells = 0;
    bool bellRung = false;  // the console rings at most once between two keys, and no key is read here

    // Row by row: (1,1) is index 0 and (1,2) is index kScreenColumns.
    Cell& at(int cx, int cy) { return cells[(cy - 1) * kScreenColumns + (cx - 1)]; }

    // Moves down only and keeps the column; a return to column 1 takes a separate byte 13. On the
    // last row the cursor stays where it is and the contents move up instead.
    void lineFeed() {
        if (y < kScreenRows) {
            ++y;
            return;
        }
        // Rows are copied from the top down, so each one is read before it is overwritten.
        for (int r = 1; r < kScreenRows; ++r)
            for (int c = 1; c <= kScreenColumns; ++c) at(c, r) = at(c, r + 1);
        // The row that comes free takes the attribute current now, not that of the text that
        // scrolled away.
        for (int c = 1; c <= kScreenColumns; ++c) at(c, kScreenRows) = Cell{' ', attr};
    }
    // The wrap comes as soon as the last column is filled, not when the next character arrives. A
    // glyph in the bottom right cell therefore scrolls the screen at once and leaves the cursor at
    // column 1 of the last row.
    void glyph(std::uint8_t b) {
        at(x, y) = Cell{b, attr};
        if (++x > kScreenColumns) {
            x = 1;
            lineFeed();
        }
    }
    // Only 7, 8, 10 and 13 act. Any other byte, such as 0, 9 or 27, is drawn as a glyph and
    // advances the cursor.
    void put(std::uint8_t b) {
        if (b == 7) {
            if (!bellRung) ++bells;
            bellRung = true;
        } else if (b == 8) {
            // Steps back without erasing, and stops at column 1 rather than going up a row.
            if (x > 1) --x;
        } else if (b == 10) {
            lineFeed();
        } else if (b == 13) {
            x = 1;
        } else {
            glyph(b);
        }
    }
    // The width pads on the left and never cuts: "-5" at width 4 gives two spaces and then the
    // text, while a width that is negative or shorter than the text adds nothing. The padding goes
    // through glyph(), so it can wrap and scroll too. With glyphs set, the four acting bytes are
    // drawn like the rest.
    void write(const std::string& text, int width, bool glyphs = false) {
        for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) glyph(' ');
        for (char c : text) glyphs ? glyph(static_cast<std::uint8_t>(c)) : put(static_cast<std::uint8_t>(c));
    }
    // One coordinate out of range refuses the whole move, so a write that follows starts at the
    // old cursor position.
    void move(int cx, int cy) {
        if (cx >= 1 && cx <= kScreenColumns && cy >= 1 && cy <= kScreenRows) {
            x = cx;
            y = cy;
        }
    }
};

// Both ends are inclusive. If x2 < x1 or y2 < y1, no cell is contained.
struct Rect {
    int x1, y1, x2, y2;
    bool contains(int cx, int cy) const { return cx >= x1 && cx <= x2 && cy >= y1 && cy <= y2; }
};

// Holds what CloseTop() needs to judge the close: the handle, the area the window may have changed
// (shadow included), and the whole console as it was just before opening.
struct OpenedWindow {
    WindowHandle handle;
    Rect rect;
    ConsoleState before;
};

// Both globals outlive a single input, so LLVMFuzzerTestOneInput resets them at the start of each
// run.
Model g_model;
std::vector<OpenedWindow> g_windows;

// The text lives in one static buffer that the next call overwrites, so use it at most once per
// message. FUZZ_CHECK evaluates its message arguments only when the check fails, so passing cells
// cost no formatting.
const char* Where(int cx, int cy) {
    static char text[32];
    std::snprintf(text, sizeof text, "cell (%d,%d)", cx, cy);
    return text;
}

// Reads both sides and changes neither, so it can run after any step; the argument names the
// operation just done.
void CompareWithModel(const char* after) {
    for (int cy = 1; cy <= kScreenRows; ++cy)
        for (int cx = 1; cx <= kScreenColumns; ++cx) {
            const Cell real = Console.cells[(cy - 1) * kScreenColumns + (cx - 1)];
            const Cell want = g_model.at(cx, cy);
            FUZZ_CHECK(real == want, "after %s: %s is %02X/%02X, expected %02X/%02X", after, Where(cx, cy),
                       real.ch, real.attr, want.ch, want.attr);
        }
    FUZZ_CHECK(Console.cursorX == g_model.x && Console.cursorY == g_model.y,
               "after %s: cursor at (%d,%d), expected (%d,%d)", after, Console.cursorX, Console.cursorY,
               g_model.x, g_model.y);
    FUZZ_CHECK(CurrentAttr == g_model.attr, "after %s: CurrentAttr %02X, expected %02X", after, CurrentAttr,
               g_model.attr);
    // The count is a running total for the whole input, so a ring that is missing or extra shows
    // up right after the operation that caused it.
    FUZZ_CHECK(headless::Stats().bells == g_model.bells, "after %s: %ld bells, expected %ld", after,
               headless::Stats().bells, g_model.bells);
}

// The frame characters of the four styles the windows know.
bool FrameOf(int style, std::uint8_t out[7]) {
    static const std::uint8_t kSets[4][7] = {
        {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
        {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3, 0x20},
        {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA, 0x20},
        {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    };
    int k;
    // Bit 7 asks for the shadow and is masked off here, so 0x82 has the frame of style 2. For an
    // unlisted style the result is false and out stays unfilled.
    switch (style & 0x7F) {
        case 0: k = 0; break;
        case 1: k = 1; break;
        case 2: k = 2; break;
        case 16: k = 3; break;
        default: return false;
    }
    for (int i = 0; i < 7; ++i) out[i] = kSets[k][i];
    return true;
}

// The model's drawing of a window that lies inside the screen.
void DrawWindowInModel(int x, int y, int w, int h, const std::string& title, int fg, int bg, int style) {
    // A plain sum cut to 8 bits, not two separate nibbles: fg 20 on bg 1 gives 36, or 0x24, so a
    // large fg carries into the background. A negative sum wraps, -1 becoming 0xFF.
    const auto a = static_cast<std::uint8_t>((fg + 16 * bg) & 0xFF);
    std::uint8_t f[7];
    // An unlisted style skips only the frame and the fill; the shadow and title below are still
    // drawn.
    if (FrameOf(style, f)) {
        // w and h are distances to the far edge, so the window covers w + 1 by h + 1 cells, and w
        // = 0 is one column.
        for (int j = y; j <= y + h; ++j)
            for (int i = x; i <= x + w; ++i) {
                const bool top = j == y, bottom = j == y + h, left = i == x, right = i == x + w;
                std::uint8_t ch;
                // The corners go top-left, bottom-left, top-right,
                // bottom-right: on a window of one row or column the later
                // ones cover the earlier.
                if ((top || bottom) && (left || right))
                    ch = bottom && right ? f[3] : top && right ? f[2] : bottom ? f[1] : f[0];
                else if (top || bottom) ch = f[4];
                else if (left || right) ch = f[5];
                else ch = f[6];
                g_model.at(i, j) = Cell{ch, a};
            }
    }
    if (style & 0x80) {
        // The shadow keeps each cell's character and low four attribute bits and clears the rest.
        // It starts one cell in from the window's top and left edges, and this column takes in the
        // corner that the row below leaves out.
        for (int j = y + 1; j <= y + h + 1; ++j) g_model.at(x + w + 1, j).attr &= 0x0F;
        for (int i = x + 1; i <= x + w; ++i) g_model.at(i, y + h + 1).attr &= 0x0F;
    }
    const int n = static_cast<int>(title.size());
    // The title begins one cell after s. With x = 10, w = 20 and five characters, s is 17 and the
    // title fills columns 18 to 22. The longest tame title, w - 1 characters, fills exactly the
    // space between the corners.
    const int s = x + (w - n) / 2;
    for (int k = 1; k <= n; ++k) g_model.at(s + k, y) = Cell{static_cast<std::uint8_t>(title[k - 1]), a};
}

// A tame window has a known exact result and is held to the model. For a wild one only the limits
// are checked, and the model then takes over the real cells.
void OpenOne(FuzzedDataProvider& in) {
    const bool tame = in.ConsumeBool();
    int x, y, w, h, style;
    std::string title;
    if (tame) {
        // Inside the screen, shadow included, with a title that fits.
        style = in.ConsumeBool() ? 0x80 : 0;
        const int kinds[4] = {0, 1, 2, 16};
        style |= kinds[in.ConsumeIntegralInRange(0, 3)];
        const int extra = style & 0x80 ? 1 : 0;
        // Position first, then size from what is left, so that x + w + extra never passes
        // kScreenColumns; the rows work the same way.
        x = in.ConsumeIntegralInRange(1, kScreenColumns - extra);
        y = in.ConsumeIntegralInRange(1, kScreenRows - extra);
        w = in.ConsumeIntegralInRange(0, kScreenColumns - extra - x);
        h = in.ConsumeIntegralInRange(0, kScreenRows - extra - y);
        title = in.ConsumeRandomLengthString(w >= 1 ? static_cast<std::size_t>(w - 1) : 0);
    } else {
        x = in.ConsumeIntegralInRange(-300, 300);
        y = in.ConsumeIntegralInRange(-300, 300);
        w = in.ConsumeIntegralInRange(-300, 300);
        h = in.ConsumeIntegralInRange(-300, 300);
        style = in.ConsumeIntegralInRange(-300, 300);
        title = in.ConsumeRandomLengthString(300);
    }
    const int fg = in.ConsumeIntegralInRange(-20, 300);
    const int bg = in.ConsumeIntegralInRange(-20, 300);

    OpenedWindow win;
    // Must be taken before OpenWindow, since CloseTop() later uses it as the expected contents
    // under the window.
    win.before = Console;
    const std::uint8_t attrBefore = CurrentAttr;
    win.handle = OpenWindow(x, y, w, h, title, fg, bg, style);
    FUZZ_CHECK(win.handle.isOpen(), "OpenWindow gave no block");
    FUZZ_CHECK(CurrentAttr == attrBefore, "OpenWindow changed CurrentAttr");
    FUZZ_CHECK(Console.cursorX == win.before.cursorX && Console.cursorY == win.before.cursorY,
               "OpenWindow moved the cursor");

    // The rectangle as the window's own block records it, 8-bit as passed.
    const WindowBlock* b = win.handle.block();
    const int shadow = (b->style & 0x80) ? 1 : 0;
    win.rect = {b->x, b->y, b->x + b->w + shadow, b->y + b->h + shadow};

    if (tame) {
        FUZZ_CHECK(b->x == x && b->y == y && b->w == w && b->h == h && b->style == style,
                   "the block's header is not what was passed");
        // Two bytes a cell after a 5-byte header, shadow included: w = 10 and h = 4 with a shadow
        // is 12 * 6 = 72 cells and 149 bytes.
        const int cells = (w + 1 + shadow) * (h + 1 + shadow);
        FUZZ_CHECK(win.handle.blockBytes() == 5 + 2 * cells, "block of %d bytes for %d cells",
                   win.handle.blockBytes(), cells);
        DrawWindowInModel(x, y, w, h, title, fg, bg, style);
        CompareWithModel("OpenWindow");
    } else {
        // A title longer than the top edge is drawn past the window's
        // corners (see the regression tests); the rest must stay inside.
        const bool titleFits = static_cast<int>(std::min<std::size_t>(title.size(), 255)) <= b->w - 1;
        for (int cy = 1; cy <= kScreenRows; ++cy)
            for (int cx = 1; cx <= kScreenColumns; ++cx) {
                const int i = (cy - 1) * kScreenColumns + (cx - 1);
                if (!win.rect.contains(cx, cy) && (titleFits || cy != b->y))
                    FUZZ_CHECK(Console.cells[i] == win.before.cells[i],
                               "OpenWindow(%d,%d,%d,%d, style %d) wrote %s outside its rectangle", x, y, w, h,
                               style, Where(cx, cy));
                // Without this copy the comparison after the step would fail on cells the model
                // cannot predict.
                g_model.cells[i] = Console.cells[i];
            }
    }
    g_windows.push_back(std::move(win));
}

void CloseTop() {
    if (g_windows.empty()) return;
    OpenedWindow& win = g_windows.back();
    const ConsoleState beforeClose = Console;
    const std::uint8_t attrBefore = CurrentAttr;
    CloseWindow(win.handle);
    FUZZ_CHECK(!win.handle.isOpen(), "the handle is still open after CloseWindow");
    FUZZ_CHECK(CurrentAttr == attrBefore, "CloseWindow changed CurrentAttr");
    FUZZ_CHECK(Console.cursorX == beforeClose.cursorX && Console.cursorY == beforeClose.cursorY,
               "CloseWindow moved the cursor");
    for (int cy = 1; cy <= kScreenRows; ++cy)
        for (int cx = 1; cx <= kScreenColumns; ++cx) {
            const int i = (cy - 1) * kScreenColumns + (cx - 1);
            // Anything written inside the rectangle while the window was open is discarded;
            // outside it, later writes must survive the close.
            const Cell want = win.rect.contains(cx, cy) ? win.before.cells[i] : beforeClose.cells[i];
            FUZZ_CHECK(Console.cells[i] == want, "CloseWindow left %s as %02X/%02X, expected %02X/%02X",
                       Where(cx, cy), Console.cells[i].ch, Console.cells[i].attr, want.ch, want.attr);
            g_model.cells[i] = Console.cells[i];
        }
    // Closing again does nothing.
    const ConsoleState afterClose = Console;
    // The entry is still on the stack here because win refers to it; it is popped only after this
    // second close.
    CloseWindow(win.handle);
    for (int i = 0; i < kScreenCells; ++i)
        FUZZ_CHECK(Console.cells[i] == afterClose.cells[i], "a second CloseWindow changed a cell");
    g_windows.pop_back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    headless::Install();
    g_model = Model{};
    g_windows.clear();
    CompareWithModel("ResetConsole");

    int steps = 0;
    // The increment comes before the test, so at most 399 operations run per input.
    while (in.remaining_bytes() > 0 && ++steps < 400) {
        const int op = in.ConsumeIntegralInRange(0, 13);
        const char* name = "?";
        switch (op) {
            case 0: {
                name = "WriteText(text)";
                const int width = in.ConsumeIntegralInRange(-5, 300);
                const std::string text = in.ConsumeRandomLengthString(400);
                WriteText(text, width);
                g_model.write(text, width);
                break;
            }
            case 1: {
                name = "WriteText(char)";
                const int width = in.ConsumeIntegralInRange(-5, 100);
                const char c = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
                WriteText(c, width);
                g_model.write(std::string(1, c), width);
                break;
            }
            case 2: {
                name = "WriteText(number)";
                const int width = in.ConsumeIntegralInRange(-5, 100);
                const long long number = in.ConsumeIntegral<long long>();
                WriteText(number, width);
                g_model.write(std::to_string(number), width);
                break;
            }
            case 3: {
                name = "WriteAt";
                const int x = in.ConsumeIntegralInRange(-3, 84);
                const int y = in.ConsumeIntegralInRange(-3, 29);
                const std::string text = in.ConsumeRandomLengthString(300);
                WriteAt(x, y, text);
                g_model.move(x, y);
                g_model.write(text, 0);
                break;
            }
            case 4: {
                name = "MoveCursor";
                const int x = in.ConsumeIntegralInRange(-3, 84);
                const int y = in.ConsumeIntegralInRange(-3, 29);
                MoveCursor(x, y);
                g_model.move(x, y);
                break;
            }
            case 5: {
                name = "WriteCell";
                const int x = in.ConsumeIntegralInRange(1, kScreenColumns);
                const int y = in.ConsumeIntegralInRange(1, kScreenRows);
                const auto ch = in.ConsumeIntegral<std::uint8_t>();
                const auto a = in.ConsumeIntegral<std::uint8_t>();
                WriteCell(x, y, ch, a);
                g_model.at(x, y) = Cell{ch, a};
                const Cell back = ReadCell(x, y);
                FUZZ_CHECK(back.ch == ch && back.attr == a, "ReadCell does not give back WriteCell");
                break;
            }
            case 6:
                name = "ClearScreen";
                ClearScreen();
                for (Cell& c : g_model.cells) c = Cell{' ', g_model.attr};
                g_model.x = g_model.y = 1;
                break;
            case 7: {
                name = "SetForeground";
                const int colour = in.ConsumeIntegralInRange(0, 255);
                SetForeground(colour);
                // Bits 4 to 6 stay, and bit 7 is set only for colours of 16 and up. From 0x9E,
                // colour 3 gives 0x13 and colour 20 gives 0x94.
                g_model.attr = colour < 16 ? static_cast<std::uint8_t>((g_model.attr & 0x70) | colour)
                                           : static_cast<std::uint8_t>((g_model.attr & 0x70) | (colour & 0x0F) | 0x80);
                break;
            }
            case 8:
                name = "CurrentAttr";
                CurrentAttr = g_model.attr = in.ConsumeIntegral<std::uint8_t>();
                break;
            case 9:
                name = "OpenWindow";
                // With twelve windows open the step does nothing, though the comparison after it
                // still runs.
                if (g_windows.size() < 12) OpenOne(in);
                break;
            case 10:
                name = "CloseWindow";
                CloseTop();
                break;
            case 11: {
                name = "cursor and blink";
                const int which = in.ConsumeIntegralInRange(0, 3);
                if (which == 0) CursorOn();
                if (which == 1) CursorOff();
                if (which == 2) BlinkOn();
                if (which == 3) BlinkOff();
                // For the two blink choices this compares the flag with itself, so only the cursor
                // switches are tested here.
                FUZZ_CHECK(Console.cursorVisible == (which == 0 ? true : which == 1 ? false : Console.cursorVisible),
                           "cursor visibility not as switched");
                break;
            }
            case 12: {
                name = "ReadCell";
                const int x = in.ConsumeIntegralInRange(1, kScreenColumns);
                const int y = in.ConsumeIntegralInRange(1, kScreenRows);
                const Cell c = ReadCell(x, y);
                FUZZ_CHECK(c == g_model.at(x, y), "ReadCell(%d,%d) differs from the model", x, y);
                break;
            }
            case 13: {
                // Text from the log: every byte its glyph, nothing acts.
                name = "WriteGlyphsAt";
                const int x = in.ConsumeIntegralInRange(-3, 84);
                const int y = in.ConsumeIntegralInRange(-3, 29);
                const std::string text = in.ConsumeRandomLengthString(300);
                WriteGlyphsAt(x, y, text);
                g_model.move(x, y);
                g_model.write(text, 0, true);
                break;
            }
        }
        CompareWithModel(name);
    }
    // Closes whatever the input left open, newest first, so every window that was opened also has
    // its restore checked.
    while (!g_windows.empty()) {
        CloseTop();
        CompareWithModel("CloseWindow");
    }
    return 0;
}
