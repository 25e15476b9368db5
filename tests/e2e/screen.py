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
  screen.py serve                             the same checks, one a line on stdin
  screen.py absent FILE TEXT                  TEXT nowhere on the screen
  screen.py same FILE OTHER [ROW1 ROW2 [SHIFT]]  both screens alike, cell by cell
                                              (row r with row r+SHIFT of OTHER)
  screen.py rawcheck FILE PAYLOAD...          FILE (bytes a program wrote to its
                                              terminal) holds only the screen
                                              writer's own control sequences,
                                              and no PAYLOAD right after an ESC
  screen.py program EXE SOCKET                the pid of the process running
                                              EXE in a pane of the tmux server
                                              on SOCKET (nothing if none)

ATTR "--" stands for the terminal's default colours.
"""

import re
import sys

COLUMNS = 80
ROWS = 25

# ANSI colour index (red in bit 0) to DOS (blue in bit 0).
def dos_colour(ansi):
    return (ansi & ~5) | ((ansi & 1) << 2) | ((ansi & 4) >> 2)


# DOS colour to ANSI index: the same swap.
def ansi_colour(dos):
    return (dos & 8) | dos_colour(dos & 7)


# The 24-bit values of the 16 DOS colours and their nearest fixed colours
# of the 256-colour palette, as the program sends them where the terminal
# takes them.
VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
NEAREST_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]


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
                    ansi = n
                elif n in NEAREST_256:
                    ansi = ansi_colour(NEAREST_256.index(n))
                else:
                    raise ValueError("256-colour index %d has no DOS colour" % n)
                if p == 38:
                    self.fg = ansi
                else:
                    self.bg = ansi
                i += 2
            elif p in (38, 48) and i + 4 < len(params) and params[i + 1] == 2:
                rgb = (params[i + 2] << 16) | (params[i + 3] << 8) | params[i + 4]
                if rgb not in VGA:
                    raise ValueError("colour #%06X is not a VGA colour" % rgb)
                if p == 38:
                    self.fg = ansi_colour(VGA.index(rgb))
                else:
                    self.bg = ansi_colour(VGA.index(rgb))
                i += 4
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


def parse_attr(text):
    return None if text == "--" else int(text, 16)


# What the program's screen writer may send, and nothing else: colours,
# cursor moves, erasing the screen, its private modes (auto-wrap, cursor,
# metaSendsEscape, alternate screen, blinking cursor, the wheel as arrows,
# bracketed paste), the cursor shape,
# terminfo's extras around them (screen's insert mode, the Linux cursor
# size, xterm's title stack push/pop).
WRITER_SEQUENCES = re.compile(
    rb"\x1b\[(?:"
    rb"[0-9;]*m"
    rb"|[0-9]*(?:;[0-9]*)?H"
    rb"|2J"
    rb"|\?(?:7|12|25|1007|1036|1049|2004)[hlsr]"
    rb"|34[hl]"
    rb"|\?[0-9]+c"
    rb"|2[23];0;0t"
    rb"|[0-9] q"
    rb")")


def rawcheck(data, payloads):
    """Problems found in DATA, the raw output; empty when it is clean."""
    problems = []
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return ["not UTF-8 at byte %d: %r" % (e.start, data[max(0, e.start - 10):e.start + 10])]
    for payload in payloads:
        p = payload.encode("utf-8")
        for m in re.finditer(re.escape(b"\x1b" + p), data):
            problems.append("log text %r right after an ESC at byte %d" % (payload, m.start()))
    pos = 0
    while True:
        pos = data.find(b"\x1b", pos)
        if pos < 0:
            break
        if not WRITER_SEQUENCES.match(data, pos):
            problems.append("ESC not of the writer's own at byte %d: %r" % (pos, data[pos:pos + 16]))
        pos += 1
    for i, ch in enumerate(text):
        o = ord(ch)
        # BEL is the console's bell, CR LF end the exit screen's lines.
        if (o < 0x20 and ch not in "\x1b\r\n\x07") or 0x7F <= o <= 0x9F:
            problems.append("control character U+%04X at character %d: %r"
                            % (o, i, text[max(0, i - 10):i + 10]))
    return problems[:20]


def find_program(exe, socket):
    """The pid of a process running EXE whose TMUX variable names the tmux
    server on SOCKET, or None.  Other tests' copies of the program run in
    panes of servers of their own."""
    import os
    want = os.stat(exe)
    tag = b"\0TMUX=" + os.fsencode(socket) + b","
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            st = os.stat("/proc/%s/exe" % name)
            if (st.st_dev, st.st_ino) != (want.st_dev, want.st_ino):
                continue
            with open("/proc/%s/environ" % name, "rb") as f:
                if tag in b"\0" + f.read():
                    return int(name)
        except OSError:  # gone meanwhile, or not ours
            continue
    return None


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    verb = argv[1]
    if verb == "program":
        pid = find_program(argv[2], argv[3])
        if pid is not None:
            print(pid)
        return 0
    if verb == "rawcheck":
        with open(argv[2], "rb") as f:
            problems = rawcheck(f.read(), argv[3:])
        for p in problems:
            print("FAIL: " + p, file=sys.stderr)
        return 1 if problems else 0
    screen = load(argv[2])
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
        row, col, text, want = int(args[0]), int(args[1]), args[2], parse_attr(args[3])
        cells = screen[row - 1][col - 1:col - 1 + len(text)]
        got = "".join(c for c, _ in cells)
        if got != text:
            fail("row %d column %d: text %r, expected %r" % (row, col, got, text))
        for i, (_, a) in enumerate(cells):
            if a != want:
                fail("row %d column %d (%r): attribute %s, expected %s"
                     % (row, col + i, text, hexattr(a), hexattr(want)))
        return 0
    if verb == "fill":
        r1, r2, c1, c2, want = (int(args[0]), int(args[1]), int(args[2]), int(args[3]),
                                parse_attr(args[4]))
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                a = screen[r - 1][c - 1][1]
                if a != want:
                    fail("row %d column %d: attribute %s, expected %s" % (r, c, hexattr(a), hexattr(want)))
        return 0
    if verb == "contains":
        text = args[0]
        if not any(text in "".join(c for c, _ in cells) for cells in screen):
            fail("%r is not on the screen" % text)
        return 0
    if verb == "absent":
        text = args[0]
        for r, cells in enumerate(screen, 1):
            if text in "".join(c for c, _ in cells):
                fail("%r is still on row %d" % (text, r))
        return 0
    if verb == "same":
        other = load(args[0])
        first, last = (int(args[1]), int(args[2])) if len(args) > 2 else (1, ROWS)
        shift = int(args[3]) if len(args) > 3 else 0
        for r in range(first - 1, last):
            for c in range(COLUMNS):
                if screen[r][c] != other[r + shift][c]:
                    fail("row %d column %d: %r in %s, before %r in %s (row %d)"
                         % (r + 1, c + 1, screen[r][c][0], hexattr(screen[r][c][1]),
                            other[r + shift][c][0], hexattr(other[r + shift][c][1]), r + shift + 1))
        return 0
    print("unknown verb " + verb, file=sys.stderr)
    return 2


def serve():
    """Answers requests from a test script, one a line: the arguments of a
    command line separated by 0x1F.  Each answer is one line, the exit
    status, 0x1F and the output, its line ends as 0x1E.  Saves starting an
    interpreter for every check."""
    import io
    out = sys.stdout
    for line in sys.stdin:
        argv = [sys.argv[0]] + line.rstrip("\n").split("\x1f")
        buf = io.StringIO()
        sys.stdout = sys.stderr = buf
        try:
            status = main(argv) or 0
        except SystemExit as e:
            status = e.code if isinstance(e.code, int) else 1
        except Exception as e:  # a broken capture is a failed check
            print("FAIL: %s: %s" % (type(e).__name__, e))
            status = 1
        finally:
            sys.stdout, sys.stderr = out, sys.__stderr__
        text = buf.getvalue().rstrip("\n").replace("\n", "\x1e")
        out.write("%d\x1f%s\n" % (status, text))
        out.flush()


if __name__ == "__main__":
    if sys.argv[1:] == ["serve"]:
        serve()
        sys.exit(0)
    sys.exit(main(sys.argv))
