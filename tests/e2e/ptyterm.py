"""The program, or a shell with job control, on a pseudo-terminal of our own.

Where tmux hides what matters -- which bytes went out and when, a reader
that stops reading, the process group in the foreground -- the tests drive
the terminal themselves: every byte the program writes is kept in `raw`,
the terminal's modes can be read back, and the terminal is as slow as the
test reads it.

    t = Pty.spawn([program, log], cwd=dir)      # the program, foreground
    t.wait_for(TITLE)                           # until its bytes hold TITLE
    os.kill(t.pid, signal.SIGUSR1)
    status = t.wait_exit()
    problems = modes_not_given_back(t.raw) + t.termios_changes()
"""

import errno
import fcntl
import os
import re
import resource
import select
import signal
import struct
import termios
import time

# UTF-8 of the title bar's first words: once they are out, a whole frame of
# the main screen is.
TITLE = "Log Viewer for Velkora".encode()

# Only a failing wait lasts this long: generous, for a loaded machine.
TIMEOUT = 30.0


def fail(message):
    print("FAIL: " + message)
    raise SystemExit(1)


class Pty:
    def __init__(self, pid, master, slave, before):
        self.pid = pid
        self.master = master
        self.slave = slave  # kept open: the modes stay readable after the end
        self.raw = bytearray()
        self.before = before
        self.status = None

    @classmethod
    def spawn(cls, argv, cwd=None, env=None, rows=25, columns=80, nofile=None):
        """Runs argv as the leader of a new session whose controlling
        terminal is a fresh pty of rows x columns.  nofile: a limit on open
        descriptors for it, as `ulimit -n` sets."""
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        # Read before the fork: after it, the program may have set its own
        # modes before this process runs again.
        before = termios.tcgetattr(slave)
        environment = dict(os.environ if env is None else env)
        environment.setdefault("TERM", "xterm-256color")
        pid = os.fork()
        if pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.closerange(3, 1 << 16)
                for sig in range(1, signal.NSIG):
                    try:
                        signal.signal(sig, signal.SIG_DFL)
                    except (OSError, ValueError):
                        pass
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                if nofile is not None:
                    resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
                if cwd is not None:
                    os.chdir(cwd)
                os.execve(argv[0], argv, environment)
            finally:
                os._exit(127)
        os.set_blocking(master, False)
        return cls(pid, master, slave, before)

    # --- Output

    def read(self, timeout=0.0, limit=1 << 20):
        """Whatever the program has written, waiting up to timeout for the
        first byte; at most limit bytes, so a test can be a slow reader."""
        got = bytearray()
        deadline = time.monotonic() + timeout
        while len(got) < limit:
            left = max(0.0, deadline - time.monotonic()) if not got else 0.0
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                break
            try:
                chunk = os.read(self.master, min(65536, limit - len(got)))
            except OSError as e:
                if e.errno in (errno.EIO, errno.EAGAIN):
                    break
                raise
            if not chunk:
                break
            got += chunk
        self.raw += got
        return bytes(got)

    def wait_for(self, needle, timeout=TIMEOUT, since=0):
        """Reads until needle is in raw after offset since."""
        deadline = time.monotonic() + timeout
        while self.raw.find(needle, since) < 0:
            if time.monotonic() > deadline:
                fail("not within %gs: %r; the last bytes: %r" % (timeout, needle, bytes(self.raw[-300:])))
            self.read(0.05)
        return self.raw.find(needle, since)

    def drain(self, timeout=TIMEOUT):
        """Reads until all that was written to the terminal so far is in
        raw: a mark written to it now comes out after all of it.  (No
        fixed wait would do: the kernel passes a pty's output on in its own
        time, late on a loaded machine.)"""
        mark = b"<ptyterm drained>"
        start = len(self.raw)
        left = mark
        # Not blocking: a full terminal is read from until the mark fits.
        os.set_blocking(self.slave, False)
        try:
            while left:
                try:
                    left = left[os.write(self.slave, left):]
                except BlockingIOError:
                    self.read(0.05)
        finally:
            os.set_blocking(self.slave, True)
        at = self.wait_for(mark, timeout, since=start)
        del self.raw[at:at + len(mark)]

    def quiet(self, gap=0.3, timeout=TIMEOUT):
        """Reads until nothing has come for gap seconds."""
        deadline = time.monotonic() + timeout
        while self.read(gap) and time.monotonic() < deadline:
            pass

    # --- Input and the terminal

    def type(self, data):
        os.write(self.master, data)

    def resize(self, columns, rows):
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def termios_changes(self):
        """How the terminal's modes differ from the ones it had at the start
        (input, output, control and local flags, VMIN and VTIME)."""
        now = termios.tcgetattr(self.slave)
        names = ["iflag", "oflag", "cflag", "lflag"]
        problems = ["termios %s is %#o, was %#o" % (names[i], now[i], self.before[i])
                    for i in range(4) if now[i] != self.before[i]]
        # Python gives these as ints in non-canonical mode, bytes otherwise.
        def cc(modes, index):
            value = modes[6][index]
            return value if isinstance(value, int) else ord(value)
        for name, index in (("VMIN", termios.VMIN), ("VTIME", termios.VTIME)):
            if cc(now, index) != cc(self.before, index):
                problems.append("termios %s is %d, was %d" % (name, cc(now, index), cc(self.before, index)))
        return problems

    # --- The process

    def wait_exit(self, timeout=TIMEOUT):
        """The wait status once the program has ended, reading its output
        meanwhile (a full terminal would hold it up)."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
                self.drain()
                return status
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                fail("the program did not end within %gs" % timeout)
            self.read(0.05)

    def wait_stopped(self, timeout=TIMEOUT):
        """Until the program is stopped (by a signal), reading its output."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG | os.WUNTRACED)
            if pid == self.pid:
                if os.WIFSTOPPED(status):
                    self.drain()
                    return os.WSTOPSIG(status)
                self.status = status
                fail("the program ended (%s) instead of stopping" % describe_status(status))
            if time.monotonic() > deadline:
                fail("the program did not stop within %gs" % timeout)
            self.read(0.05)

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.master)
        os.close(self.slave)


def describe_status(status):
    if os.WIFSIGNALED(status):
        return "killed by signal %d" % os.WTERMSIG(status)
    if os.WIFEXITED(status):
        return "exit code %d" % os.WEXITSTATUS(status)
    return "status %#x" % status


# --- What the bytes did to the terminal

PRIVATE_MODE = re.compile(rb"\x1b\[\?([0-9;]*)([hlsr])")
CURSOR_SHAPE = re.compile(rb"\x1b\[([0-9]*) q")
SGR = re.compile(rb"\x1b\[([0-9;]*)m")

# Modes whose state after the program must be set (the terminal's default).
ON_BY_DEFAULT = {7, 25}


def mode_events(raw):
    """(mode, action) for each DEC private mode change in raw, in order."""
    events = []
    for m in PRIVATE_MODE.finditer(raw):
        for p in m.group(1).split(b";"):
            if p:
                events.append((int(p), m.group(2).decode()))
    return events


def modes_not_given_back(raw):
    """What raw leaves changed: a DEC private mode set and not reset (or
    restored), auto-wrap or the cursor left off, the cursor shape not put
    back, colours not reset after the last SGR."""
    last = {}
    for mode, action in mode_events(raw):
        if action != "s":
            last[mode] = action
    problems = []
    for mode, action in sorted(last.items()):
        if action == "r":
            continue
        wanted = "h" if mode in ON_BY_DEFAULT else "l"
        if action != wanted:
            problems.append("mode ?%d left '%s'" % (mode, action))
    # Which shape the terminal gets back is the terminfo's business; it
    # must not keep the DOS underline.
    shapes = CURSOR_SHAPE.findall(raw)
    if shapes and shapes[-1] in (b"3", b"4"):
        problems.append("cursor left as the underline (%r)" % shapes[-1])
    sgrs = SGR.findall(raw)
    if sgrs and sgrs[-1] not in (b"", b"0"):
        problems.append("colours left as SGR %r" % sgrs[-1])
    return problems


def write_log(path):
    """A small log of 07-Aug-2001 with two calls, in CP866 with CR LF."""
    sep = "\u2500" * 5
    lines = [
        "# 07-Aug-01 Velkora BBS 2.31",
        sep + " 07-Aug-01, Tue, node 1",
        "~ 09:05:00 Connect Baud: 14400... V42BIS",
        "~ 09:05:10 Иван Петров on-line",
        "~ 09:15:00 Иван Петров terminated call: 10 min.",
        ": 09:15:01 Exiting, errorlevel 0",
        sep + " 07-Aug-01, Tue, node 1",
        "~ 11:00:00 Connect Baud: 33600... ARQ",
        "~ 11:00:10 Третий Пользователь on-line",
        "~ 11:05:00 Третий Пользователь terminated call: 5 min.",
        ": 11:05:01 Exiting, errorlevel 0",
    ]
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp866"))
