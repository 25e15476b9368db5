#include "console/terminal/screen_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <string_view>

#include "console/terminal/terminfo.h"
#include "console/text.h"

namespace vellogv::term {

namespace {

void AppendNumber(std::string& out, int n) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) out.push_back(digits[--len]);
}

void AppendCup(std::string& out, int column, int row) {
    out += "\x1b[";
    AppendNumber(out, row);
    out.push_back(';');
    AppendNumber(out, column);
    out.push_back('H');
}

void AppendColour(std::string& out, int dos, bool foreground, ColourMode mode) {
    if (mode == ColourMode::Direct) {
        const std::uint32_t rgb = kVgaColours[dos];
        out += foreground ? "38;2;" : "48;2;";
        AppendNumber(out, static_cast<int>(rgb >> 16));
        out.push_back(';');
        AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
        out.push_back(';');
        AppendNumber(out, static_cast<int>(rgb & 0xFF));
    } else if (mode == ColourMode::Palette256) {
        out += foreground ? "38;5;" : "48;5;";
        AppendNumber(out, NearestPaletteColour(dos));
    } else {
        const int base = foreground ? 30 : 40;
        AppendNumber(out, (dos >= 8 ? base + 60 : base) + AnsiColour(dos & 7));
    }
    out.push_back(';');
}

// Sets the pen.  Colours alone can be changed in place (only those that
// change); switching an attribute off, or back to the terminal's own
// colour, needs SGR 0 first, and then everything is said again.
void AppendSgr(std::string& out, const Pen& pen, const Pen* current, ColourMode mode) {
    const bool reset = current == nullptr || (current->bold && !pen.bold) || (current->blink && !pen.blink) ||
                       (current->reverse && !pen.reverse) || (current->underline && !pen.underline) ||
                       (current->fg != pen.fg && pen.fg == kTerminalColour) ||
                       (current->bg != pen.bg && pen.bg == kTerminalColour);
    const std::size_t start = out.size();
    out += "\x1b[";
    if (reset) out += "0;";
    if (pen.bold && (reset || !current->bold)) out += "1;";
    if (pen.underline && (reset || !current->underline)) out += "4;";
    if (pen.blink && (reset || !current->blink)) out += "5;";
    if (pen.reverse && (reset || !current->reverse)) out += "7;";
    if (pen.fg != kTerminalColour && (reset || current->fg != pen.fg)) AppendColour(out, pen.fg, true, mode);
    if (pen.bg != kTerminalColour && (reset || current->bg != pen.bg)) AppendColour(out, pen.bg, false, mode);
    if (out.size() == start + 2) {
        out.resize(start);  // nothing changed
        return;
    }
    out.back() = 'm';
}

// Perceived brightness of a DOS colour, for the mono rendering.
int Luma(int dos) {
    const std::uint32_t rgb = kVgaColours[dos];
    return static_cast<int>(299 * (rgb >> 16) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF));
}

constexpr int Square(int v) { return v * v; }

// Glyphs of the terminal's set, switching to and from its line-drawing
// set as they need; End() before the bytes are handed on, so that nothing
// after them is drawn in it.
struct GlyphWriter {
    const GlyphSet& set;
    bool inLineDrawing = false;
    bool enabled = false;  // enacs sent, once a run of bytes

    explicit GlyphWriter(const WriterConfig& config)
        : set(config.glyphs != nullptr ? *config.glyphs : Utf8Glyphs()) {}

    void Put(std::string& out, std::uint8_t ch) {
        const Glyph& g = set.glyphs[ch];
        if (g.lineDrawing != inLineDrawing) {
            if (!enabled) out += set.enableLineDrawing;
            enabled = true;
            out += g.lineDrawing ? set.enterLineDrawing : set.leaveLineDrawing;
            inLineDrawing = g.lineDrawing;
        }
        out.append(g.bytes, g.size);
    }
    void End(std::string& out) {
        if (inLineDrawing) out += set.leaveLineDrawing;
        inLineDrawing = false;
    }
};

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

constexpr int NearestOf256(std::uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    // 16-231: a 6x6x6 cube on these levels; 232-255: greys 8, 18 ... 238.
    constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    int best = 16, bestDistance = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        int cr = 8 + 10 * (i - 232), cg = cr, cb = cr;
        if (i < 232) {
            cr = kLevels[(i - 16) / 36];
            cg = kLevels[(i - 16) / 6 % 6];
            cb = kLevels[(i - 16) % 6];
        }
        const int d = Square(r - cr) + Square(g - cg) + Square(b - cb);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

int NearestPaletteColour(int dos) {
    static constexpr auto kNearest = [] {
        std::array<std::uint8_t, 16> out{};
        for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(NearestOf256(kVgaColours[i]));
        return out;
    }();
    return kNearest[dos];
}

Pen PenForAttribute(std::uint8_t attribute, bool blinkEnabled, ColourMode mode) {
    const int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    const bool bit7 = (attribute & 0x80) != 0;
    Pen pen;
    pen.blink = blinkEnabled && bit7;
    if (!blinkEnabled && bit7) bg += 8;

    switch (mode) {
    case ColourMode::Direct:
    case ColourMode::Palette256:
    case ColourMode::Sixteen:
        pen.fg = static_cast<std::uint8_t>(fg);
        pen.bg = static_cast<std::uint8_t>(bg);
        break;
    case ColourMode::EightBlinkBright:
    case ColourMode::EightPlain:
        pen.fg = static_cast<std::uint8_t>(fg & 7);
        pen.bg = static_cast<std::uint8_t>(bg & 7);
        pen.bold = fg >= 8;
        if (bg >= 8 && mode == ColourMode::EightBlinkBright) pen.blink = true;
        break;
    case ColourMode::Mono:
        // A light background is the DOS screen's "inverse": bars, window
        // bodies, the selection bar (cyan).  Mid colours (blue, red, dark
        // grey: list rows, the error window) stay normal.
        pen.reverse = Luma(bg) > 110 * 1000;
        pen.bold = fg > 8;
        break;
    }
    return pen;
}

std::string SgrForPen(const Pen& pen, ColourMode mode) {
    std::string out;
    AppendSgr(out, pen, nullptr, mode);
    return out;
}

void ForgetSent(SentScreen& sent) { sent.known = false; }

namespace {

// What the cells of rows emptied by a move count as: no look a cell can
// have, so that every one of them is sent.
constexpr CellLook kUnknownLook{0, Pen{0xFE, 0xFE}};

const CellLook* Row(const CellLook* cells, int y) { return cells + (y - 1) * kScreenColumns; }

int SameCells(const CellLook* a, const CellLook* b) {
    int n = 0;
    for (int x = 0; x < kScreenColumns; ++x) n += a[x] == b[x];
    return n;
}

struct Move {
    int top = 0;     // console rows of the band
    int bottom = 0;
    int shift = 0;   // > 0: the rows go up by it; < 0: down
};

// A row's hash: rows whose hashes differ are not compared cell by cell.
std::uint64_t RowHash(const CellLook* row) {
    std::uint64_t h = 1469598103934665603ull;
    for (int x = 0; x < kScreenColumns; ++x) {
        const CellLook& c = row[x];
        const std::uint64_t v = c.ch | std::uint64_t{c.pen.fg} << 8 | std::uint64_t{c.pen.bg} << 16 |
                                std::uint64_t{c.pen.bold} << 24 | std::uint64_t{c.pen.blink} << 25 |
                                std::uint64_t{c.pen.reverse} << 26 | std::uint64_t{c.pen.underline} << 27;
        h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

// Rows compared as bytes: a look has no padding, so equal bytes are
// equal looks.
static_assert(std::has_unique_object_representations_v<CellLook>);
bool SameRow(const CellLook* a, const CellLook* b) {
    return std::memcmp(a, b, sizeof(CellLook) * kScreenColumns) == 0;
}

// The shift that most rows of the new frame show, as whole rows of the old
// one moved, and the band that saves most cells with it; shift 0 when no
// move is worth its bytes.
Move FindMove(const CellLook* old, const CellLook* now, int firstRow) {
    // A move needs two rows that changed where they stand.
    int changed = 0;
    for (int y = firstRow; y <= kScreenRows && changed < 2; ++y) changed += !SameRow(Row(now, y), Row(old, y));
    if (changed < 2) return Move{};
    std::uint64_t oldHash[kScreenRows + 1], nowHash[kScreenRows + 1];
    for (int y = firstRow; y <= kScreenRows; ++y) {
        oldHash[y] = RowHash(Row(old, y));
        nowHash[y] = RowHash(Row(now, y));
    }
    int votes[2 * kScreenRows] = {};
    for (int y = firstRow; y <= kScreenRows; ++y) {
        if (nowHash[y] == oldHash[y] && SameRow(Row(now, y), Row(old, y))) continue;
        for (int z = firstRow; z <= kScreenRows; ++z)
            if (z != y && nowHash[y] == oldHash[z] && SameRow(Row(now, y), Row(old, z))) ++votes[z - y + kScreenRows];
    }
    int shift = 0;
    for (int k = 1; k < 2 * kScreenRows; ++k)
        if (k != kScreenRows && votes[k] > (shift == 0 ? 1 : votes[shift + kScreenRows])) shift = k - kScreenRows;
    Move best;
    if (shift == 0) return best;

    // Per row, the cells it keeps where it stands, and those it would get
    // from the old row `shift` away.
    int stay[kScreenRows + 1] = {};
    int moved[kScreenRows + 1] = {};
    for (int y = firstRow; y <= kScreenRows; ++y) {
        stay[y] = SameCells(Row(now, y), Row(old, y));
        const int from = y + shift;
        moved[y] = from >= firstRow && from <= kScreenRows ? SameCells(Row(now, y), Row(old, from)) : 0;
    }
    const int j = std::abs(shift);
    // The move's own bytes, about two dozen, in cells.
    int bestGain = 24;
    for (int top = firstRow; top <= kScreenRows; ++top) {
        for (int bottom = top + j; bottom <= kScreenRows; ++bottom) {
            int gain = 0;
            for (int y = top; y <= bottom; ++y) {
                const bool emptied = shift > 0 ? y > bottom - j : y < top + j;
                gain += (emptied ? 0 : moved[y]) - stay[y];
            }
            if (gain > bestGain) {
                bestGain = gain;
                best = Move{top, bottom, shift};
            }
        }
    }
    return best;
}

// The terminal's part of `move`; the cursor is left nowhere known.
void AppendMove(std::string& out, const Move& move, const WriterConfig& config) {
    const RowMoves& caps = config.moves;
    const int top = config.originRow + move.top - 1;  // terminal rows
    const int bottom = config.originRow + move.bottom - 1;
    const int j = std::abs(move.shift);
    out += FormatCapability(caps.setRegion, top - 1, bottom - 1);
    const std::string& lines = move.shift > 0 ? caps.deleteLines : caps.insertLines;
    if (!lines.empty()) {
        AppendCup(out, 1, top);
        out += FormatCapability(lines, j);
    } else {
        AppendCup(out, 1, move.shift > 0 ? bottom : top);
        for (int k = 0; k < j; ++k) out += move.shift > 0 ? caps.scrollUp : caps.scrollDown;
    }
    out += FormatCapability(caps.setRegion, 0, config.terminalRows - 1);
}

// `sent` as the terminal shows it after `move`.
void ApplyMove(CellLook* sent, const Move& move) {
    const int j = std::abs(move.shift);
    CellLook* band = sent + (move.top - 1) * kScreenColumns;
    const int bandCells = (move.bottom - move.top + 1) * kScreenColumns;
    if (move.shift > 0) {
        std::copy(band + j * kScreenColumns, band + bandCells, band);
        std::fill(band + bandCells - j * kScreenColumns, band + bandCells, kUnknownLook);
    } else {
        std::copy_backward(band, band + bandCells - j * kScreenColumns, band + bandCells);
        std::fill(band, band + j * kScreenColumns, kUnknownLook);
    }
}

bool CanMoveRows(const RowMoves& caps) {
    return !caps.setRegion.empty() && ((!caps.deleteLines.empty() && !caps.insertLines.empty()) ||
                                       (!caps.scrollUp.empty() && !caps.scrollDown.empty()));
}

}  // namespace

std::string BuildFrame(SentScreen& sent, const ConsoleState& state, const WriterConfig& config) {
    std::string out;
    const bool full = !sent.known;
    if (full) {
        // Auto-wrap off for the whole session: writing the bottom-right cell
        // of a terminal exactly 80x25 must not scroll it, on terminals with
        // or without the deferred wrap.  The backend's restore turns it on.
        out += "\x1b[0m\x1b[?7l";
        out += kHideCursor;
        out += "\x1b[H\x1b[2J";
        sent.cursorVisible = false;
        sent.cursorShapeSent = false;
    }
    GlyphWriter glyphs(config);

    bool terminalCursorVisible = sent.cursorVisible;
    Pen pen;
    bool penKnown = false;
    // Where the terminal's cursor is; 0 when not known (after the last
    // column it may sit in the deferred-wrap state).
    int atColumn = 0;
    int atRow = 0;
    bool anyCell = false;

    const bool drawnCursor = config.cursorStyle == CursorStyle::Drawn && state.cursorVisible;
    const int drawnCursorAt = (state.cursorY - 1) * kScreenColumns + (state.cursorX - 1);
    Pen pens[256];
    for (int a = 0; a < 256; ++a) pens[a] = PenForAttribute(static_cast<std::uint8_t>(a), state.blinkEnabled, config.colours);
    CellLook looks[kScreenCells];
    for (int i = 0; i < kScreenCells; ++i) looks[i] = CellLook{state.cells[i].ch, pens[state.cells[i].attr]};
    if (drawnCursor && drawnCursorAt >= 0 && drawnCursorAt < kScreenCells) looks[drawnCursorAt].pen.underline = true;

    // The first console row the terminal shows.
    const int firstRow = std::max(1, 2 - config.originRow);
    if (!full && CanMoveRows(config.moves)) {
        const Move move = FindMove(sent.cells, looks, firstRow);
        if (move.shift != 0) {
            if (terminalCursorVisible) {
                out += kHideCursor;
                terminalCursorVisible = false;
            }
            AppendMove(out, move, config);
            ApplyMove(sent.cells, move);
            sent.cursorColumn = 0;  // wherever the terminal's cursor is, it goes back
        }
    }

    for (int i = 0; i < kScreenCells; ++i) {
        if (!full && i % kScreenColumns == 0 && SameRow(sent.cells + i, looks + i)) {
            i += kScreenColumns - 1;  // the row as it is
            continue;
        }
        const int x = i % kScreenColumns + 1;
        const int y = i / kScreenColumns + 1;
        const int column = config.originColumn + x - 1;
        const int row = config.originRow + y - 1;
        if (row < 1) continue;  // a row the terminal has no room for
        const CellLook& look = looks[i];
        if (!full && sent.cells[i] == look) continue;
        if (terminalCursorVisible) {
            // A cursor dashing across the screen while the cells are drawn
            // would flicker.
            out += kHideCursor;
            terminalCursorVisible = false;
        }
        anyCell = true;
        if (column != atColumn || row != atRow) AppendCup(out, column, row);
        if (!penKnown || !(pen == look.pen)) {
            AppendSgr(out, look.pen, penKnown ? &pen : nullptr, config.colours);
            pen = look.pen;
            penKnown = true;
        }
        glyphs.Put(out, look.ch);
        if (x < kScreenColumns) {
            atColumn = column + 1;
            atRow = row;
        } else {
            atColumn = 0;
            atRow = 0;
        }
        sent.cells[i] = look;
    }

    glyphs.End(out);
    const int column = config.originColumn + state.cursorX - 1;
    const int row = config.originRow + state.cursorY - 1;
    // A cursor on a row that is not shown is not shown either.
    if (state.cursorVisible && row >= 1 && config.cursorStyle == CursorStyle::Terminal) {
        const bool moved = column != sent.cursorColumn || row != sent.cursorRow;
        if (anyCell || moved || !terminalCursorVisible) {
            if (!sent.cursorShapeSent && !config.cursorShape.empty()) {
                out += config.cursorShape;
                sent.cursorShapeSent = true;
            }
            if (column != atColumn || row != atRow || !anyCell) AppendCup(out, column, row);
            if (!terminalCursorVisible) out += kShowCursor;
        }
        sent.cursorColumn = column;
        sent.cursorRow = row;
        terminalCursorVisible = true;
    } else if (terminalCursorVisible) {
        out += kHideCursor;
        terminalCursorVisible = false;
    }
    sent.cursorVisible = terminalCursorVisible;
    sent.known = true;
    return out;
}

std::string BuildFullFrame(const ConsoleState& state, const WriterConfig& config) {
    SentScreen fresh;
    return BuildFrame(fresh, state, config);
}

std::string BuildSizeNotice(int columns, int rows, const WriterConfig& config) {
    std::string first = "Нужен терминал не меньше ";
    AppendNumber(first, kScreenColumns);
    first.push_back('x');
    AppendNumber(first, kFewestRows);
    std::string second = "сейчас ";
    AppendNumber(second, std::max(columns, 0));
    second.push_back('x');
    AppendNumber(second, std::max(rows, 0));
    std::string third = "Выход: Alt+X";

    std::string out = "\x1b[0m\x1b[?7l";
    out += kHideCursor;
    out += "\x1b[H\x1b[2J";
    const int width = std::max(columns, 1);
    const int top = std::max(1, (rows - 3) / 2 + 1);
    int line = 0;
    GlyphWriter glyphs(config);
    for (const std::string* text : {&first, &second, &third}) {
        // As DOS text, one byte a character, in the terminal's set.
        const std::string dos = Utf8ToCp866(*text);
        const int shown = std::min(static_cast<int>(dos.size()), width);
        const int row = top + line++;
        if (rows > 0 && row > rows) break;
        AppendCup(out, (width - shown) / 2 + 1, row);
        for (int i = 0; i < shown; ++i) glyphs.Put(out, static_cast<std::uint8_t>(dos[i]));
    }
    glyphs.End(out);
    return out;
}

std::string BuildPlainLine(const ConsoleState& state, int row, const WriterConfig& config) {
    const Cell* cells = &state.cells[(row - 1) * kScreenColumns];
    int end = kScreenColumns;
    while (end > 0) {
        const Cell c = cells[end - 1];
        const bool blank = c.ch == ' ' || c.ch == 0x00 || c.ch == 0xFF;
        if (!(blank && c.attr == 0x07)) break;
        --end;
    }
    std::string out;
    GlyphWriter glyphs(config);
    Pen pen;  // the terminal's own colours, as the restore left them
    for (int x = 0; x < end; ++x) {
        const Pen p = cells[x].attr == 0x07 ? Pen{} : PenForAttribute(cells[x].attr, state.blinkEnabled, config.colours);
        AppendSgr(out, p, &pen, config.colours);
        pen = p;
        glyphs.Put(out, cells[x].ch);
    }
    glyphs.End(out);
    out += "\x1b[0m";
    return out;
}

}  // namespace vellogv::term
