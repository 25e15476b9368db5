// Turns the console's cells into the bytes a terminal needs to show them.
//
// Pure: no I/O.  The backend keeps a SentScreen (what the terminal shows
// now, as far as we know) and asks for the bytes that bring the terminal to
// the console's current state.  Only cells whose look changed are sent, the
// cursor is addressed only where the next cell is not the one after the
// last, and colours are set only when they change.
//
// Every character goes out as the UTF-8 of its DOS glyph (kCp866ToUnicode),
// so whatever bytes a cell holds -- and log text comes from remote callers --
// the terminal only ever receives printable characters and the sequences
// this writer makes itself.
//
// Colours.  A DOS attribute has a foreground 0-15 in bits 0-3, a background
// 0-7 in bits 4-6, and bit 7, which is either blink or +8 on the background
// depending on the blink switch.  DOS numbers colours with blue in bit 0,
// ANSI with red in bit 0, so 1 (blue) and 4 (red) trade places, and 3
// (cyan) and 6 (brown) likewise.  Foreground and background are always
// both set: a DOS screen has no "default colour".
//
// How terminals with fewer colours show it:
//   16 colours or more: all 16 foregrounds (SGR 30-37, 90-97) and, with
//     blinking off, all 16 backgrounds (SGR 40-47, 100-107) exactly.  With
//     blinking on, bit 7 is SGR 5 (blink) on a background 0-7.
//   8 colours, blink shows as bright background (the Linux console): a
//     bright foreground is bold on its dim colour (SGR 1 + 30-37), a bright
//     background is blink on its dim colour (SGR 5 + 40-47), which that
//     console draws as the bright background.  Dark grey on light grey thus
//     becomes bold black on light grey.
//   8 colours, blink shows as blink or not at all: bright foregrounds are
//     bold as above; a bright background falls back to its dim colour
//     (dark grey to black, light cyan to cyan ...), so 0x87 reads as light
//     grey on black.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace vellogv::term {

enum class ColourMode : std::uint8_t {
    Sixteen,           // 16 or more colours
    EightBlinkBright,  // 8 colours; SGR 5 gives a bright background
    EightPlain,        // 8 colours; bright backgrounds become dim
};

// How one cell looks on the terminal: the glyph and the SGR parameters.
struct Pen {
    std::uint8_t fg = 37;  // SGR 30-37 or 90-97
    std::uint8_t bg = 40;  // SGR 40-47 or 100-107
    bool bold = false;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct CellLook {
    std::uint8_t ch = ' ';
    Pen pen;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

struct WriterConfig {
    ColourMode colours = ColourMode::Sixteen;
    // Terminal position (1-based) of console cell (1, 1).  originRow 0
    // leaves console row 1 out: a terminal of 24 rows shows rows 2-25.
    int originColumn = 1;
    int originRow = 1;
    // Sent once before the cursor is first shown, to make it the DOS
    // underline; empty where the terminal cannot shape its cursor.
    std::string cursorShape;
};

// The fewest rows a terminal may have: with one row less than the console
// (80x24, the usual default) the title bar is left out and every other row
// is shown one row higher.
inline constexpr int kFewestRows = kScreenRows - 1;

// What the terminal shows, as far as the writer knows.  `known` false
// (start, resize, resume) makes the next frame a full repaint.
struct SentScreen {
    bool known = false;
    CellLook cells[kScreenCells];
    bool cursorVisible = false;
    int cursorColumn = 0;  // terminal position of the shown cursor
    int cursorRow = 0;
    bool cursorShapeSent = false;
};

// The DOS attribute as the terminal's pen under the blink switch and mode.
Pen PenForAttribute(std::uint8_t attribute, bool blinkEnabled, ColourMode mode);

// The SGR sequence that sets `pen` from any previous state.
std::string SgrForPen(const Pen& pen);

// The DOS 0-7 colour number as the ANSI one (red and blue swapped).
constexpr int AnsiColour(int dosColour) {
    return (dosColour & ~5) | ((dosColour & 1) << 2) | ((dosColour & 4) >> 2);
}

// The bytes that bring the terminal from `sent` to `state`; updates
// `sent`.  Empty when nothing visible changed.
std::string BuildFrame(SentScreen& sent, const ConsoleState& state, const WriterConfig& config);

// A full repaint of `state`, as the terminal gets it after a resize.
std::string BuildFullFrame(const ConsoleState& state, const WriterConfig& config);

// Forgets what the terminal shows: the next frame repaints everything.
void ForgetSent(SentScreen& sent);

// A terminal too small to show the console: the whole terminal cleared
// and a short centred request for at least 80x24, naming the present size
// and the way out.
std::string BuildSizeNotice(int columns, int rows);

// One console row as an ordinary line of text in its colours, for the
// exit screen left on the user's terminal: trailing blanks of attribute
// 0x07 are dropped and the line ends with SGR 0 (no line end added).
std::string BuildPlainLine(const ConsoleState& state, int row, ColourMode mode);

}  // namespace vellogv::term
