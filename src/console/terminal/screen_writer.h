// Turns the console's cells into the bytes a terminal needs to show them.
//
// Pure: no I/O.  The backend keeps a SentScreen (what the terminal shows
// now, as far as we know) and asks for the bytes that bring the terminal to
// the console's current state.  Only cells whose look changed are sent, the
// cursor is addressed only where the next cell is not the one after the
// last, and colours are set only when they change.
//
// Every character goes out as its DOS glyph in the terminal's character
// set (charset.h: the UTF-8 of kCp866ToUnicode, or a printable byte of an
// 8-bit set), so whatever bytes a cell holds -- and log text comes from
// remote callers -- the terminal only ever receives printable characters
// and the sequences this writer makes itself.
//
// Colours.  A DOS attribute has a foreground 0-15 in bits 0-3, a background
// 0-7 in bits 4-6, and bit 7, which is either blink or +8 on the background
// depending on the blink switch.  Foreground and background are always
// both set: a DOS screen has no "default colour".  The terminal's palette
// is never changed (other programs in the same terminal share it); the
// colours are chosen from what the terminal offers:
//   Direct: the exact VGA values with 24-bit SGR (38;2 / 48;2).
//   Palette256: the nearest of the fixed colours 16-255 of the 256-colour
//     palette (38;5 / 48;5); 0-15 are left out, they are the user's theme.
//   Sixteen: the 16 ANSI colours (SGR 30-37, 90-97, 40-47, 100-107), as the
//     terminal's theme draws them.  DOS numbers colours with blue in bit 0,
//     ANSI with red in bit 0, so 1 (blue) and 4 (red) trade places, and 3
//     (cyan) and 6 (brown) likewise.
//   With blinking on, bit 7 is SGR 5 (blink) on a background 0-7 in all
//   three.
//   EightBlinkBright, 8 colours, blink shows as bright background (the
//     Linux console): a bright foreground is bold on its dim colour (SGR 1
//     + 30-37), a bright background is blink on its dim colour (SGR 5 +
//     40-47), which that console draws as the bright background.  Dark
//     grey on light grey thus becomes bold black on light grey.
//   EightPlain, 8 colours, blink shows as blink or not at all: bright
//     foregrounds are bold as above; a bright background falls back to its
//     dim colour (dark grey to black, light cyan to cyan ...), so 0x87
//     reads as light grey on black.
//   Mono, no colours (a VT100): the terminal's own colours, in reverse
//     video where the background is a light colour (cyan, light grey and
//     the bright ones but light blue: title and hint bars, the selection
//     bar, window bodies), bold where the foreground is a bright colour
//     (not dark grey).
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/terminal/charset.h"

namespace vellogv::term {

enum class ColourMode : std::uint8_t {
    Direct,            // 24-bit colour
    Palette256,        // the 256-colour palette
    Sixteen,           // 16 colours
    EightBlinkBright,  // 8 colours; SGR 5 gives a bright background
    EightPlain,        // 8 colours; bright backgrounds become dim
    Mono,              // no colours
};

// A pen colour that is the terminal's own default (SGR 39 / 49), not a DOS
// colour: the mono rendering and the exit lines' default attribute.
constexpr std::uint8_t kTerminalColour = 0xFF;

// How one cell looks on the terminal: DOS colours 0-15 (already reduced to
// what the mode can show) and the SGR attributes.
struct Pen {
    std::uint8_t fg = kTerminalColour;
    std::uint8_t bg = kTerminalColour;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;  // only the drawn cursor of CursorStyle::Drawn
    friend bool operator==(const Pen&, const Pen&) = default;
};

// How the DOS cursor is shown.
enum class CursorStyle : std::uint8_t {
    Terminal,  // the terminal's cursor, shaped by cursorShape if given
    // The terminal's cursor hidden and the cell under it underlined in its
    // own foreground, as the VGA draws its cursor.  For terminals that draw
    // their cursor in their default foreground whatever the cell's colours
    // (rxvt-unicode), where it vanishes on a dark DOS background.
    Drawn,
};

struct CellLook {
    std::uint8_t ch = ' ';
    Pen pen;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// How the terminal moves rows, as terminfo has it (unformatted): a scroll
// region (csr) and, within it, delete and insert lines (dl, il) or, where
// a terminal has none (VT100), scrolling at its edges (ind, ri).  Without
// csr, or without both ways, rows are never moved.
//
// Moving rows.  When rows of the new frame are rows of the old one shifted
// up or down (a view or a list that scrolls), the terminal is told to move
// that band of rows -- the region set to the band, lines deleted at its top
// or inserted there, the region set back -- and then only the cells that
// still differ are sent; the rows the move empties count as unknown.  The
// band and the shift are the ones that save the most cells; full terminal
// rows move, so columns outside the console move with blanks.
struct RowMoves {
    std::string setRegion;    // csr
    std::string deleteLines;  // dl
    std::string insertLines;  // il
    std::string scrollUp;     // ind, at the region's bottom
    std::string scrollDown;   // ri, at the region's top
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
    CursorStyle cursorStyle = CursorStyle::Terminal;
    // The terminal's height: a scroll region is set back to all of it.
    int terminalRows = kScreenRows;
    RowMoves moves;
    // The glyphs in the terminal's character set; null: UTF-8.
    const GlyphSet* glyphs = nullptr;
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
std::string SgrForPen(const Pen& pen, ColourMode mode);

// The VGA's 16 colours as 0xRRGGBB.
inline constexpr std::uint32_t kVgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The colour 16-255 of the 256-colour palette nearest to DOS colour `dos`.
int NearestPaletteColour(int dos);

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
std::string BuildSizeNotice(int columns, int rows, const WriterConfig& config);

// One console row as an ordinary line of text, for the exit screen left on
// the user's terminal once it is given back: cells of the DOS default
// attribute 0x07 in the terminal's own colours (a light terminal shows no
// black bars), the others in their DOS colours; trailing blanks of 0x07
// are dropped and the line ends with SGR 0 (no line end added).
std::string BuildPlainLine(const ConsoleState& state, int row, const WriterConfig& config);

}  // namespace vellogv::term
