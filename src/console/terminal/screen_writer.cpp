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

// Sets the pen.  Colours alone can be changed in place; switching bold or
// blink off needs SGR 0 first, and then everything is said again.
void AppendSgr(std::string& out, const Pen& pen, const Pen* current) {
    bool reset = current == nullptr || (current->bold && !pen.bold) || (current->blink && !pen.blink);
    out += "\x1b[";
    if (reset) out += "0;";
    if (pen.bold && (reset || !current->bold)) out += "1;";
    if (pen.blink && (reset || !current->blink)) out += "5;";
    AppendNumber(out, pen.fg);
    out.push_back(';');
    AppendNumber(out, pen.bg);
    out.push_back('m');
}

void AppendGlyph(std::string& out, std::uint8_t ch) { AppendUtf8(out, kCp866ToUnicode[ch]); }

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

}  // namespace

Pen PenForAttribute(std::uint8_t attribute, bool blinkEnabled, ColourMode mode) {
    const int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    const bool bit7 = (attribute & 0x80) != 0;
    Pen pen;
    pen.blink = blinkEnabled && bit7;
    if (!blinkEnabled && bit7) bg += 8;

    const bool brightFg = fg >= 8;
    const bool brightBg = bg >= 8;
    if (mode == ColourMode::Sixteen) {
        pen.fg = static_cast<std::uint8_t>((brightFg ? 90 : 30) + AnsiColour(fg & 7));
        pen.bg = static_cast<std::uint8_t>((brightBg ? 100 : 40) + AnsiColour(bg & 7));
        return pen;
    }
    pen.fg = static_cast<std::uint8_t>(30 + AnsiColour(fg & 7));
    pen.bg = static_cast<std::uint8_t>(40 + AnsiColour(bg & 7));
    pen.bold = brightFg;
    if (brightBg && mode == ColourMode::EightBlinkBright) pen.blink = true;
    return pen;
}

std::string SgrForPen(const Pen& pen) {
    std::string out;
    AppendSgr(out, pen, nullptr);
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

    for (int i = 0; i < kScreenCells; ++i) {
        const int x = i % kScreenColumns + 1;
        const int y = i / kScreenColumns + 1;
        const int column = config.originColumn + x - 1;
        const int row = config.originRow + y - 1;
        if (row < 1) continue;  // a row the terminal has no room for
        const Cell cell = state.cells[i];
        const CellLook look{cell.ch, PenForAttribute(cell.attr, state.blinkEnabled, config.colours)};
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
            AppendSgr(out, look.pen, penKnown ? &pen : nullptr);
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
    if (state.cursorVisible && row >= 1) {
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

std::string BuildPlainLine(const ConsoleState& state, int row, ColourMode mode) {
    const Cell* cells = &state.cells[(row - 1) * kScreenColumns];
    int end = kScreenColumns;
    while (end > 0) {
        const Cell c = cells[end - 1];
        const bool blank = c.ch == ' ' || c.ch == 0x00 || c.ch == 0xFF;
        if (!(blank && c.attr == 0x07)) break;
        --end;
    }
    std::string out;
    Pen pen;
    bool penKnown = false;
    for (int x = 0; x < end; ++x) {
        const Pen p = PenForAttribute(cells[x].attr, state.blinkEnabled, mode);
        if (!penKnown || !(p == pen)) {
            AppendSgr(out, p, penKnown ? &pen : nullptr);
            pen = p;
            penKnown = true;
        }
        AppendGlyph(out, cells[x].ch);
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace vellogv::term
