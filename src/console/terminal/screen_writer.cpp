#include "console/terminal/screen_writer.h"

#include <algorithm>
#include <string_view>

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

void AppendGlyph(std::string& out, std::uint8_t ch) { AppendUtf8(out, kCp866ToUnicode[ch]); }

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

}  // namespace

const std::uint32_t kVgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int NearestPaletteColour(int dos) {
    const std::uint32_t rgb = kVgaColours[dos];
    const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>(rgb & 0xFF);
    // 16-231: a 6x6x6 cube on these levels; 232-255: greys 8, 18 ... 238.
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    int best = 16, bestDistance = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        int cr, cg, cb;
        if (i < 232) {
            cr = kLevels[(i - 16) / 36];
            cg = kLevels[(i - 16) / 6 % 6];
            cb = kLevels[(i - 16) % 6];
        } else {
            cr = cg = cb = 8 + 10 * (i - 232);
        }
        const int d = Square(r - cr) + Square(g - cg) + Square(b - cb);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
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
    for (int i = 0; i < kScreenCells; ++i) {
        const int x = i % kScreenColumns + 1;
        const int y = i / kScreenColumns + 1;
        const int column = config.originColumn + x - 1;
        const int row = config.originRow + y - 1;
        if (row < 1) continue;  // a row the terminal has no room for
        const Cell cell = state.cells[i];
        CellLook look{cell.ch, PenForAttribute(cell.attr, state.blinkEnabled, config.colours)};
        if (drawnCursor && i == drawnCursorAt) look.pen.underline = true;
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
        AppendGlyph(out, look.ch);
        if (x < kScreenColumns) {
            atColumn = column + 1;
            atRow = row;
        } else {
            atColumn = 0;
            atRow = 0;
        }
        sent.cells[i] = look;
    }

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

std::string BuildSizeNotice(int columns, int rows) {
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
    for (const std::string* text : {&first, &second, &third}) {
        // Count characters, not bytes, to centre and to cut at the width.
        std::string_view s = *text;
        int chars = 0;
        for (char c : s)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
        const int shown = std::min(chars, width);
        std::size_t cut = 0;
        for (int n = 0; cut < s.size(); ++cut) {
            if ((static_cast<unsigned char>(s[cut]) & 0xC0) != 0x80 && n++ == shown) break;
        }
        const int row = top + line++;
        if (rows > 0 && row > rows) break;
        AppendCup(out, (width - shown) / 2 + 1, row);
        out.append(s.substr(0, cut));
    }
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
    Pen pen;  // the terminal's own colours, as the restore left them
    for (int x = 0; x < end; ++x) {
        const Pen p = cells[x].attr == 0x07 ? Pen{} : PenForAttribute(cells[x].attr, state.blinkEnabled, config.colours);
        AppendSgr(out, p, &pen, config.colours);
        pen = p;
        AppendGlyph(out, cells[x].ch);
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace vellogv::term
