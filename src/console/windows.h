// Framed pop-up windows that save the cells they cover and give them back.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "console/console.h"

namespace vellogv {

// Style byte: the low seven bits pick the frame, bit 7 adds a shadow.
inline constexpr std::uint8_t FrameBlank = 0;
inline constexpr std::uint8_t FrameSingle = 1;
inline constexpr std::uint8_t FrameDouble = 2;
inline constexpr std::uint8_t FrameShaded = 16;
inline constexpr std::uint8_t WithShadow = 128;

// The block of one open window: the header as passed to OpenWindow and the
// saved cells, row by row from the top, each row left to right.
// The saved cells follow the header in the same allocation.
struct WindowBlock {
    std::uint8_t x, y, w, h, style;
    int cellCount;
    Cell* saved() { return reinterpret_cast<Cell*>(this + 1); }
    const Cell* saved() const { return reinterpret_cast<const Cell*>(this + 1); }
};

// Owns one window block from OpenWindow to CloseWindow.  Moving it passes
// the ownership on; a handle that is destroyed while still open frees the
// block without touching the screen (the Alt+X exit clears the screen
// right after closing what it must).
class WindowHandle {
public:
    WindowHandle() = default;
    WindowHandle(WindowHandle&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    WindowHandle& operator=(WindowHandle&& other) noexcept;
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;
    ~WindowHandle();

    bool isOpen() const { return block_ != nullptr; }
    const WindowBlock* block() const { return block_; }
    // Size in bytes of the block as laid out on the PC: 5 header bytes and
    // two bytes per saved cell.
    int blockBytes() const { return block_ ? 5 + 2 * block_->cellCount : 0; }

private:
    friend WindowHandle OpenWindow(int, int, int, int, std::string_view, int, int, int);
    friend void CloseWindow(WindowHandle&);
    WindowBlock* block_ = nullptr;
};

// Opens a window over columns x..x+w and rows y..y+h (spans, not counts),
// in attribute fg + 16*bg, with the title centred on the top edge.
WindowHandle OpenWindow(int x, int y, int w, int h, std::string_view title, int fg, int bg, int style);
// Restores the saved cells and releases the block.  Closing a handle that
// is not open does nothing.
void CloseWindow(WindowHandle& handle);

// The two routines behind them; `cursor` walks the saved cells.
void SaveRect(Cell*& cursor, int x1, int y1, int x2, int y2);
void RestoreRect(const Cell*& cursor, int x1, int y1, int x2, int y2);

}  // namespace vellogv
