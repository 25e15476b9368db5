#!/usr/bin/env python3
"""Reads a tmux pane capture (capture-pane -p -e -N) back into DOS cells.

Every cell becomes its character and the DOS attribute byte that its
colours stand for (foreground bits 0-3, background bits 4-6, bit 7 a bright
background), so a check reads like the screen's design: row, column, text,
attribute.  A cell in the terminal's default colours has no attribute
(shown as "--"): the program always sets both colours, so such a cell is a
fault wherever the console is drawn.

Usage (each check exits 1 with a message when it fails):
  screen.py dump FILE                         text and attribute grids
  screen.py text FILE ROW [COL1 [COL2]]       the row's text, columns 1-based
  screen.py expect FILE ROW COL TEXT ATTR     TEXT at ROW/COL, all in ATTR (hex)
  screen.py fill FILE ROW1 ROW2 COL1 COL2 ATTR  every cell of the block in ATTR
  screen.py contains FILE TEXT                TEXT somewhere on the screen
"""

import re
import sys

COLUMNS = 80
ROWS = 25

# ANSI colour index (red in bit 0) to DOS (blue in bit 0).
def dos_colour(ansi):
    return (ansi & ~5) | ((ansi & 1) << 2) | ((ansi & 4) >> 2)


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None  # ANSI 0-15, None = terminal default
        self.bg = None
        self.bold = False
        self.blink = False

    def apply(self, params):
        if not params:
            params = [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                self.reset()
            elif p == 1:
                self.bold = True
            elif p == 22:
                self.bold = False
            elif p == 5:
                self.blink = True
            elif p == 25:
                self.blink = False
            elif 30 <= p <= 37:
                self.fg = p - 30
            elif 90 <= p <= 97:
                self.fg = p - 90 + 8
            elif p == 39:
                self.fg = None
            elif 40 <= p <= 47:
                self.bg = p - 40
            elif 100 <= p <= 107:
                self.bg = p - 100 + 8
            elif p == 49:
                self.bg = None
            elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                n = params[i + 2]
                if n < 16:
                    if p == 38:
                        self.fg = n
                    else:
                        self.bg = n
                else:
                    raise ValueError("256-colour index %d has no DOS colour" % n)
                i += 2
            # Other attributes (italics, underline ...) do not occur here.
            i += 1

    def attribute(self):
        if self.fg is None or self.bg is None:
            return None
        fg = dos_colour(self.fg & 7) + (8 if self.fg >= 8 or self.bold else 0)
        bg = dos_colour(self.bg & 7) + (8 if self.bg >= 8 or self.blink else 0)
        return fg | ((bg & 7) << 4) | (0x80 if bg >= 8 else 0)


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse(capture):
    """The capture as ROWS rows of COLUMNS (char, attribute) cells."""
    rows = []
    pen = Pen()
    for line in capture.split("\n")[:ROWS]:
        cells = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                text = m.group(1)
                pen.apply([int(x) if x else 0 for x in text.split(";")] if text else [])
                pos = m.end()
                continue
            if line[pos] == "\x1b":
                raise ValueError("unexpected escape in capture: %r" % line[pos:pos + 10])
            cells.append((line[pos], pen.attribute()))
            pos += 1
        while len(cells) < COLUMNS:
            cells.append((" ", None))
        rows.append(cells[:COLUMNS])
    while len(rows) < ROWS:
        rows.append([(" ", None)] * COLUMNS)
    return rows


def load(path):
    with open(path, encoding="utf-8") as f:
        return parse(f.read())


def hexattr(a):
    return "--" if a is None else "%02X" % a


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    verb, screen = argv[1], load(argv[2])
    args = argv[3:]
    if verb == "dump":
        for r, cells in enumerate(screen, 1):
            print("%2d |%s|" % (r, "".join(c for c, _ in cells)))
        for r, cells in enumerate(screen, 1):
            print("%2d %s" % (r, " ".join(hexattr(a) for _, a in cells)))
        return 0
    if verb == "text":
        row = int(args[0])
        c1 = int(args[1]) if len(args) > 1 else 1
        c2 = int(args[2]) if len(args) > 2 else COLUMNS
        print("".join(c for c, _ in screen[row - 1][c1 - 1:c2]))
        return 0
    if verb == "expect":
        row, col, text, want = int(args[0]), int(args[1]), args[2], int(args[3], 16)
        cells = screen[row - 1][col - 1:col - 1 + len(text)]
        got = "".join(c for c, _ in cells)
        if got != text:
            fail("row %d column %d: text %r, expected %r" % (row, col, got, text))
        for i, (_, a) in enumerate(cells):
            if a != want:
                fail("row %d column %d (%r): attribute %s, expected %02X"
                     % (row, col + i, text, hexattr(a), want))
        return 0
    if verb == "fill":
        r1, r2, c1, c2, want = (int(args[0]), int(args[1]), int(args[2]), int(args[3]),
                                int(args[4], 16))
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                a = screen[r - 1][c - 1][1]
                if a != want:
                    fail("row %d column %d: attribute %s, expected %02X" % (r, c, hexattr(a), want))
        return 0
    if verb == "contains":
        text = args[0]
        if not any(text in "".join(c for c, _ in cells) for cells in screen):
            fail("%r is not on the screen" % text)
        return 0
    print("unknown verb " + verb, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
