/*
 * Draws framed windows straight into the screen cells and can put back what they covered.
 * OpenWindow copies the rectangle into a heap block before it paints frame, fill, shadow and
 * title, and CloseWindow works out the same rectangle from the block's header and writes the copy
 * back. Each block holds the screen as it was at its own opening, so overlapping windows must be
 * closed in reverse order of opening.
 */
#include "console/windows.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "console/runtime_error.h"

namespace vellogv {

namespace {

// FrameFor fills this by position, so the field order must match its tables: both left corners
// come before the right ones.
struct FrameSet {
    std::uint8_t topLeft, bottomLeft, topRight, bottomRight, horizontal, vertical, fill;
};

// The CP866 codes of each frame style, in the order the table lists them.
bool FrameFor(int style, FrameSet& out) {
    // The mask drops the shadow bit, so 0x82 selects FrameDouble. An unknown style leaves the
    // output untouched, and OpenWindow then paints no frame or fill, though shadow and title are
    // still drawn.
    switch (style & 0x7F) {
        case FrameBlank: out = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}; return true;
        case FrameSingle: out = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3, 0x20}; return true;
        case FrameDouble: out = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA, 0x20}; return true;
        case FrameShaded: out = {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1}; return true;
        default: return false;
    }
}

// Windows are clipped at the screen's edge rather than written outside it;
// every window of the program lies inside, so this only guards misuse.
bool OnScreen(int x, int y) { return x >= 1 && x <= kScreenColumns && y >= 1 && y <= kScreenRows; }

void Put(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    if (OnScreen(x, y)) WriteCell(x, y, ch, attr);
}

struct SavedRect {
    int x1, y1, x2, y2;
};

// Corners are inclusive: x=1, y=2, w=79, h=22 without a shadow gives 1,2 to 80,24, which CellsIn
// counts as 80 * 23 = 1840 cells.
SavedRect RectOf(int x, int y, int w, int h, int style) {
    bool shadow = (style & WithShadow) != 0;
    return {x, y, x + w + (shadow ? 1 : 0), y + h + (shadow ? 1 : 0)};
}

int CellsIn(const SavedRect& r) {
    if (r.x1 > r.x2 || r.y1 > r.y2) return 0;
    return (r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1);
}

}  // namespace

// A position off the screen still takes a slot, filled with a default cell, so the walk matches
// CellsIn and RestoreRect stays in step.
void SaveRect(Cell*& cursor, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) *cursor++ = OnScreen(x, y) ? ReadCell(x, y) : Cell{};
}

void RestoreRect(const Cell*& cursor, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            Cell c = *cursor++;
            Put(x, y, c.ch, c.attr);
        }
}

WindowHandle& WindowHandle::operator=(WindowHandle&& other) noexcept {
    if (this != &other) {
        // The block held until now is freed without restoring its cells.
        std::free(block_);
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

WindowHandle::~WindowHandle() { std::free(block_); }

WindowHandle OpenWindow(int x, int y, int w, int h, std::string_view titleIn, int fg, int bg, int style) {
    // The title is copied first: the caller's text may live in cells we are
    // about to overwrite.
    std::string title(titleIn.substr(0, 255));
    // The header keeps these values as bytes, so they are reduced first; otherwise CloseWindow
    // could compute a different rectangle from the one saved here.
    x &= 0xFF; y &= 0xFF; w &= 0xFF; h &= 0xFF; style &= 0xFF;

    SavedRect rect = RectOf(x, y, w, h, style);
    int cells = CellsIn(rect);
    std::size_t bytes = sizeof(WindowBlock) + sizeof(Cell) * static_cast<std::size_t>(cells);
    auto* block = static_cast<WindowBlock*>(std::malloc(bytes));
    if (block == nullptr) RunTimeError(kErrorOutOfMemory);
    block->x = static_cast<std::uint8_t>(x);
    block->y = static_cast<std::uint8_t>(y);
    block->w = static_cast<std::uint8_t>(w);
    block->h = static_cast<std::uint8_t>(h);
    block->style = static_cast<std::uint8_t>(style);
    block->cellCount = cells;
    WindowHandle handle;
    handle.block_ = block;

    Cell* cursor = block->saved();
    SaveRect(cursor, rect.x1, rect.y1, rect.x2, rect.y2);

    const auto a = static_cast<std::uint8_t>((fg + 16 * bg) & 0xFF);
    FrameSet f{};
    if (FrameFor(style, f)) {
        Put(x, y, f.topLeft, a);
        Put(x, y + h, f.bottomLeft, a);
        Put(x + w, y, f.topRight, a);
        Put(x + w, y + h, f.bottomRight, a);
        for (int i = x + 1; i <= x + w - 1; ++i) {
            Put(i, y, f.horizontal, a);
            Put(i, y + h, f.horizontal, a);
        }
        for (int j = y + 1; j <= y + h - 1; ++j) {
            Put(x, j, f.vertical, a);
            Put(x + w, j, f.vertical, a);
        }
        for (int j = y + 1; j <= y + h - 1; ++j)
            for (int i = x + 1; i <= x + w - 1; ++i) Put(i, j, f.fill, a);
    }

    if ((style & WithShadow) != 0) {
        // Keeps the character and clears the attribute's high four bits, so 0x87 becomes 0x07.
        auto shade = [](int sx, int sy) {
            if (!OnScreen(sx, sy)) return;
            Cell c = ReadCell(sx, sy);
            WriteCell(sx, sy, c.ch, static_cast<std::uint8_t>(c.attr & 0x0F));
        };
        for (int j = y + 1; j <= y + h + 1; ++j) shade(x + w + 1, j);
        for (int i = x + 1; i <= x + w; ++i) shade(i, y + h + 1);
    }

    const int n = static_cast<int>(title.size());
    // With x=10, w=20 and five characters, s is 17 and the title fills columns 18 to 22.
    const int s = x + (w - n) / 2;  // C++ division truncates toward zero
    // A title too long for its window is cut at the window's edges, so no
    // cell outside the saved rectangle is ever touched.
    for (int k = 1; k <= n; ++k) {
        const int column = s + k;
        if (column >= x && column <= x + w) Put(column, y, static_cast<std::uint8_t>(title[k - 1]), a);
    }
    return handle;
}

void CloseWindow(WindowHandle& handle) {
    WindowBlock* block = handle.block_;
    if (block == nullptr) return;
    SavedRect rect = RectOf(block->x, block->y, block->w, block->h, block->style);
    const Cell* cursor = block->saved();
    RestoreRect(cursor, rect.x1, rect.y1, rect.x2, rect.y2);
    std::free(block);
    // Cleared so that the handle's destructor does not free the block again.
    handle.block_ = nullptr;
}

}  // namespace vellogv
