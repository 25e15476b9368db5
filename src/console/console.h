// The emulated 80x25 DOS text console.
//
// The cell array is the truth; whatever shows it (a real terminal, or the
// headless backend of the tests) is a view of it behind ConsoleBackend.
// Coordinates are 1-based, column first.
#pragma once

#include <cstdint>
#include <string_view>

namespace vellogv {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The whole console state.  Process-wide, as on the PC: every screen reads
// and writes it directly.
struct ConsoleState {
    Cell cells[kScreenCells];
    int cursorX = 1;
    int cursorY = 1;
    bool cursorVisible = true;
    bool blinkEnabled = true;  // true: bit 7 blinks; false: bit 7 = bright background
};

extern ConsoleState Console;
// The console's current attribute; the screens assign it directly.
extern std::uint8_t CurrentAttr;

// One key press as the terminal decoder delivers it.
struct KeyPress {
    bool extended = false;
    std::uint8_t code = 0;  // character byte, or scan code when extended
};

// The seam between the console and whatever presents it.  Plain function
// pointers, chosen at start-up: the real terminal or the headless one.
struct ConsoleBackend {
    // Make the cells, cursor and blink state visible.  `mayDefer` allows a
    // terminal to coalesce very frequent updates (the scan's spinner); the
    // console always asks without it before it waits for a key.
    void (*present)(bool mayDefer);
    // Wait for the next key press.
    KeyPress (*readKey)();
    // Byte 7 written as text; the console asks at most once per key.
    void (*bell)();
    // End the process after ExitScreen: the cells hold the exit screen.
    // Must not return (the callers abort if it does).
    void (*exitProcess)(int code);
    // End the process with the one-line run-time error report.  Must not
    // return either.
    void (*fatalError)(int code, std::string_view message);
};

void SetConsoleBackend(const ConsoleBackend* backend);

// The program's normal end, set by the shell at start-up: where no screen
// can take a key (a terminal too small to show one), Alt+X still leaves
// through it.  Null until set.
extern void (*LeaveProgram)();
const ConsoleBackend& Backend();
// False until SetConsoleBackend: the run-time error report then goes
// straight to standard error.
bool ConsoleBackendInstalled();

// Cell access, a memory access each; shown by the next WriteText or GetKey.
Cell ReadCell(int x, int y);
void WriteCell(int x, int y, std::uint8_t character, std::uint8_t attribute);

void ClearScreen();
void MoveCursor(int x, int y);
// Text output at the cursor in CurrentAttr, right-aligned in `width`
// columns when the value is shorter.  Bytes 7, 8, 10 and 13 act as on DOS.
void WriteText(std::string_view text, int width = 0);
void WriteText(char character, int width = 0);
void WriteText(long long number, int width = 0);
// WriteText(int) would be ambiguous between char and long long.
inline void WriteText(int number, int width = 0) { WriteText(static_cast<long long>(number), width); }
void WriteAt(int x, int y, std::string_view text);
// Text taken from the log, which the BBS's callers typed: every byte is
// drawn as its glyph, 7, 8, 10 and 13 included, so no such text can ring
// the bell, move the cursor or spill onto another row.  Otherwise as
// WriteText and WriteAt.
void WriteGlyphs(std::string_view text, int width = 0);
void WriteGlyphsAt(int x, int y, std::string_view text);
void SetForeground(int colour);
void CursorOn();
void CursorOff();
void BlinkOn();
void BlinkOff();
// One byte of a key press: a plain key's code, or 0 and then a scan code.
std::uint8_t GetKey();

// For tests and the backends: forget a pending scan code and reset the
// whole console to its power-on state.
void ResetConsole();

}  // namespace vellogv
