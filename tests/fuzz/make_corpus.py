#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/.

The seeds are small, well-formed inputs of every kind the targets read: a
short log with every kind of line (the same calls the scanner tests use),
its pieces, and the byte sequences of the terminals the key decoder knows.
Each is laid out the way its target reads its input.  Run it again after a
change of an input layout; the output is the same every time.

    tests/fuzz/make_corpus.py [LOG ...]

Extra LOG files (fixtures of the tests) are added as seeds too, cut to 4 KB.
"""
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

SEP = "─" * 20


def cp866(text):
    return text.encode("cp866")


def log(lines, end=b"\r\n"):
    return b"".join(cp866(l) + end for l in lines)


# A day with three calls: a plain one, one with errors, transfers, postings
# and an answered page, and one that runs past midnight ("ПЛН").
DAY = [
    "# 01-Mar-01 log created",
    SEP + " 05-Mar-01, Monday",
    "~ 09:58:02 Connect Baud: 28800... ARQ/V34",
    "~ 09:58:20 Ivan Petrov on-line",
    "+ 10:01:00 Posting message to area 3",
    "* 10:02:00 ZS: File readme.txt sent",
    "~ 10:05:00 Ivan Petrov terminated call: 7 min.",
    ": 10:05:01 Exiting",
    SEP + " 05-Mar-01, Monday",
    "! 11:00:00 Very important person",
    "~ 11:00:01 Connect Baud: 14400... V32b",
    "~ 11:00:05 New user on-line",
    "~ 11:00:30 Olga Sidorova on-line",
    "! 11:01:00 Password error",
    "! 11:01:10 Script error in menu.scr",
    "! 11:01:20 File open error: msg.dat",
    "! 11:01:30 Carrier lost",
    "& 11:02:00 Page_SysOp",
    "+ 11:02:05 Paging SysOp... answered",
    "* 11:03:00 ZR: File upload.zip received",
    "~ 11:10:00 Olga Sidorova terminated call: 10 min.",
    ": 11:10:01 Exiting",
    SEP + " 05-Mar-01, Monday",
    "~ 23:50:00 Connect Baud: 33600... ARQ",
    "~ 23:50:10 Night Owl on-line",
    "! 23:55:00 User is locked out",
    SEP + " 06-Mar-2001, Tuesday",
    "~ 00:10:00 Night Owl terminated call: -5 min.",
    ": 00:10:01 Exiting",
    SEP + " 06-Mar-01, Tuesday",
    ": 00:20:00 Idle",
]


def logs():
    full = log(DAY)
    yield "day", full
    yield "no_final_crlf", full[:-2]
    yield "lf_only", log(DAY, b"\n")
    yield "lone_cr", log(DAY, b"\r")
    yield "ctrl_z", full[: len(full) // 2] + b"\x1a" + full[len(full) // 2:]
    yield "nul_bytes", full.replace(b"Petrov", b"Pe\x00rov")
    yield "long_line", log(DAY[:3] + ["~ 09:58:20 " + "x" * 300 + " on-line"] + DAY[3:])
    yield "one_call", log(DAY[1:9])
    yield "empty", b""
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            yield "fixture_" + os.path.basename(path), f.read()[:4096]


def separator_offsets(data):
    offsets, at = [], 0
    for line in data.split(b"\r\n"):
        if line.startswith(b"\xc4"):
            offsets.append(at)
        at += len(line) + 2
    return offsets


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    digest = hashlib.sha1(data).hexdigest()[:12]
    with open(os.path.join(d, "%s-%s" % (name, digest)), "wb") as f:
        f.write(data)


def plan(values):
    """Integers a FuzzedDataProvider takes from the back, in the order it takes them."""
    return bytes(reversed(values))


def scan_log_seeds():
    for name, data in logs():
        # Byte 0 even: the k-th separator's own date; byte 1: the block size - 1.
        for pick, block in ((0, 255), (2, 0), (4, 6), (6, 63)):
            write("fuzz_scan_log", "%s_p%d_b%d" % (name, pick, block + 1), bytes([pick, block]) + data)
        # Byte 0 odd: the target date is the next pick>>4 bytes.
        write("fuzz_scan_log", name + "_date", bytes([0xB1, 8]) + b"05-Mar-2001" + data)


VIEW_KEYS = {"up": 0, "down": 1, "left": 2, "right": 3, "home": 4, "end": 5, "pgup": 6, "pgdn": 7}


def view_seed(data, offset, unlimited, keys):
    values = [offset >> 8, offset & 0xFF, 1 if unlimited else 0, len(keys)]
    for k in keys:
        if k == "f1":
            values += [12, 1]
        elif k == "f2":
            values += [12, 0]
        elif k == "altf1":
            values += [13]
        else:
            values += [VIEW_KEYS[k]]
    return data + plan(values)


def call_log_view_seeds():
    walk = ["down", "pgdn", "end", "right", "right", "pgup", "home", "left", "f1", "up", "f2", "altf1"]
    for name, data in logs():
        if not data:
            write("fuzz_call_log_view", name, view_seed(data, 0, False, walk))
            continue
        for i, off in enumerate(separator_offsets(data)[:4]):
            write("fuzz_call_log_view", "%s_call%d" % (name, i), view_seed(data, off, i == 2, walk))
    # A call of more than one page.
    long_call = log(DAY[1:4] + ["* 10:%02d:00 ZS: File part%d.zip sent" % (i % 60, i) for i in range(60)] + DAY[6:9])
    write("fuzz_call_log_view", "long_call", view_seed(long_call, 0, False, walk + ["pgdn"] * 4 + ["end", "pgup"]))


# Byte sequences of the terminals: cursor keys in both modes, function keys
# of xterm, the Linux console and rxvt, modifiers, Alt as ESC prefix and as
# 8-bit meta, UTF-8 Cyrillic, bracketed paste, reports and strings.
KEY_STREAMS = {
    "xterm_cursor": b"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1bOA\x1bOB\x1bOH\x1bOF",
    "xterm_fkeys": b"\x1bOP\x1bOQ\x1b[1;3P\x1b[1;5A\x1b[5~\x1b[6~\x1b[5;3~\x1b[15~\x1b[24~",
    "linux_console": b"\x1b[[A\x1b[[B\x1b[[E\x1b[1~\x1b[4~\x1b[25~\x1b\x1b[[A",
    "rxvt": b"\x1b[11~\x1b[12~\x1b\x1b[11~\x1b[7~\x1b[8~\x1b[7$\x1b[a\x1bOa",
    "alt_keys": b"\x1bx\x1bX\x1bm\x1b1\x1b\xd1\x87\xc3\xb8x\x1b\x1b",
    "typing": "05032001\r ПриветЁё←☺⌂".encode("utf-8") + b"\x7f\x08\t",
    "paste": b"\x1b[200~pasted 123\x1b[201~",
    "reports": b"\x1b[12;40R\x1b[?1;2c\x1b]0;title\x07\x1bPqdata\x1b\\\x1b_apc\x1b\\",
    "keypad": b"\x1bOM\x1bOj\x1bOp\x1bOy\x1bOX",
    "kitty_and_modify": b"\x1b[97;3u\x1b[27;5;120~\x1b[120;3u",
    "mouse": b"\x1b[M !!\x1b[<0;10;5M",
    "broken": b"\x1b[1;5\x1b[A\x1b[\x07x\x1bO\x1b]unterminated" + b"y" * 80,
}


def key_decoder_seeds():
    for name, stream in KEY_STREAMS.items():
        # Whole, in reads of 24 bytes with no timeout...
        n = (len(stream) + 23) // 24
        write("fuzz_key_decoder", name + "_whole", stream + plan([23, 1] * n))
        # ... and byte by byte, the wait running out after every third read.
        values = []
        for i in range(len(stream)):
            values += [0, 0 if i % 3 == 2 else 1]
        write("fuzz_key_decoder", name + "_bytes", stream + plan(values))


def console_seeds():
    for name, data in logs():
        write("fuzz_console", name, data[:2048])
    # Windows of the program's screens, opened and closed in turn: op 9 with
    # the tame choice, then op 10.
    write("fuzz_console", "windows", bytes([9, 1, 9, 1, 9, 1, 10, 10, 10]) * 4)


def main():
    scan_log_seeds()
    call_log_view_seeds()
    key_decoder_seeds()
    console_seeds()


if __name__ == "__main__":
    main()
