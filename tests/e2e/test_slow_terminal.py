#!/usr/bin/env python3
"""Ctrl-Z while a frame is being written to a slow terminal: the write is
given up, the terminal given back right after the part of the frame that
went out, and after the resume not one byte of the old frame comes before
the alternate screen is entered again; the screen is then repainted whole.

The terminal is slow because the test stops reading it: resizes make the
program send whole frames until the pty's buffer is full and its write
blocks.

    test_slow_terminal.py PATH-OF-VELLOGV [ITS-DIRECTORY]
"""

import fcntl
import os
import signal
import struct
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import TITLE, Pty, describe_status, fail, modes_not_given_back, write_log  # noqa: E402

ENTER_ALT_SCREEN = b"\x1b[?1049h"


def unread(t):
    return struct.unpack("i", fcntl.ioctl(t.master, termios.FIONREAD, b"\0\0\0\0"))[0]


def wchan(pid):
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return f.read()
    except OSError:
        return ""


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        write_log(os.path.join(work, "VELKORA.LOG"))
        t = Pty.spawn([program], cwd=work)
        try:
            t.wait_for(TITLE)
            t.quiet()

            # Nothing read from here on: whole frames pile up until the
            # program's write blocks.
            for i in range(80):
                t.resize(100 if i % 2 == 0 else 80, 30 if i % 2 == 0 else 25)
                time.sleep(0.02)
            before, still = unread(t), time.monotonic()
            while time.monotonic() - still < 0.5:
                time.sleep(0.1)
                if unread(t) != before:
                    before, still = unread(t), time.monotonic()
            waiting = wchan(t.pid)
            if "poll" in waiting:
                fail("the program waits for a key (%s), not in a blocked write; %d bytes unread"
                     % (waiting, before))

            t.type(b"\x1a")  # Ctrl-Z
            stopped = t.wait_stopped()
            t.quiet()
            at_stop = len(t.raw)
            problems = modes_not_given_back(t.raw)
            if problems:
                fail("stopped with the terminal not given back: %s; the last bytes: %r"
                     % ("; ".join(problems), bytes(t.raw[-200:])))

            os.kill(t.pid, signal.SIGCONT)  # what fg does
            t.wait_for(TITLE, since=at_stop)
            t.quiet()
            after = bytes(t.raw[at_stop:])
            if not after.startswith(ENTER_ALT_SCREEN):
                cut = after.find(ENTER_ALT_SCREEN)
                fail("%d bytes reached the terminal after it was given back, before the alternate screen: %r"
                     % (cut if cut >= 0 else len(after), after[:160]))
            if b"\x1b[2J" not in after:
                fail("the screen after the resume is not repainted whole: %r" % after[:300])

            os.kill(t.pid, signal.SIGTERM)
            status = t.wait_exit()
            if not (os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM):
                fail("the program ended with %s after SIGTERM" % describe_status(status))
            problems = modes_not_given_back(t.raw) + t.termios_changes()
            if problems:
                fail("terminal not given back at the end: %s" % "; ".join(problems))
        finally:
            t.close()
    print("PASS: test_slow_terminal (stopped by signal %d, %d bytes piled up)" % (stopped, before))


if __name__ == "__main__":
    main()
