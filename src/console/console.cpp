/*
 * Keeps the text screen as an array of cells and turns written text into changes to it. The text
 * functions meet in PutPadded, which sends bytes through PutByte or PutGlyph and then presents
 * with deferral allowed. WriteCell, MoveCursor and the cursor and blink switches only change
 * state, which shows at the next present. SetConsoleBackend has to come before text output,
 * ClearScreen or GetKey, because Backend aborts without one.
 */
#include "console/console.h"

#include <cstdlib>
#include <cstring>

namespace vellogv {

ConsoleState Console;
std::uint8_t CurrentAttr = 0x07;
void (*LeaveProgram)() = nullptr;

namespace {

const ConsoleBackend* g_backend = nullptr;

// The scan code of an extended key waits here between the two GetKey calls.
bool g_scanCodePending = false;
std::uint8_t g_pendingScanCode = 0;

// A text full of bell bytes rings once: the bell sounds at most once
// between two keys.
bool g_bellRung = false;

// There is no range check: (1, 1) is cell 0 and (80, 25) is cell 1999. ReadCell and WriteCell come
// straight here, so their callers must stay in range.
Cell& At(int x, int y) { return Console.cells[(y - 1) * kScreenColumns + (x - 1)]; }

void ScrollUp() {
    std::memmove(&Console.cells[0], &Console.cells[kScreenColumns],
                 sizeof(Cell) * (kScreenCells - kScreenColumns));
    for (int x = 1; x <= kScreenColumns; ++x) At(x, kScreenRows) = Cell{' ', CurrentAttr};
}

void LineFeed() {
    if (Console.cursorY < kScreenRows) ++Console.cursorY;
    else ScrollUp();
}

// Shows the byte's glyph at the cursor and moves the cursor on.
void PutGlyph(std::uint8_t b) {
    At(Console.cursorX, Console.cursorY) = Cell{b, CurrentAttr};
    // The wrap happens at once, so a glyph put in column 80 of row 25 scrolls the whole screen.
    // WriteCell can fill that corner without scrolling.
    if (++Console.cursorX > kScreenColumns) {
        Console.cursorX = 1;
        LineFeed();
    }
}

// One byte of the program's own text: the four control bytes act.
void PutByte(std::uint8_t b) {
    switch (b) {
        case 7:
            if (!g_bellRung) Backend().bell();
            g_bellRung = true;
            return;
        case 8:
            // Only the cursor moves: the cell keeps its character, and column 1 is the limit.
            if (Console.cursorX > 1) --Console.cursorX;
            return;
        case 10:
            LineFeed();
            return;
        case 13:
            Console.cursorX = 1;
            return;
        default:
            PutGlyph(b);
            return;
    }
}

void PutPadded(std::string_view text, int width, void (*put)(std::uint8_t)) {
    // Three bytes in width 5 get two blanks in front. Text longer than the width is written whole,
    // since pad then starts below zero.
    for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) PutGlyph(' ');
    for (char c : text) put(static_cast<std::uint8_t>(c));
    Backend().present(true);
}

void PutPadded(std::string_view text, int width) { PutPadded(text, width, PutByte); }

}  // namespace

void SetConsoleBackend(const ConsoleBackend* backend) { g_backend = backend; }

const ConsoleBackend& Backend() {
    if (g_backend == nullptr) std::abort();  // a program error: no console to show
    return *g_backend;
}

bool ConsoleBackendInstalled() { return g_backend != nullptr; }

Cell ReadCell(int x, int y) { return At(x, y); }

void WriteCell(int x, int y, std::uint8_t character, std::uint8_t attribute) {
    At(x, y) = Cell{character, attribute};
}

void ClearScreen() {
    for (Cell& c : Console.cells) c = Cell{' ', CurrentAttr};
    Console.cursorX = 1;
    Console.cursorY = 1;
    Backend().present(true);
}

void MoveCursor(int x, int y) {
    // A position off the screen is ignored, not clamped, so WriteAt then writes wherever the
    // cursor already was.
    if (x < 1 || x > kScreenColumns || y < 1 || y > kScreenRows) return;
    Console.cursorX = x;
    Console.cursorY = y;
}

void WriteText(std::string_view text, int width) { PutPadded(text, width); }

void WriteText(char character, int width) { PutPadded(std::string_view(&character, 1), width); }

void WriteText(long long number, int width) {
    char digits[24];
    int n = 0;
    // Work in unsigned so the most negative value has a magnitude too.
    unsigned long long magnitude = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
                                              : static_cast<unsigned long long>(number);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) digits[n++] = '-';
    char text[24];
    // The digits were collected lowest first: -42 is held as "24-" and turned round here.
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    PutPadded(std::string_view(text, static_cast<std::size_t>(n)), width);
}

void WriteAt(int x, int y, std::string_view text) {
    MoveCursor(x, y);
    WriteText(text, 0);
}

void WriteGlyphs(std::string_view text, int width) { PutPadded(text, width, PutGlyph); }

void WriteGlyphsAt(int x, int y, std::string_view text) {
    MoveCursor(x, y);
    WriteGlyphs(text, 0);
}

void SetForeground(int colour) {
    // Background bits 4-6 stay and bit 7 is set anew. From 0x9F, colour 7 gives 0x17 and colour 20
    // gives 0x94.
    if (colour < 16) CurrentAttr = static_cast<std::uint8_t>((CurrentAttr & 0x70) | colour);
    else CurrentAttr = static_cast<std::uint8_t>((CurrentAttr & 0x70) | (colour & 0x0F) | 0x80);
}

void CursorOn() { Console.cursorVisible = true; }
void CursorOff() { Console.cursorVisible = false; }
void BlinkOn() { Console.blinkEnabled = true; }
void BlinkOff() { Console.blinkEnabled = false; }

std::uint8_t GetKey() {
    // The second half of an extended key is returned without presenting or asking the backend for
    // another key.
    if (g_scanCodePending) {
        g_scanCodePending = false;
        return g_pendingScanCode;
    }
    Backend().present(false);
    KeyPress key = Backend().readKey();
    g_bellRung = false;
    if (key.extended) {
        g_scanCodePending = true;
        g_pendingScanCode = key.code;
        return 0;
    }
    return key.code;
}

// The installed backend and LeaveProgram are kept.
void ResetConsole() {
    Console = ConsoleState{};
    CurrentAttr = 0x07;
    g_scanCodePending = false;
    g_pendingScanCode = 0;
    g_bellRung = false;
}

}  // namespace vellogv
