// The cell writer: colours, glyphs, that no cell byte reaches the terminal as
// a control code, and that frames send only what changed.
//
// Frames are checked by playing them into a small model terminal that
// understands only the sequences the writer is allowed to send; anything
// else fails the test.  The model's screen is then compared with the
// console's cells.

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal/screen_writer.h"
#include "console/terminal/terminfo.h"
#include "console/text.h"

namespace vellogv::term {
namespace {

// ---------------------------------------------------------------------------
// A model terminal.

// The pen as the model terminal holds it: a colour is -1 (the terminal's
// own), 0-15 (SGR 30-37/90-97, 40-47/100-107), 256 + n (38;5;n) or
// kRgb + 0xRRGGBB (38;2;r;g;b).
constexpr int kRgb = 1 << 24;
// The defaulted comparison covers the colours and the four flags, so two pens are equal just when
// a cell would look the same. A default-constructed pen is the state after SGR 0, which is what
// Sgr assigns for a reset.
struct ModelPen {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    friend bool operator==(const ModelPen&, const ModelPen&) = default;
};

// The flag tells a blank that was written from a blank left by an erase. Put clears it on each
// write; MoveRows, Scroll and ED 2 restore it. Without it, a writer that skipped a blank cell in
// the terminal's own colours would go unnoticed.
struct ModelCell {
    char32_t ch = ' ';
    ModelPen pen{};
    bool defaultColours = true;  // never written since the last erase
};

// Screen, pen, region, character sets and cursor persist between calls to Play, so a test plays a
// first frame and then its update into the same model, as a real terminal would receive them.
// Columns and rows count from 1, as in the sequences.
struct ModelTerminal {
    int width = kScreenColumns;
    int height = kScreenRows;
    // Without the deferred wrap: writing the last column of the last row
    // with auto-wrap on scrolls at once (the terminals that need care).
    bool autoWrap = true;
    std::vector<ModelCell> cells;
    int column = 1, row = 1;
    ModelPen pen{};
    bool cursorVisible = true;
    // Counts just the scrolls that auto-wrap causes in the last cell. Rows moved on purpose by LF,
    // RI or line deletion go through MoveRows and are not counted.
    int scrolls = 0;
    int regionTop = 1, regionBottom = 0;  // 0: the last row
    // Grows from frame to frame. A test interested in one update clears it after playing the frame
    // before.
    std::vector<int> cupRows;  // every row a CUP addressed
    std::string shapeSequences;
    std::string error;  // first thing the model did not accept
    // An 8-bit terminal: each byte 0xA0-0xFF is this set's character
    // (null: UTF-8).  G0 or G1 may be the VT100 line-drawing set.
    const char* charset = nullptr;
    // The sets are tracked separately because terminals enter line drawing in two ways: by
    // designating it into G0 (ESC ( 0), or by designating it into G1 once and then shifting with
    // SO and SI.
    bool g0LineDrawing = false, g1LineDrawing = false, shiftedOut = false;

    // The region starts as the whole terminal: the constructor replaces the field's 0 with the
    // height, so the code that compares rows with regionBottom needs no special case.
    ModelTerminal(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w * h)), regionBottom(h) {}

    // Rows from..to of the region move by n (> 0 up, < 0 down); the rows
    // they leave are erased.
    void MoveRows(int from, int to, int n) {
        // Gives the first cell of a 1-based row. row(to + 1) is one past the last cell moved,
        // which is a valid end iterator even when `to` is the terminal's last row.
        auto row = [&](int y) { return cells.begin() + (y - 1) * width; };
        if (n > 0) {
            // With from 3, to 23 and n 1, rows 4-23 land on 3-22 and row 23 is erased. Copying
            // forwards works because the destination starts before the source. If n equals the
            // number of rows, the copy is empty and the fill erases the band; a larger n would run
            // outside it, so callers must limit n.
            std::copy(row(from + n), row(to + 1), row(from));
            std::fill(row(to + 1 - n), row(to + 1), ModelCell{});
        } else {
            // Here n is negative: with from 1, to 25 and n -1, rows 1-24 land on 2-25 and row 1 is
            // erased. The ranges overlap with the destination later, so the copy has to run from
            // the end, or it would repeat the first row downwards.
            std::copy_backward(row(from), row(to + 1 + n), row(to + 1));
            std::fill(row(from), row(from - n), ModelCell{});
        }
    }

    // Does no range check. Put checks the cursor before it calls this, and tests must pass
    // positions inside the model's own width and height.
    ModelCell& At(int x, int y) { return cells[static_cast<std::size_t>((y - 1) * width + (x - 1))]; }

    void Fail(const std::string& what) {
        // Keeps the first message, as later ones are mostly consequences of it. Play's loop ends
        // once this is set, so the model then shows a partly drawn screen; tests therefore assert
        // an empty error before they compare cells.
        if (error.empty()) error = what;
    }

    void Scroll() {
        ++scrolls;
        // The rotation brings the old first row to the end, where the fill blanks it. This moves
        // the whole screen and takes no notice of the scroll region.
        std::rotate(cells.begin(), cells.begin() + width, cells.end());
        std::fill(cells.end() - width, cells.end(), ModelCell{});
    }

    void Put(char32_t c) {
        // CUP stores its position without clamping it to the terminal, so a position that is too
        // large is caught here, at the first character written there. A real terminal would clamp
        // it and hide the mistake.
        if (column < 1 || column > width || row < 1 || row > height) {
            Fail("character written outside the terminal");
            return;
        }
        At(column, row) = ModelCell{c, pen, false};
        // In the last column the model wraps at once if auto-wrap is on. With it off the cursor
        // stays in that column, and another character would overwrite the one just written.
        if (column < width) {
            ++column;
        } else if (autoWrap) {
            column = 1;
            if (row < height) ++row;
            else Scroll();
        }
    }

    void Sgr(const std::vector<int>& params) {
        // An SGR without parameters is a reset, the same as SGR 0.
        if (params.empty()) {
            pen = ModelPen{};
            return;
        }
        // Parameters apply from left to right onto the current pen, so "0;37;100" resets first and
        // then sets both colours, while "93" alone changes the foreground and keeps the rest.
        // There is no case for codes that switch off one attribute, so the model accepts 0 as the
        // way to end bold, blink, reverse or underline.
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int p = params[i];
            if (p == 0) pen = ModelPen{};
            else if (p == 1) pen.bold = true;
            else if (p == 4) pen.underline = true;
            else if (p == 5) pen.blink = true;
            else if (p == 7) pen.reverse = true;
            else if (p >= 30 && p <= 37) pen.fg = p - 30;
            else if (p >= 90 && p <= 97) pen.fg = p - 90 + 8;
            else if (p >= 40 && p <= 47) pen.bg = p - 40;
            else if (p >= 100 && p <= 107) pen.bg = p - 100 + 8;
            else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5 && params[i + 2] < 256) {
                (p == 38 ? pen.fg : pen.bg) = 256 + params[i + 2];
                // Skips the two values just used; the loop's own step passes the 38 or 48. In
                // "38;5;19;48;5;248" this takes i from 0 to 2, and the loop then goes on at the
                // 48.
                i += 2;
            } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
                // Packs the three values into one number: 170, 85, 0 gives 0xAA5500. Adding kRgb
                // keeps it apart from the other encodings, so direct black is 1 << 24 and is never
                // mistaken for ANSI colour 0.
                int rgb = 0;
                for (int k = 2; k <= 4; ++k) {
                    // A value above 255 would spill into the neighbouring colour when shifted.
                    if (params[i + k] > 255) Fail("colour value above 255");
                    rgb = rgb << 8 | params[i + k];
                }
                (p == 38 ? pen.fg : pen.bg) = kRgb + rgb;
                i += 4;
            } else {
                // Strict on purpose of the comparison: an SGR code that the model ignored could
                // leave the real terminal in a pen that the model does not show.
                Fail("SGR parameter " + std::to_string(p));
            }
        }
    }

    // Plays `bytes`; stops at the first thing the writer must not send.
    void Play(std::string_view bytes) {
        std::size_t i = 0;
        // The position moves by whole characters or sequences, with each branch advancing i
        // itself. Bytes are decoded according to the state left by earlier ones, such as the shift
        // in use, so their order matters.
        while (i < bytes.size() && error.empty()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            // Checked before the character set, since escape sequences are the same in UTF-8 and
            // in the 8-bit sets.
            if (b == 0x1B) {
                i = PlaySequence(bytes, i);
                continue;
            }
            if (b == 0x0A) {  // LF (the raw terminal does no CR with it)
                // On the region's last row LF moves the region up by one and the cursor stays.
                // Elsewhere it goes down one row, and on the terminal's last row outside the
                // region it does nothing. The column is kept in each case, so text after LF does
                // not start at column 1.
                if (row == regionBottom) MoveRows(regionTop, regionBottom, 1);
                else if (row < height) ++row;
                ++i;
                continue;
            }
            if (b == 0x0E || b == 0x0F) {  // SO, SI: G1 or G0 in use
                // Only the 8-bit branch below reads this flag; UTF-8 text is decoded the same
                // whichever set is shifted in.
                shiftedOut = b == 0x0E;
                ++i;
                continue;
            }
            // ESC, LF, SO and SI have been handled by now, so this rejects the rest of the control
            // range, among them BEL, tab, backspace and CR, and also DEL. A cell byte that slipped
            // through unconverted would fail here.
            if (b < 0x20 || b == 0x7F) {
                Fail("control byte " + std::to_string(b));
                return;
            }
            if (charset != nullptr) {
                // Terminals may take 0x80-0x9F as C1 controls; 0x9B, for one, is CSI in a single
                // byte. The model refuses the range even for sets such as CP866 that keep letters
                // there.
                if (b >= 0x80 && b < 0xA0) {
                    Fail("C1 byte " + std::to_string(b) + " in an 8-bit set");
                    return;
                }
                // The line-drawing set replaces just the 7-bit half. A byte from 0xA0 up is read
                // from the 8-bit set whichever of G0 and G1 is in use.
                const bool lineDrawing = shiftedOut ? g1LineDrawing : g0LineDrawing;
                Put(lineDrawing && b < 0x80 ? LineDrawingChar(b) : EightBitChar(b));
                ++i;
                continue;
            }
            // Strict UTF-8.
            char32_t c = 0;
            // The number of continuation bytes still to read, at most two: the model takes
            // characters up to U+FFFF, and the glyph table test requires the writer's characters
            // to stay below 0x10000.
            int extra = 0;
            if (b < 0x80) c = b;
            else if (b >= 0xC2 && b < 0xE0) { c = b & 0x1F; extra = 1; }
            else if (b >= 0xE0 && b < 0xF0) { c = b & 0x0F; extra = 2; }
            else { Fail("bad UTF-8 lead byte " + std::to_string(b)); return; }
            ++i;
            // Advances i together with k, so on leaving the loop i is at the next character.
            // Running out of bytes fails, which means a frame must not end inside a character.
            for (int k = 0; k < extra; ++k, ++i) {
                if (i >= bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
                    Fail("truncated UTF-8");
                    return;
                }
                c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
            }
            // Correctly encoded controls are refused too: the bytes C2 9B decode to U+009B, which
            // a terminal may obey as CSI.
            if (c >= 0x80 && c <= 0x9F) {
                Fail("C1 control in UTF-8");
                return;
            }
            Put(c);
        }
    }

    // The VT100's line-drawing characters.
    static char32_t LineDrawingChar(unsigned char b) {
        // Each pair is the byte sent while the set is in use and the character it shows, so 'q'
        // shows U+2500, the horizontal line.
        static const std::pair<char, char32_t> kChars[] = {
            {'q', 0x2500}, {'x', 0x2502}, {'l', 0x250C}, {'k', 0x2510}, {'m', 0x2514}, {'j', 0x2518},
            {'t', 0x251C}, {'u', 0x2524}, {'w', 0x252C}, {'v', 0x2534}, {'n', 0x253C}, {'a', 0x2592},
            {'0', 0x2588}, {'`', 0x25C6}, {'~', 0x00B7}, {'f', 0x00B0}, {',', 0x2190}, {'+', 0x2192},
            {'-', 0x2191}, {'.', 0x2193}};
        for (auto [c, u] : kChars)
            if (c == static_cast<char>(b)) return u;
        // A byte without an entry shows as itself. Text sent while the wrong set is shifted in
        // therefore comes out partly as lines and partly as letters, and the cell comparison finds
        // it.
        return b;
    }

    char32_t EightBitChar(unsigned char b) const {
        if (b < 0x80) return b;
        // Naming the byte order in UTF-32LE keeps iconv from writing a byte order mark, so the
        // four bytes of `out` hold exactly one character.
        iconv_t cd = iconv_open("UTF-32LE", charset);
        char in[1] = {static_cast<char>(b)};
        char out[4] = {};
        char* inAt = in;
        char* outAt = out;
        std::size_t inLeft = 1, outLeft = 4;
        const bool ok = iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
        iconv_close(cd);
        // A byte that the set does not define becomes the replacement character instead of failing
        // the frame, so it shows up as a wrong cell.
        if (!ok) return 0xFFFD;
        // Puts the character together from its lowest byte. The fourth byte is left out because
        // Unicode ends at 0x10FFFF and the byte is zero.
        return static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
               static_cast<unsigned char>(out[2]) << 16;
    }

    // Expects the ESC at i and returns the index just after the sequence. When the end cannot be
    // found it records an error and returns the length of the input, so Play stops.
    std::size_t PlaySequence(std::string_view bytes, std::size_t i) {
        // These three-byte designations have no '[' and must be tried before the CSI check, which
        // would reject them.
        if (i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')') &&
            (bytes[i + 2] == '0' || bytes[i + 2] == 'B')) {  // G0 or G1 designated
            (bytes[i + 1] == '(' ? g0LineDrawing : g1LineDrawing) = bytes[i + 2] == '0';
            return i + 3;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == 'M') {  // RI
            // The mirror of LF: on the region's first row the region moves down and a blank row
            // appears there; elsewhere the cursor goes up, stopping at row 1.
            if (row == regionTop) MoveRows(regionTop, regionBottom, -1);
            else if (row > 1) --row;
            return i + 2;
        }
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
            Fail("ESC not followed by [");
            return bytes.size();
        }
        // Splits a CSI sequence by byte range: parameters 0x30-0x3F, intermediates 0x20-0x2F, then
        // one final byte 0x40-0x7E. For ESC [ 3 SP q this gives params "3", an intermediate space
        // and the final 'q'.
        std::size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) params.push_back(bytes[j++]);
        std::string inter;
        while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2F) inter.push_back(bytes[j++]);
        if (j >= bytes.size() || bytes[j] < 0x40 || bytes[j] > 0x7E) {
            Fail("unterminated CSI");
            return bytes.size();
        }
        const char final = bytes[j];
        // Kept for the list of shapes and for messages. The messages drop the first byte, the ESC,
        // so that a failing test does not send a live sequence to the terminal it prints on.
        const std::string whole(bytes.substr(i, j + 1 - i));
        auto numbers = [&] {
            std::vector<int> out;
            int n = 0;
            // Tells an absent number from a 0. No parameters give an empty list, "0" gives {0},
            // ";5" gives {0, 5} and "5;" gives {5, 0}. A private marker such as '?' is reported as
            // an error.
            bool any = false;
            for (char ch : params) {
                if (ch == ';') {
                    out.push_back(n);
                    n = 0;
                    any = false;
                } else if (ch >= '0' && ch <= '9') {
                    n = n * 10 + (ch - '0');
                    any = true;
                } else {
                    Fail("odd parameter in " + whole.substr(1));
                }
            }
            if (any || !out.empty()) out.push_back(n);
            return out;
        };
        if (final == 'm' && inter.empty()) {
            Sgr(numbers());
        } else if (final == 'H' && inter.empty()) {
            std::vector<int> n = numbers();
            // A missing or zero coordinate means 1. Row 0 thus addresses the first row, which is
            // why the tests with a console row left out must see that no position is sent for it.
            row = n.size() > 0 && n[0] > 0 ? n[0] : 1;
            column = n.size() > 1 && n[1] > 0 ? n[1] : 1;
            cupRows.push_back(row);
        } else if (final == 'r' && inter.empty()) {
            std::vector<int> n = numbers();
            const int top = n.size() > 0 && n[0] > 0 ? n[0] : 1;
            const int bottom = n.size() > 1 && n[1] > 0 ? n[1] : height;
            // A region needs at least two rows and must end on the terminal. Sent without
            // parameters, the sequence gives the whole screen back.
            if (top >= bottom || bottom > height) Fail("bad scroll region " + whole.substr(1));
            regionTop = top;
            regionBottom = bottom;
            // After setting or resetting the region, the writer cannot rely on its earlier cursor
            // position and has to send a new one before it writes.
            column = row = 1;  // DECSTBM homes the cursor
        } else if ((final == 'M' || final == 'L') && inter.empty()) {
            std::vector<int> n = numbers();
            // A missing or zero count means one line.
            const int count = n.empty() || n[0] == 0 ? 1 : n[0];
            // Both checks are stricter than a terminal, which ignores the request or limits the
            // count. The second also protects MoveRows, whose ranges hold just for counts up to
            // the rows between the cursor and the region's end: at row 5 of a region ending at 23,
            // that is 19.
            if (row < regionTop || row > regionBottom) Fail("lines deleted or inserted outside the region");
            else if (count > regionBottom - row + 1) Fail("more lines than the region holds");
            else MoveRows(row, regionBottom, final == 'M' ? count : -count);
            column = 1;
        } else if (final == 'J' && params == "2" && inter.empty()) {
            // Erases to unwritten cells whatever the pen and leaves the cursor where it is. A
            // writer that counted on blanks taking the current background would fail Compare.
            std::fill(cells.begin(), cells.end(), ModelCell{});
        } else if ((final == 'l' || final == 'h') && (params == "?25" || params == "?7") && inter.empty()) {
            if (params == "?25") cursorVisible = final == 'h';
            else autoWrap = final == 'h';
        } else if (final == 'q' && inter == " " && params.size() == 1) {
            // Collected over the model's life, so a test can see that the shape was sent once and
            // not with each frame.
            shapeSequences += whole;
        } else {
            Fail("sequence the writer does not make: " + whole.substr(1));
        }
        return j + 1;
    }
};

// DOS colour to ANSI index (red and blue swapped), the nearest colours of
// the 256-colour palette and the VGA values, as documented for terminals.
constexpr int kAnsiOfDos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// Written out here instead of asking the writer, so a wrong entry there shows as a difference.
// Colour 6, for example, is 130, that is 16 + 3*36 + 1*6 or RGB 175,95,0, close to the VGA brown
// 170,85,0. Colour 7 is 248, the grey 168 of the ramp, close to 170.
constexpr int k256OfDos[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// Entry 6 is the exception to the pattern: VGA shows it as brown, with green at 0x55, and not as
// dark yellow with 0xAA.
constexpr int kRgbOfDos[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int ModelColour(int dos, ColourMode mode) {
    // Must come first, as the terminal's own colour is no index into the tables. The results use
    // ModelPen's ranges: DOS 1, blue, becomes kRgb + 0x0000AA in direct mode, 256 + 19 with the
    // palette and 4 in the other modes.
    if (dos == kTerminalColour) return -1;
    if (mode == ColourMode::Direct) return kRgb + kRgbOfDos[dos];
    if (mode == ColourMode::Palette256) return 256 + k256OfDos[dos];
    return kAnsiOfDos[dos];
}

// How the model terminal must hold `pen` under `mode`.
ModelPen Shown(const Pen& pen, ColourMode mode) {
    // Just the colours need translating; the flags mean the same in both pens.
    return ModelPen{ModelColour(pen.fg, mode), ModelColour(pen.bg, mode), pen.bold, pen.blink, pen.reverse,
                    pen.underline};
}

// The model shows the console exactly: every cell's DOS glyph in the pen
// its attribute gives.  Returns the first difference.
std::string Compare(ModelTerminal& model, const ConsoleState& state, const WriterConfig& config) {
    for (int y = 1; y <= kScreenRows; ++y) {
        // A console row y sits on terminal row originRow + y - 1. With originRow 0, console row 1
        // would be at row 0 and is skipped, and row 2 is compared with terminal row 1.
        if (config.originRow + y - 1 < 1) continue;  // a row left out
        for (int x = 1; x <= kScreenColumns; ++x) {
            const Cell cell = state.cells[(y - 1) * kScreenColumns + (x - 1)];
            if (config.originRow + y - 1 < 1) continue;  // a row the terminal leaves out
            const ModelCell& shown = model.At(config.originColumn + x - 1, config.originRow + y - 1);
            // The expected pen comes from the writer's own PenForAttribute, so Compare proves that
            // the pen reaches the right cell. Whether the pen itself is right is for the colour
            // tests, which spell out the sequences.
            Pen want = PenForAttribute(cell.attr, state.blinkEnabled, config.colours);
            // A drawn cursor is part of the picture: its cell must carry the underline, and since
            // the pens are compared whole, no other cell may keep one.
            if (config.cursorStyle == CursorStyle::Drawn && state.cursorVisible && x == state.cursorX &&
                y == state.cursorY)
                want.underline = true;
            // Three things must hold: the right character, a cell written since the last erase,
            // and the exact pen. The glyph is taken from the Unicode table, so this suits UTF-8
            // frames and not those in an 8-bit set, where some glyphs are substitutes.
            if (shown.ch != kCp866ToUnicode[cell.ch] || shown.defaultColours ||
                !(shown.pen == Shown(want, config.colours))) {
                char where[64];
                std::snprintf(where, sizeof where, "cell (%d,%d) byte %02X attr %02X", x, y, cell.ch, cell.attr);
                return where;
            }
        }
    }
    return {};
}

ConsoleState Filled(std::uint8_t ch, std::uint8_t attr) {
    ConsoleState s;
    for (Cell& c : s.cells) c = Cell{ch, attr};
    // A hidden cursor keeps its position and show sequences out of the frames, so tests can
    // compare whole byte strings.
    s.cursorVisible = false;
    s.blinkEnabled = false;  // as while the program's screens run
    return s;
}

void Put(ConsoleState& s, int x, int y, std::string_view text, std::uint8_t attr) {
    // Takes one byte per cell, so the text must be in the DOS code page: plain ASCII or a `_cp`
    // literal. Nothing is clipped; text that passes column 80 goes on at the start of the next
    // row.
    for (char c : text) s.cells[(y - 1) * kScreenColumns + (x++ - 1)] = Cell{static_cast<std::uint8_t>(c), attr};
}

// ---------------------------------------------------------------------------
// Colours.

struct ColourCase {
    int dos;
    int sgrFg;  // 16 colours
    int sgrBg;  // 16 colours, blinking off
};

// DOS IRGB with blue in bit 0 against ANSI with red in bit 0.
constexpr ColourCase kColours[] = {
    {0, 30, 40},   {1, 34, 44},   {2, 32, 42},   {3, 36, 46},   {4, 31, 41},   {5, 35, 45},
    {6, 33, 43},   {7, 37, 47},   {8, 90, 100},  {9, 94, 104},  {10, 92, 102}, {11, 96, 106},
    {12, 91, 101}, {13, 95, 105}, {14, 93, 103}, {15, 97, 107},
};

std::uint8_t AttrWithBackground(int fg, int bg) {
    // The low three bits of the background go to bits 4-6 and its brightness to bit 7. Foreground
    // 7 on background 12 gives 0x07 | 0x40 | 0x80 = 0xC7.
    return static_cast<std::uint8_t>(fg | ((bg & 7) << 4) | (bg >= 8 ? 0x80 : 0));
}

std::string Sgr(std::uint8_t attr, bool blinkEnabled, ColourMode mode) {
    // Takes both steps the writer takes, attribute to pen and pen to sequence. The result begins
    // with SGR 0 because it sets the pen without knowing the one before.
    return SgrForPen(PenForAttribute(attr, blinkEnabled, mode), mode);
}

std::string Params(int fg, int bg) { return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m"; }

TEST(ScreenWriterColours, SixteenColoursShowEveryForegroundAndBackground) {
    for (const ColourCase& c : kColours) {
        SCOPED_TRACE(c.dos);
        // Varies one half at a time, with a black background and then a light grey foreground, so
        // a failure names the half that is wrong. With blinking off bit 7 is brightness, and
        // backgrounds 8-15 come out as 100-107.
        EXPECT_EQ(Sgr(AttrWithBackground(c.dos, 0), false, ColourMode::Sixteen), Params(c.sgrFg, 40));
        EXPECT_EQ(Sgr(AttrWithBackground(7, c.dos), false, ColourMode::Sixteen), Params(37, c.sgrBg));
    }
}

TEST(ScreenWriterColours, DirectColourSendsTheVgaValuesAnd256TheNearestFixedColour) {
    // Attribute 0x71 is foreground 1 on background 7, so blue 0,0,170 on grey 170,170,170.
    EXPECT_EQ(Sgr(0x71, false, ColourMode::Direct), "\x1b[0;38;2;0;0;170;48;2;170;170;170m");
    EXPECT_EQ(Sgr(0xE6, false, ColourMode::Direct), "\x1b[0;38;2;170;85;0;48;2;255;255;85m");  // brown on yellow
    EXPECT_EQ(Sgr(0x71, false, ColourMode::Palette256), "\x1b[0;38;5;19;48;5;248m");
    // With blinking on, bit 7 of 0x87 turns into SGR 5 and the background is 0, palette entry 16,
    // instead of dark grey 240.
    EXPECT_EQ(Sgr(0x87, true, ColourMode::Palette256), "\x1b[0;5;38;5;248;48;5;16m");
    for (int dos = 0; dos < 16; ++dos) {
        SCOPED_TRACE(dos);
        EXPECT_EQ(NearestPaletteColour(dos), k256OfDos[dos]);
        // Never 0-15: those are the user's theme, as in the 16-colour mode.
        EXPECT_GE(NearestPaletteColour(dos), 16);
    }
}

TEST(ScreenWriterColours, FrameSetsOnlyTheColoursThatChange) {
    ConsoleState s = Filled(' ', 0x07);
    WriterConfig config;
    SentScreen sent;
    // The first frame fills `sent` with what the terminal now shows; the frame that the test
    // checks is the difference from it.
    BuildFrame(sent, s, config);
    s.cells[0] = Cell{'A', 0x87};  // light grey on dark grey
    s.cells[1] = Cell{'B', 0x8E};  // yellow on dark grey: the foreground only
    s.cells[2] = Cell{'C', 0x14};  // red on blue
    // The first cell sets the pen in full, as a frame does not rely on the pen left by the one
    // before. 'B' keeps the background 100 and sends 93 alone; 'C' changes both colours. The cells
    // are neighbours, so one position is enough.
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[1;1H\x1b[0;37;100mA\x1b[93mB\x1b[31;44mC");
}

TEST(ScreenWriterColours, BlinkingOnMakesBitSevenBlinkOnADimBackground) {
    // The same attribute with both meanings of bit 7: blink on black, or a steady dark grey
    // background.
    EXPECT_EQ(Sgr(0x87, true, ColourMode::Sixteen), "\x1b[0;5;37;40m");
    EXPECT_EQ(Sgr(0x87, false, ColourMode::Sixteen), "\x1b[0;37;100m");
}

struct DegradeCase {
    std::uint8_t attr;
    bool blinkEnabled;
    ColourMode mode;
    const char* sgr;
};

TEST(ScreenWriterColours, TerminalsWithFewerColoursDegradeAsDocumented) {
    // To trace some rows: 0x78 has foreground 8, which becomes bold plus black, 1;30. 0xF1 has
    // background 15, which becomes blink plus light grey, 5 and 47. 0xB0 in EightPlain drops
    // background 11 to 3, cyan, ANSI 46, and loses its brightness.
    const DegradeCase cases[] = {
        // The Linux console: bright foreground bold, bright background blink.
        {0x87, false, ColourMode::EightBlinkBright, "\x1b[0;5;37;40m"},
        {0x78, false, ColourMode::EightBlinkBright, "\x1b[0;1;30;47m"},
        {0x8F, false, ColourMode::EightBlinkBright, "\x1b[0;1;5;37;40m"},
        {0x3E, false, ColourMode::EightBlinkBright, "\x1b[0;1;33;46m"},
        {0xF1, false, ColourMode::EightBlinkBright, "\x1b[0;5;34;47m"},
        {0x87, true, ColourMode::EightBlinkBright, "\x1b[0;5;37;40m"},
        {0x0C, true, ColourMode::EightBlinkBright, "\x1b[0;1;31;40m"},
        // Other 8-colour terminals: bright background falls to its dim colour.
        {0x87, false, ColourMode::EightPlain, "\x1b[0;37;40m"},
        {0x8A, false, ColourMode::EightPlain, "\x1b[0;1;32;40m"},
        {0xB0, false, ColourMode::EightPlain, "\x1b[0;30;46m"},
        {0x74, false, ColourMode::EightPlain, "\x1b[0;31;47m"},
        {0x87, true, ColourMode::EightPlain, "\x1b[0;5;37;40m"},
        {0x09, false, ColourMode::EightPlain, "\x1b[0;1;34;40m"},
        // No colours: reverse where the background is the lighter, bold for
        // a bright foreground.
        {0x07, false, ColourMode::Mono, "\x1b[0m"},
        {0x87, false, ColourMode::Mono, "\x1b[0m"},          // a list row
        {0x30, false, ColourMode::Mono, "\x1b[0;7m"},        // the selection bar
        {0x3E, false, ColourMode::Mono, "\x1b[0;1;7m"},      // a flag on it
        {0x8E, false, ColourMode::Mono, "\x1b[0;1m"},        // a flag off it
        {0x70, false, ColourMode::Mono, "\x1b[0;7m"},        // title and hint bars
        {0x74, false, ColourMode::Mono, "\x1b[0;7m"},        // a key name on them
        {0x1F, false, ColourMode::Mono, "\x1b[0;1m"},        // white on blue
        {0x78, false, ColourMode::Mono, "\x1b[0;7m"},        // dark grey on light grey
        {0x8F, true, ColourMode::Mono, "\x1b[0;1;5m"},
    };
    for (const DegradeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.attr} << " blink " << c.blinkEnabled << " mode "
                                        << static_cast<int>(c.mode));
        EXPECT_EQ(Sgr(c.attr, c.blinkEnabled, c.mode), c.sgr);
    }
}

TEST(ScreenWriterColours, SwitchingBoldOffResetsBeforeTheColours) {
    ConsoleState s = Filled(' ', 0x07);
    WriterConfig config;
    config.colours = ColourMode::EightBlinkBright;
    SentScreen sent;
    BuildFrame(sent, s, config);
    s.cells[0] = Cell{'A', 0x8F};  // bold, blink
    s.cells[1] = Cell{'B', 0x8E};  // still bold and blink: colours only
    s.cells[2] = Cell{'C', 0x07};  // neither: SGR 0 first
    // Bold and blink end only through SGR 0, which also drops the colours, so both are sent again
    // for 'C'. From 'A' to 'B' the foreground goes from 15 to 14, bold white to bold yellow, and
    // 33 alone is enough.
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[1;1H\x1b[0;1;5;37;40mA\x1b[33mB\x1b[0;37;40mC");
}

// ---------------------------------------------------------------------------
// Glyphs.

TEST(ScreenWriterGlyphs, EveryByteHasAPrintableSingleCharacter) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t c = kCp866ToUnicode[b];
        SCOPED_TRACE(b);
        // Together with the next check this keeps out C0, DEL and C1, so no entry of the table can
        // act as a control when it is sent.
        EXPECT_GE(c, 0x20u);
        EXPECT_FALSE(c >= 0x7F && c <= 0x9F);
        EXPECT_LT(c, 0x10000u);
        // Byte 0 is left out because it shows a blank, the same character as 0x20. Byte 0xFF does
        // not clash, being the no-break space U+00A0.
        if (b != 0x00) {
            EXPECT_TRUE(seen.insert(c).second) << "glyph shared by two bytes";
        }
    }
}

TEST(ScreenWriterGlyphs, TableMatchesTheDosCodePage) {
    // The IBM PC glyphs of the control range, as a DOS screen shows them.
    const char32_t low[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    for (int b = 0; b < 32; ++b) EXPECT_EQ(kCp866ToUnicode[b], low[b]) << b;
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(kCp866ToUnicode[b], static_cast<char32_t>(b)) << b;
    EXPECT_EQ(kCp866ToUnicode[0x7F], 0x2302u);  // ⌂
    // The Cyrillic letters come in two runs, 0x80-0xAF from U+0410 and 0xE0-0xEF from U+0440, with
    // the frame characters between them. Byte 0xAF, for example, is U+043F.
    for (int b = 0x80; b < 0xB0; ++b) EXPECT_EQ(kCp866ToUnicode[b], static_cast<char32_t>(0x410 + b - 0x80)) << b;
    for (int b = 0xE0; b < 0xF0; ++b) EXPECT_EQ(kCp866ToUnicode[b], static_cast<char32_t>(0x440 + b - 0xE0)) << b;
    // Samples from the parts that follow no simple rule: frames, blocks, the letter Ё and the last
    // signs of the page.
    const std::pair<int, char32_t> spots[] = {
        {0xB0, 0x2591}, {0xB3, 0x2502}, {0xBA, 0x2551}, {0xBB, 0x2557}, {0xBC, 0x255D},
        {0xBF, 0x2510}, {0xC0, 0x2514}, {0xC4, 0x2500}, {0xC5, 0x253C}, {0xC8, 0x255A},
        {0xC9, 0x2554}, {0xCD, 0x2550}, {0xD9, 0x2518}, {0xDA, 0x250C}, {0xDB, 0x2588},
        {0xDD, 0x258C}, {0xDE, 0x2590}, {0xDF, 0x2580}, {0xF0, 0x0401}, {0xF1, 0x0451},
        {0xF8, 0x00B0}, {0xFC, 0x2116}, {0xFE, 0x25A0}, {0xFF, 0x00A0}, {0x1B, 0x2190},
        {0x07, 0x2022}, {0x00, 0x0020},
    };
    for (auto [b, c] : spots) EXPECT_EQ(kCp866ToUnicode[b], c) << std::hex << b;
}

// ---------------------------------------------------------------------------
// 8-bit character sets.

LineDrawingCaps XtermLineDrawing() {
    // First comes a string of pairs in the form of terminfo's acsc, the VT100 letter and the byte
    // this terminal wants for it, then the sequences that enter and leave the set. This kind
    // designates the line-drawing set into G0 and ASCII back again.
    return {"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", ""};
}
LineDrawingCaps TmuxLineDrawing() {
    // This kind enters with SO and leaves with SI. The last string puts the line-drawing set into
    // G1 and has to be sent before the first SO, or the shift would bring in ordinary letters. The
    // pairs also offer arrows and a full block.
    return {"++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x0e", "\x0f", "\x1b(B\x1b)0"};
}

std::string Sent(const GlyphSet& set, std::string_view dos) {
    std::string out;
    for (char c : dos) {
        // The cast matters: a DOS byte above 0x7F may be negative as a char and would index before
        // the table. Braces mark glyphs from the line-drawing set, so "{q}" is a horizontal line
        // and "q" the letter.
        const Glyph& g = set.glyphs[static_cast<unsigned char>(c)];
        out += g.lineDrawing ? "{" + std::string(g.bytes, g.size) + "}" : std::string(g.bytes, g.size);
    }
    return out;
}

TEST(ScreenWriterCharsets, EveryGlyphIsOnePrintableByteAndNoneInC1) {
    for (const char* charset : {"KOI8-R", "CP866", "CP1251", "ISO-8859-5", "ASCII"}) {
        for (const LineDrawingCaps& caps : {XtermLineDrawing(), TmuxLineDrawing(), LineDrawingCaps{}}) {
            // Crosses each set with both kinds of line drawing and with none.
            SCOPED_TRACE(testing::Message() << charset << " line drawing " << caps.enter.size());
            GlyphSet set;
            ASSERT_TRUE(MakeGlyphSet(charset, caps, set));
            for (int b = 0; b < 256; ++b) {
                const Glyph& g = set.glyphs[b];
                // A glyph of two bytes would move the cursor two columns in an 8-bit set and shift
                // the rest of the row.
                ASSERT_EQ(g.size, 1) << b;
                const auto byte = static_cast<unsigned char>(g.bytes[0]);
                EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0) << b << " -> " << int{byte};
                // A glyph may ask for the line-drawing set only if the terminal has a sequence to
                // enter it.
                if (g.lineDrawing) EXPECT_FALSE(caps.enter.empty()) << b;
            }
        }
    }
}

TEST(ScreenWriterCharsets, TextInTheSetFramesFromItOrTheLineDrawingSetOrAscii) {
    GlyphSet koi8, cp866, cp1251, cp1251Plain, iso, ascii;
    ASSERT_TRUE(MakeGlyphSet("KOI8-R", XtermLineDrawing(), koi8));
    ASSERT_TRUE(MakeGlyphSet("CP866", XtermLineDrawing(), cp866));
    ASSERT_TRUE(MakeGlyphSet("CP1251", XtermLineDrawing(), cp1251));
    ASSERT_TRUE(MakeGlyphSet("CP1251", LineDrawingCaps{}, cp1251Plain));
    ASSERT_TRUE(MakeGlyphSet("ISO-8859-5", XtermLineDrawing(), iso));
    ASSERT_TRUE(MakeGlyphSet("ASCII", LineDrawingCaps{}, ascii));
    static constexpr auto kTitle = "Дата анализа №1"_cp;
    const std::string_view title = kTitle;
    // KOI8-R has no № sign, so it becomes a plain N.
    EXPECT_EQ(Sent(koi8, title), "\xe4\xc1\xd4\xc1 \xc1\xce\xc1\xcc\xc9\xda\xc1 N1");
    // The capital Д is 0x84 in CP866, inside the C1 range, so the small letter 0xA4 is sent. The
    // literal is split before the 1 because "\xfc1" would be read as one longer hex escape.
    EXPECT_EQ(Sent(cp866, title), "\xa4\xa0\xe2\xa0 \xa0\xad\xa0\xab\xa8\xa7\xa0 \xfc" "1");  // capitals small
    EXPECT_EQ(Sent(cp1251, title), "\xc4\xe0\xf2\xe0 \xe0\xed\xe0\xeb\xe8\xe7\xe0 \xb9" "1");
    EXPECT_EQ(Sent(iso, title), "\xb4\xd0\xe2\xd0 \xd0\xdd\xd0\xdb\xd8\xd7\xd0 \xf0" "1");
    EXPECT_EQ(Sent(ascii, title), "Data analiza N1");
    // KOI8-R has the double lines; its single lines sit in 0x80-0x9F.
    static constexpr auto kFrame = "╔═╗║─┌░"_cp;
    const std::string_view frame = kFrame;
    EXPECT_EQ(Sent(koi8, frame), "\xa5\xa0\xa8\xa1{q}{l}{a}");
    EXPECT_EQ(Sent(cp866, frame), "\xc9\xcd\xbb\xba\xc4\xda\xb0");
    // CP1251 has no frame characters, so double lines fall back to the single ones of the
    // line-drawing set; the plain case below goes on to ASCII signs.
    EXPECT_EQ(Sent(cp1251, frame), "{l}{q}{k}{x}{q}{l}{a}");
    EXPECT_EQ(Sent(cp1251Plain, frame), "+=+|-+#");
    // The log's control bytes keep their glyphs' meaning: ESC an arrow.
    EXPECT_EQ(Sent(cp1251Plain, "\x1b\x07\x7f"), "<*^");
}

TEST(ScreenWriterCharsets, FramesInAnEightBitSetComeOutExact) {
    ConsoleState s;
    // As 7 and 256 share no factor, i * 7 runs through each byte value within 256 cells, and the
    // 2000 cells hold them all.
    for (int i = 0; i < kScreenCells; ++i) s.cells[i] = Cell{static_cast<std::uint8_t>(i * 7), 0x17};
    s.cursorVisible = true;
    s.cursorX = 40;
    s.cursorY = 12;
    for (const LineDrawingCaps& caps : {XtermLineDrawing(), TmuxLineDrawing()}) {
        SCOPED_TRACE(caps.enter.size());
        GlyphSet set;
        ASSERT_TRUE(MakeGlyphSet("KOI8-R", caps, set));
        WriterConfig config;
        // The config holds a pointer, so the set has to outlive the frames built with it.
        config.glyphs = &set;
        ModelTerminal model(kScreenColumns, kScreenRows);
        model.charset = "KOI8-R";
        SentScreen sent;
        model.Play(BuildFrame(sent, s, config));
        // The four glyphs change sets at each step: KOI8-R has the double lines, while the single
        // ones come from line drawing. The update thus has to enter and leave that set within one
        // run.
        Put(s, 10, 5, "═─║│"_cp, 0x1F);
        const std::string update = BuildFrame(sent, s, config);
        model.Play(update);
        ASSERT_EQ(model.error, "");
        // A frame must end in the normal set, or whatever is printed next would turn into lines.
        // Both ways of entering are covered, SO and ESC ( 0.
        EXPECT_FALSE(model.shiftedOut || model.g0LineDrawing) << "left in the line-drawing set";
        EXPECT_EQ(model.column, 40);
        EXPECT_EQ(model.row, 12);
        // Each cell shows its own glyph's character: in the set, or of the
        // line-drawing set, never one shifted in or drawn in the wrong set.
        for (int i = 0; i < kScreenCells; ++i) {
            // The expected character is derived from the glyph's byte and flag, not from the DOS
            // byte, since the set may hold a substitute. What is tested is that the byte was sent
            // while the right set was in use.
            const Glyph& g = set.glyphs[s.cells[i].ch];
            const auto byte = static_cast<unsigned char>(g.bytes[0]);
            const char32_t want = g.lineDrawing ? ModelTerminal::LineDrawingChar(byte) : model.EightBitChar(byte);
            EXPECT_EQ(model.At(i % kScreenColumns + 1, i / kScreenColumns + 1).ch, want) << i;
        }
        EXPECT_EQ(model.At(10, 5).ch, U'═');
        EXPECT_EQ(model.At(11, 5).ch, U'─');
        EXPECT_EQ(model.At(12, 5).ch, U'║');
        EXPECT_EQ(model.At(13, 5).ch, U'│');
        // The size notice and the exit lines too.
        ModelTerminal notice(60, 20);
        notice.charset = "KOI8-R";
        notice.Play(BuildSizeNotice(60, 20, config));
        EXPECT_EQ(notice.error, "");
        // Two rows, because a line that fills 80 columns wraps on this model and needs a row to
        // wrap into.
        ModelTerminal line(kScreenColumns, 2);
        line.charset = "KOI8-R";
        line.Play(BuildPlainLine(s, 5, config));
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.At(11, 1).ch, U'─');
    }
}

TEST(ScreenWriterCharsets, TheSetIsTheLocalesOrTheChosenOne) {
    struct Case {
        const char* lcAll;
        const char* chosen;
        const char* want;
    };
    const Case cases[] = {
        {"C", nullptr, "UTF-8"},              // C/POSIX: taken as UTF-8
        {"POSIX", nullptr, "UTF-8"},
        {"C.UTF-8", nullptr, "UTF-8"},
        {"ru_RU.KOI8-R", nullptr, "KOI8-R"},  // installed or not: its name says
        {"C", "KOI8-R", "KOI8-R"},
        {"C.UTF-8", "ASCII", "ASCII"},
    };
    const char* oldAll = std::getenv("LC_ALL");
    // Copied at once, as the pointer from getenv may no longer be valid after setenv changes the
    // variable.
    const std::string savedAll = oldAll != nullptr ? oldAll : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lcAll << " " << (c.chosen ? c.chosen : "-"));
        setenv("LC_ALL", c.lcAll, 1);
        if (c.chosen != nullptr) setenv("VELLOGV_CHARSET", c.chosen, 1);
        else unsetenv("VELLOGV_CHARSET");
        EXPECT_EQ(ChosenCharset(), c.want);
    }
    unsetenv("VELLOGV_CHARSET");
    if (oldAll != nullptr) setenv("LC_ALL", savedAll.c_str(), 1);
    else unsetenv("LC_ALL");
}

// ---------------------------------------------------------------------------
// No cell byte reaches the terminal as a control code.

TEST(ScreenWriterSafety, EveryByteInEveryModeComesOutAsItsGlyph) {
    ConsoleState s;
    // The bytes repeat every 256 cells. Since 37 is odd, i * 37 reaches each attribute within such
    // a block, and adding i / 256 pairs the bytes with other attributes in the next block.
    for (int i = 0; i < kScreenCells; ++i)
        s.cells[i] = Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i * 37 + i / 256) & 0xFF)};
    s.cursorVisible = true;
    // The cursor sits in the last cell, where it must come to rest without a scroll after the
    // whole screen is drawn.
    s.cursorX = 80;
    s.cursorY = 25;
    for (ColourMode mode : {ColourMode::Direct, ColourMode::Palette256, ColourMode::Sixteen,
                            ColourMode::EightBlinkBright, ColourMode::EightPlain, ColourMode::Mono}) {
        for (bool blink : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " blink " << blink);
            s.blinkEnabled = blink;
            WriterConfig config;
            config.colours = mode;
            config.cursorShape = "\x1b[3 q";
            const std::string frame = BuildFullFrame(s, config);
            ModelTerminal model(kScreenColumns, kScreenRows);
            model.Play(frame);
            // Stops here on a refused byte, as the comparison after it would only report cells
            // that were never drawn.
            ASSERT_EQ(model.error, "");
            EXPECT_EQ(Compare(model, s, config), "");
            EXPECT_TRUE(model.cursorVisible);
            EXPECT_EQ(model.column, 80);
            EXPECT_EQ(model.row, 25);
        }
    }
}

TEST(ScreenWriterSafety, EscapeAndBellBytesInCellsShowAsArrowAndDot) {
    ConsoleState s = Filled(' ', 0x07);
    WriterConfig config;
    SentScreen sent;
    BuildFrame(sent, s, config);
    Put(s, 1, 1, "\x1b[2J\a\x7f\x9b", 0x07);
    // The bytes of a clear-screen sequence come out as an arrow and the text "[2J". The last byte,
    // 0x9B, is the letter U+042B in the table (0x410 + 0x1B) and must not arrive as a one-byte
    // CSI.
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[1;1H\x1b[0;37;40m←[2J•⌂Ы");
}

TEST(ScreenWriterSafety, BottomRightCellDoesNotScrollAnExact80x25Terminal) {
    ConsoleState s;
    // No cell is blank, so the bottom right one cannot be left out; it has to be written without
    // auto-wrap acting on it.
    for (int i = 0; i < kScreenCells; ++i) s.cells[i] = Cell{static_cast<std::uint8_t>('A' + i % 26), 0x70};
    s.cursorVisible = false;
    WriterConfig config;
    ModelTerminal model(kScreenColumns, kScreenRows);  // starts with auto-wrap on
    model.Play(BuildFullFrame(s, config));
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(model.scrolls, 0);
    EXPECT_EQ(Compare(model, s, config), "");
}

// ---------------------------------------------------------------------------
// Only what changed.

// A screen of `body` under the title bar, over the hint bar with `key`.
ConsoleState BarsScreen(std::uint8_t body, std::string_view key) {
    // Rows 1 and 25 are refilled completely, so the bars do not depend on `body`.
    ConsoleState s = Filled(' ', body);
    Put(s, 1, 1, std::string(80, ' '), 0x70);
    Put(s, 30, 1, "Log Viewer for Velkora"_cp, 0x70);
    Put(s, 1, 25, std::string(80, ' '), 0x70);
    Put(s, 2, 25, key, 0x74);
    return s;
}

// A call list as the program draws it: frame, headings, rows with names
// and flags in their own colours, the selection on `selected`.
ConsoleState CallListScreen(int selected, int first = 0) {
    // `selected` is a console row from 5 to 23, not an index into the list; `first` is the entry
    // shown on row 5. Raising `first` by one with `selected` unchanged moves the entries up under
    // a bar that stays in place.
    ConsoleState s = BarsScreen(0x87, "F1");
    Put(s, 5, 25, "Помощь"_cp, 0x70);
    Put(s, 1, 2, "╔"_cp, 0x8F);
    Put(s, 80, 2, "╗"_cp, 0x8F);
    for (int x = 2; x < 80; ++x) {
        Put(s, x, 2, "═"_cp, 0x8F);
        Put(s, x, 24, "═"_cp, 0x8F);
    }
    Put(s, 1, 24, "╚"_cp, 0x8F);
    Put(s, 80, 24, "╝"_cp, 0x8F);
    for (int y = 3; y < 24; ++y) {
        Put(s, 1, y, "║"_cp, 0x8F);
        Put(s, 80, y, "║"_cp, 0x8F);
    }
    Put(s, 3, 3, "Время  Мин  Флаг  Пользователь          Скорость  Отпр Прин Сообщ Вызов"_cp, 0x8A);
    for (int x = 2; x < 80; ++x) Put(s, x, 4, "─"_cp, 0x8F);
    static constexpr auto kName1 = "Иван Петров"_cp;
    static constexpr auto kName2 = "Сергей Кузнецов"_cp;
    static constexpr auto kName3 = "Ольга Смирнова"_cp;
    static constexpr auto kName4 = "Дмитрий Волков"_cp;
    const std::string_view names[] = {kName1, kName2, kName3, kName4};
    for (int i = 0; i < 19; ++i) {
        const int y = 5 + i;
        const bool sel = y == selected;
        // The flags below have colours of their own both on the bar and off it, so moving the bar
        // changes cells in several pens, not just one background.
        const std::uint8_t base = sel ? 0x30 : 0x87;
        // Clears the 78 cells between the frame's sides first, which gives the gaps between the
        // fields the row's colour.
        Put(s, 2, y, std::string(78, ' '), base);
        char time[16];
        // The time grows by a minute per entry and the names repeat every four, so neighbouring
        // rows differ and a row scrolled to the wrong place is noticed.
        std::snprintf(time, sizeof time, "%02d:%02d    17", (first + i) / 60 % 24, (first + i) % 60);
        Put(s, 3, y, time, base);
        Put(s, 16, y, "Н"_cp, sel ? 0x36 : 0x8E);
        Put(s, 17, y, "V"_cp, sel ? 0x3A : 0x82);
        Put(s, 18, y, "E"_cp, sel ? 0x34 : 0x8C);
        Put(s, 19, y, "L"_cp, sel ? 0x38 : 0x80);
        Put(s, 21, y, names[(first + i) % 4], base);
        Put(s, 43, y, "28800      2    0     1  Да"_cp, base);
    }
    return s;
}

TEST(ScreenWriterDiff, UnchangedScreenSendsNothing) {
    ConsoleState s = CallListScreen(7);
    s.cursorVisible = true;
    s.cursorX = 10;
    s.cursorY = 12;
    WriterConfig config;
    config.cursorShape = "\x1b[3 q";
    SentScreen sent;
    // BuildFrame records what it sends in `sent`. The second and third calls therefore find no
    // difference, and neither the cursor nor its shape is sent again.
    EXPECT_FALSE(BuildFrame(sent, s, config).empty());
    EXPECT_EQ(BuildFrame(sent, s, config), "");
    EXPECT_EQ(BuildFrame(sent, s, config), "");
}

TEST(ScreenWriterDiff, OneCellSendsOneShortUpdate) {
    ConsoleState s = CallListScreen(7);
    WriterConfig config;
    SentScreen sent;
    ModelTerminal model(kScreenColumns, kScreenRows);
    model.Play(BuildFrame(sent, s, config));
    // Index 2 * 80 + 4 is row 3, column 5, and 0x71 is blue on light grey, hence 34;47.
    s.cells[2 * kScreenColumns + 4] = Cell{'Z', 0x71};  // (5, 3)
    const std::string frame = BuildFrame(sent, s, config);
    EXPECT_EQ(frame, "\x1b[3;5H\x1b[0;34;47mZ");
    model.Play(frame);
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(Compare(model, s, config), "");
}

TEST(ScreenWriterDiff, AdjacentCellsNeedOnePositionAndGapsAnother) {
    ConsoleState s = Filled(' ', 0x87);
    WriterConfig config;
    SentScreen sent;
    BuildFrame(sent, s, config);
    Put(s, 10, 4, "abc", 0x87);
    Put(s, 20, 4, "de", 0x87);
    Put(s, 79, 5, "fg", 0x87);
    Put(s, 1, 6, "h", 0x87);  // after the last column the position is not trusted
    // The pen is sent once and survives the jumps, since a CUP does not change it. The seven
    // unchanged cells between columns 12 and 20 are jumped over, not sent again.
    EXPECT_EQ(BuildFrame(sent, s, config),
              "\x1b[4;10H\x1b[0;37;100mabc\x1b[4;20Hde\x1b[5;79Hfg\x1b[6;1Hh");
}

TEST(ScreenWriterDiff, MovingTheSelectionBarSendsOnlyItsTwoRows) {
    WriterConfig config;
    SentScreen sent;
    ModelTerminal model(kScreenColumns, kScreenRows);
    ConsoleState before = CallListScreen(9);
    model.Play(BuildFrame(sent, before, config));
    // Drops the positions of the first full frame, so the row check below sees just the update.
    model.cupRows.clear();

    const ConsoleState after = CallListScreen(10);
    const std::string frame = BuildFrame(sent, after, config);
    model.Play(frame);
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(Compare(model, after, config), "");
    for (int row : model.cupRows) EXPECT_TRUE(row == 9 || row == 10) << row;
    std::printf("selection bar move: %zu bytes (full screen %zu)\n", frame.size(),
                BuildFullFrame(after, config).size());
    EXPECT_LT(frame.size(), 400u);
}

// No cell of the console changes here, only what bit 7 means. The writer must compare the pens as
// shown: 0x07 looks the same either way, while 0x87 goes from a dark grey background to blinking
// on black.
TEST(ScreenWriterDiff, BlinkSwitchResendsOnlyCellsWithBitSeven) {
    ConsoleState s = Filled(' ', 0x07);
    s.blinkEnabled = false;
    Put(s, 40, 12, "X", 0x87);
    WriterConfig config;
    SentScreen sent;
    ModelTerminal model(kScreenColumns, kScreenRows);
    model.Play(BuildFrame(sent, s, config));
    s.blinkEnabled = true;
    const std::string frame = BuildFrame(sent, s, config);
    EXPECT_EQ(frame, "\x1b[12;40H\x1b[0;5;37;40mX");
    model.Play(frame);
    EXPECT_EQ(Compare(model, s, config), "");
}

TEST(ScreenWriterDiff, ForgottenScreenIsRepaintedInFullAtTheOrigin) {
    ConsoleState s = CallListScreen(5);
    WriterConfig config;
    SentScreen sent;
    BuildFrame(sent, s, config);
    // Without this the writer would still believe the old picture is on the terminal, and at the
    // new origin it would send nothing for cells that have not changed.
    ForgetSent(sent);
    // A larger terminal, the console drawn at an offset: the rest is blank.
    config.originColumn = 4;
    config.originRow = 3;
    ModelTerminal model(100, 40);
    // Marked as written, so the check of the surroundings passes only if the frame erases the
    // terminal and does not merely draw its own 80x25 cells.
    for (ModelCell& c : model.cells) c = ModelCell{'#', ModelPen{}, false};  // stale content
    model.Play(BuildFrame(sent, s, config));
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(Compare(model, s, config), "");
    for (int y = 1; y <= 40; ++y)
        for (int x = 1; x <= 100; ++x) {
            // The console covers columns 4-83 and rows 3-27 of the 100x40 terminal.
            const bool inside = x >= 4 && x < 84 && y >= 3 && y < 28;
            if (!inside) {
                EXPECT_TRUE(model.At(x, y).defaultColours && model.At(x, y).ch == ' ') << x << "," << y;
            }
        }
}

// 80x24: console rows 2-25 on terminal rows 1-24, row 1 never sent (a CUP
// to row 0 would land on row 1 and overwrite it), and the cursor one row
// higher, or hidden while it is on the row left out.
TEST(ScreenWriterDiff, TwentyFourRowsShowConsoleRowsTwoToTwentyFive) {
    ConsoleState s = CallListScreen(5);
    s.cursorVisible = true;
    s.cursorX = 45;
    s.cursorY = 12;
    WriterConfig config;
    // Terminal row = originRow + console row - 1, so 0 puts console row 2 on row 1, row 25 on row
    // 24 and the cursor's row 12 on row 11.
    config.originRow = 0;
    SentScreen sent;
    ModelTerminal model(kScreenColumns, kFewestRows);
    model.autoWrap = false;
    model.Play(BuildFrame(sent, s, config));
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(Compare(model, s, config), "");
    EXPECT_EQ(model.At(2, 1).ch, U'═');  // the list's frame on the first row
    EXPECT_EQ(model.At(5, 24).ch, U'П');  // the hint bar on the last
    EXPECT_EQ(model.scrolls, 0);
    EXPECT_TRUE(model.cursorVisible);
    EXPECT_EQ(model.column, 45);
    EXPECT_EQ(model.row, 11);

    // The selection moves and the title changes: only the list's rows go.
    s = CallListScreen(6);
    s.cursorVisible = true;
    s.cursorX = 45;
    s.cursorY = 12;
    Put(s, 30, 1, "Другой заголовок"_cp, 0x70);
    model.cupRows.clear();
    model.Play(BuildFrame(sent, s, config));
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(Compare(model, s, config), "");
    std::set<int> rows(model.cupRows.begin(), model.cupRows.end());
    // The bar moves from console row 5 to 6, terminal rows 4 and 5; row 11 is the cursor being put
    // back. The changed title on console row 1 causes no position at all.
    EXPECT_EQ(rows, (std::set<int>{4, 5, 11}));

    // A cursor on row 1 has nowhere to show.
    s.cursorY = 1;
    // Hiding is enough, with no position sent, as the cursor's row does not exist on this
    // terminal. On its return the position goes before the show sequence, so the cursor never
    // appears in the old place.
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[?25l");
    s.cursorY = 12;
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[11;45H\x1b[?25h");
}

// ---------------------------------------------------------------------------
// Rows moved by the terminal.

// The call log view as the program draws it: a frame, lines `first` on in
// rows 3-23 from column `column`, a percentage on the frame.
ConsoleState LogViewScreen(int first, int column = 0) {
    ConsoleState s = BarsScreen(0x17, "Esc");
    for (int y = 2; y <= 24; ++y) {
        Put(s, 1, y, "║"_cp, 0x1F);
        Put(s, 80, y, "║"_cp, 0x1F);
    }
    for (int x = 2; x < 80; ++x) {
        Put(s, x, 2, "═"_cp, 0x1F);
        Put(s, x, 24, "═"_cp, 0x1F);
    }
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", first % 100);
    Put(s, 72, 24, percent, 0x1E);
    for (int y = 3; y <= 23; ++y) {
        // The text of a line depends on its number alone, so row 3 of LogViewScreen(101) equals
        // row 4 of LogViewScreen(100). That is what lets the writer move rows instead of sending
        // them again.
        const int n = first + y - 3;
        char line[128];
        static const char* const kWhat[] = {"читает сообщение", "пишет письмо", "качает файл", "смотрит список"};
        std::snprintf(line, sizeof line, "%02d:%02d:%02d Пользователь %s %d в области %d", n / 3600 % 24, n / 60 % 60,
                      n * 7 % 60, kWhat[n * 3 % 4], n * 7 % 1000, n % 13);
        // Converted before it is cut, so that the lengths below count cells and not UTF-8 bytes.
        // The string must stay alive while the view into it is used.
        const std::string text = Utf8ToCp866(line);
        // The minimum keeps substr from throwing when `column` is past the end of a short line,
        // which then shows as blank. The second cut at 78 keeps long lines off the right side of
        // the frame.
        Put(s, 2, y, std::string_view(text).substr(std::min<std::size_t>(column, text.size())).substr(0, 78),
            n % 7 == 0 ? 0x1E : 0x17);
    }
    return s;
}

// Strings in terminfo's parameter language: set the region, delete lines, insert lines, then the
// two that move the region at its edges, LF and RI. The %i makes parameters count from 1, so 2 and
// 22 give rows 3 to 23.
RowMoves XtermMoves() { return {"\x1b[%i%p1%d;%p2%dr", "\x1b[%p1%dM", "\x1b[%p1%dL", "\n", "\x1bM"}; }
// Without line deletion and insertion, the writer has just the region with LF and RI to move rows.
RowMoves Vt100Moves() { return {"\x1b[%i%p1%d;%p2%dr", "", "", "\n", "\x1bM"}; }

struct MoveCase {
    const char* what;
    ConsoleState before;
    ConsoleState after;
    std::size_t atMost;  // bytes; 0: no more than without moving rows
};

// Each scroll in every way of moving rows and placement: the model shows
// the new frame exactly, and it costs no more than `atMost`, well under
// what the same frame costs without moving rows (or, where moving does
// not pay, no more than that).
TEST(ScreenWriterMoves, ScrollsComeOutExactAndCheap) {
    const MoveCase cases[] = {
        {"view: one line down", LogViewScreen(100), LogViewScreen(101), 250},
        {"view: one line up", LogViewScreen(101), LogViewScreen(100), 250},
        {"view: five lines down", LogViewScreen(100), LogViewScreen(105), 800},
        // Six rows kept, fifteen to send whole: moving would cost more.
        {"view: fifteen lines up", LogViewScreen(115), LogViewScreen(100), 0},
        {"list: the page scrolls under the bar", CallListScreen(23, 0), CallListScreen(23, 1), 400},
        {"list: back up under the bar", CallListScreen(5, 1), CallListScreen(5, 0), 400},
    };
    // How rows can be moved on a terminal, and where the console sits on it. The third placement
    // leaves console row 1 out; the last has rows of its own above and below that must not be
    // moved.
    struct Placement {
        const char* what;
        RowMoves moves;
        int width, height, originColumn, originRow;
    };
    const Placement placements[] = {
        {"xterm 80x25", XtermMoves(), 80, 25, 1, 1},
        {"vt100 80x25", Vt100Moves(), 80, 25, 1, 1},
        {"xterm 80x24", XtermMoves(), 80, 24, 1, 0},
        {"xterm 100x40 at 4,3", XtermMoves(), 100, 40, 4, 3},
    };
    for (const Placement& p : placements) {
        for (const MoveCase& c : cases) {
            SCOPED_TRACE(testing::Message() << p.what << ", " << c.what);
            WriterConfig config;
            config.colours = ColourMode::Palette256;
            config.moves = p.moves;
            config.terminalRows = p.height;
            config.originColumn = p.originColumn;
            config.originRow = p.originRow;
            SentScreen sent;
            ModelTerminal model(p.width, p.height);
            model.Play(BuildFrame(sent, c.before, config));
            const std::string frame = BuildFrame(sent, c.after, config);
            model.Play(frame);
            ASSERT_EQ(model.error, "");
            EXPECT_EQ(Compare(model, c.after, config), "");
            // A region left in place would confine later scrolling to it, also for whatever uses
            // the terminal after the program.
            EXPECT_EQ(model.regionTop, 1);  // the region given back whole
            EXPECT_EQ(model.regionBottom, p.height);

            WriterConfig still = config;
            // The same two frames without any way to move rows give the cost to compare with. It
            // needs its own `sent`, since the other one already holds the new screen.
            still.moves = {};
            SentScreen sentStill;
            BuildFrame(sentStill, c.before, still);
            const std::size_t without = BuildFrame(sentStill, c.after, still).size();
            if (c.atMost > 0) {
                EXPECT_LE(frame.size(), c.atMost);
                // Moving has to save more than half of the bytes in the cases where a limit is
                // set.
                EXPECT_LT(frame.size() * 2, without);
            } else {
                EXPECT_LE(frame.size(), without);
            }
            // Prints the sizes for the first placement alone, so each case is listed once.
            if (p.originRow == 1 && p.width == 80 && &p.moves == &placements[0].moves)
                std::printf("%-40s %5zu bytes, %5zu without moving rows\n", c.what, frame.size(), without);
        }
    }
}

// Random screens, random bands moved by random amounts, random cells
// changed on top: whatever move the writer picks, the model ends exact.
TEST(ScreenWriterMoves, RandomShiftsAndEditsComeOutExact) {
    // A fixed seed gives the same 300 rounds on each run, so the round number in a failure is
    // enough to repeat it.
    std::uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        // Uses the higher bits, because the low bits of such a generator repeat after a short
        // period. The result lies between 0 and n - 1, and n must not be 0.
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // The periods 3 and 4 share no factor, so the combinations of both choices come up; round
        // 10, for example, is a VT100 with 24 rows.
        const bool vt100 = round % 3 == 1;
        const bool short24 = round % 4 == 2;
        WriterConfig config;
        config.moves = vt100 ? Vt100Moves() : XtermMoves();
        config.terminalRows = short24 ? 24 : 25;
        config.originRow = short24 ? 0 : 1;
        ConsoleState before;
        for (Cell& c : before.cells) c = Cell{static_cast<std::uint8_t>('a' + next(26)), static_cast<std::uint8_t>(next(4) == 0 ? 0x1E : 0x17)};
        before.cursorVisible = next(2) == 0;
        before.cursorX = 1 + next(80);
        // From row 2 down, so the cursor stays on the terminal when console row 1 is left out.
        before.cursorY = 2 + next(24);
        before.blinkEnabled = false;
        ConsoleState after = before;
        const int top = 1 + next(25);
        // Stays between `top` and 25; with top 25 the argument is 1 and the band is a single row.
        const int bottom = top + next(26 - top);
        // For a band of h rows this runs from -h to h. At either end nothing of the band is kept,
        // and 0 moves nothing.
        const int shift = next(2 * (bottom - top + 1) + 1) - (bottom - top + 1);
        for (int y = top; y <= bottom; ++y) {
            // A positive shift moves the content up. Rows whose source lies outside the band get
            // new content in even rounds and keep what they had in odd ones, so the writer meets
            // both a true scroll and a copy that leaves the original behind.
            const int from = y + shift;
            for (int x = 0; x < kScreenColumns; ++x)
                after.cells[(y - 1) * kScreenColumns + x] =
                    from >= top && from <= bottom ? before.cells[(from - 1) * kScreenColumns + x]
                    : round % 2 == 0              ? Cell{'#', 0x71}
                                                  : before.cells[(y - 1) * kScreenColumns + x];  // what was there
        }
        // Up to 39 single cells, in the band or outside it, so that a moved row may also need
        // repairs.
        for (int k = next(40); k > 0; --k) after.cells[next(kScreenCells)] = Cell{'*', 0x4F};
        SentScreen sent;
        ModelTerminal model(80, config.terminalRows);
        model.Play(BuildFrame(sent, before, config));
        model.Play(BuildFrame(sent, after, config));
        ASSERT_EQ(model.error, "");
        ASSERT_EQ(Compare(model, after, config), "");
        EXPECT_EQ(model.cursorVisible, after.cursorVisible);
        if (after.cursorVisible) {
            EXPECT_EQ(model.column, after.cursorX);
            EXPECT_EQ(model.row, after.cursorY + config.originRow - 1);
        }
    }
}

// ---------------------------------------------------------------------------
// The cursor.

TEST(ScreenWriterCursor, ShownAtTheConsolePositionAfterTheCells) {
    ConsoleState s = Filled(' ', 0x07);
    s.cursorVisible = true;
    s.cursorX = 10;
    s.cursorY = 5;
    WriterConfig config;
    config.cursorShape = "\x1b[3 q";
    SentScreen sent;
    const std::string first = BuildFrame(sent, s, config);
    ModelTerminal model(kScreenColumns, kScreenRows);
    model.Play(first);
    ASSERT_EQ(model.error, "");
    // The order at the end matters: the shape first, then the position, and showing the cursor
    // last, so it does not appear before it is in place.
    EXPECT_TRUE(first.ends_with("\x1b[3 q\x1b[5;10H\x1b[?25h")) << first.substr(first.size() - 30);
    EXPECT_EQ(model.shapeSequences, "\x1b[3 q");
    EXPECT_EQ(model.column, 10);
    EXPECT_EQ(model.row, 5);

    // The cursor moves alone: one position, no shape again.
    s.cursorX = 11;
    // The visible cursor moves without being hidden, as no cell is drawn.
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[5;11H");
    // A digit typed under the cursor: hidden while drawing, shown after.
    Put(s, 11, 5, "7", 0x07);
    s.cursorX = 12;
    // No second position is needed: writing the 7 in column 11 leaves the terminal's cursor in
    // column 12, where the console has it.
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[?25l\x1b[5;11H\x1b[0;37;40m7\x1b[?25h");
    // Hidden, then shown again where it was.
    s.cursorVisible = false;
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[?25l");
    EXPECT_EQ(BuildFrame(sent, s, config), "");
    s.cursorVisible = true;
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[5;12H\x1b[?25h");
}

TEST(ScreenWriterCursor, DrawnCursorUnderlinesItsCellAndHidesTheTerminals) {
    ConsoleState s = Filled(' ', 0x87);
    Put(s, 30, 12, "   ", 0x07);  // a black field, as the date dialog's
    s.cursorVisible = true;
    s.cursorX = 31;
    s.cursorY = 12;
    WriterConfig config;
    config.cursorStyle = CursorStyle::Drawn;
    config.cursorShape = "\x1b[3 q";
    SentScreen sent;
    ModelTerminal model(kScreenColumns, kScreenRows);
    model.Play(BuildFrame(sent, s, config));
    ASSERT_EQ(model.error, "");
    EXPECT_EQ(Compare(model, s, config), "");
    // The model starts with a visible cursor, so the first frame must have hidden it.
    EXPECT_FALSE(model.cursorVisible);
    EXPECT_TRUE(model.At(31, 12).pen.underline);
    EXPECT_EQ(model.shapeSequences, "");
    // Moving it redraws the two cells, nothing else.
    s.cursorX = 32;
    const std::string frame = BuildFrame(sent, s, config);
    // The old cell is sent plain and the new one adds SGR 4 alone, as the colours are the same.
    // Going the other way would need SGR 0, as in the last check, where the underline is taken
    // off.
    EXPECT_EQ(frame, "\x1b[12;31H\x1b[0;37;40m \x1b[4m ");
    model.Play(frame);
    EXPECT_EQ(Compare(model, s, config), "");
    // Hidden: the cell as it is.
    s.cursorVisible = false;
    EXPECT_EQ(BuildFrame(sent, s, config), "\x1b[12;32H\x1b[0;37;40m ");
}

TEST(ScreenWriterCursor, HiddenCursorStaysHiddenThroughUpdates) {
    ConsoleState s = Filled(' ', 0x87);
    WriterConfig config;
    config.cursorShape = "\x1b[3 q";
    SentScreen sent;
    ModelTerminal model(kScreenColumns, kScreenRows);
    model.Play(BuildFrame(sent, s, config));
    Put(s, 3, 3, "abc", 0x30);
    const std::string frame = BuildFrame(sent, s, config);
    model.Play(frame);
    ASSERT_EQ(model.error, "");
    EXPECT_FALSE(model.cursorVisible);
    EXPECT_EQ(model.shapeSequences, "");
    // The cursor was hidden by the first frame, so an update needs neither to hide it again nor to
    // show it.
    EXPECT_EQ(frame.find("?25"), std::string::npos);
}

// The shape goes back to the terminal's own default (0), not to terminfo's
// Se, which xterm's entry makes a steady block whatever the user had.
TEST(ScreenWriterCursor, TerminfoGivesTheUnderlineAndTheTerminalsOwnShapeBack) {
    const char* old = std::getenv("TERM");
    // A copy is needed, since setenv may invalidate the pointer. TERM is put back before the first
    // assertion, so a failure there does not leave the wrong terminal for later tests.
    const std::string saved = old != nullptr ? old : "";
    setenv("TERM", "xterm-256color", 1);
    TerminalInfo xterm = DescribeTerminal(-1);
    setenv("TERM", "rxvt-unicode", 1);
    TerminalInfo rxvt = DescribeTerminal(-1);
    if (old != nullptr) setenv("TERM", saved.c_str(), 1);
    else unsetenv("TERM");
    // Needs both entries in the terminfo database of the machine that runs the tests.
    ASSERT_TRUE(xterm.found);
    EXPECT_EQ(xterm.cursorShape, "\x1b[3 q");
    EXPECT_EQ(xterm.resetCursorShape, "\x1b[0 q");
    ASSERT_TRUE(rxvt.found);  // no Ss in its entry: the shape is left alone
    EXPECT_EQ(rxvt.cursorShape, "");
    EXPECT_EQ(rxvt.resetCursorShape, "");
}

// ---------------------------------------------------------------------------
// The exit screen's lines and the size notice.

TEST(ScreenWriterPlainLines, DefaultCellsInTheTerminalsColoursOthersAsDos) {
    ConsoleState s = Filled(' ', 0x07);
    s.blinkEnabled = true;
    Put(s, 1, 1, "▌!▐"_cp, 0x40);
    Put(s, 4, 1, " Ошибка: "_cp, 0x0C);
    Put(s, 13, 1, "Нет"_cp, 0x07);
    Put(s, 1, 3, " Velkora", 0x07);
    Put(s, 1, 4, "x  ", 0x70);  // blanks in another colour stay
    WriterConfig config;
    // These lines start from the terminal's default state, so no reset comes first. Cells with
    // 0x07 are sent after SGR 0 instead of as 37;40, which leaves them in the user's own colours,
    // and the default blanks after the text are dropped.
    EXPECT_EQ(BuildPlainLine(s, 1, config), "\x1b[30;41m▌!▐\x1b[91;40m Ошибка: \x1b[0mНет\x1b[0m");
    // An empty row is just the closing reset, which ends each line whatever it holds.
    EXPECT_EQ(BuildPlainLine(s, 2, config), "\x1b[0m");
    EXPECT_EQ(BuildPlainLine(s, 3, config), " Velkora\x1b[0m");
    EXPECT_EQ(BuildPlainLine(s, 4, config), "\x1b[30;47mx  \x1b[0m");
    config.colours = ColourMode::Direct;
    EXPECT_EQ(BuildPlainLine(s, 1, config),
              "\x1b[38;2;0;0;0;48;2;170;0;0m▌!▐\x1b[38;2;255;85;85;48;2;0;0;0m Ошибка: \x1b[0mНет\x1b[0m");
    EXPECT_EQ(BuildPlainLine(s, 3, config), " Velkora\x1b[0m");
}

TEST(ScreenWriterNotice, SmallTerminalGetsACentredRequestThatFits) {
    // Too small both ways, very small, one column too narrow, and wide but one row too low.
    for (auto [w, h] : {std::pair{60, 20}, std::pair{20, 5}, std::pair{79, 25}, std::pair{200, 23}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        ModelTerminal model(w, h);
        model.Play(BuildSizeNotice(w, h, WriterConfig{}));
        ASSERT_EQ(model.error, "");
        // The screen as text with a newline after each row, so a search can also check where a row
        // ends.
        std::string shown;
        for (int y = 1; y <= h; ++y) {
            for (int x = 1; x <= w; ++x) AppendUtf8(shown, model.At(x, y).ch);
            shown += '\n';
        }
        // The way out is named at any size.
        EXPECT_NE(shown.find("Выход: Alt+X"), std::string::npos) << shown;
        const std::string line = "Нужен терминал не меньше 80x24";
        // The request is 30 characters long. At width 20 the first 20 must fill the row up to the
        // newline; text sent on past the edge would show its last character in column 20.
        if (w < 30) {
            // Cut at the width, not overwritten in the last column.
            EXPECT_NE(shown.find("Нужен терминал не ме\n"), std::string::npos) << shown;
        } else {
            EXPECT_NE(shown.find(std::to_string(w) + "x" + std::to_string(h)), std::string::npos) << shown;
            // Centred: as many blanks before the request as after it.
            const std::size_t at = shown.find(line);
            ASSERT_NE(at, std::string::npos) << shown;
            // On the first row rfind finds no newline and returns npos, and adding 1 wraps that to
            // 0, the start of the string.
            const std::size_t lineStart = shown.rfind('\n', at) + 1;
            // The bytes before the text are blanks of one byte each, so this difference is also
            // the number of columns. At width 79 there are 49 spare columns, and a lead of 24 or
            // 25 is accepted.
            const std::size_t lead = at - lineStart;
            EXPECT_LE(lead, static_cast<std::size_t>((w - 30) / 2 + 1));
            EXPECT_GE(lead, static_cast<std::size_t>((w - 30) / 2));
        }
    }
}

}  // namespace
}  // namespace vellogv::term
