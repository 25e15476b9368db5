#!/usr/bin/env python3
"""Job control in an interactive bash: the program takes the terminal only
in the foreground.  Started with & it sends nothing and stops until fg;
after Ctrl-Z and bg it sends nothing either; fg brings its screen back
whole; killed while stopped in the background it leaves the terminal as
the shell had it (every mode it set put back, the termios of before), also
after a SIGSTOP that caught it with the terminal taken.

    test_job_control.py PATH-OF-VELLOGV [ITS-DIRECTORY]
"""

import os
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import TITLE, Pty, fail, modes_not_given_back, write_log  # noqa: E402

CTRL_Z = b"\x1a"


class Shell:
    """bash -i without line editing: all the escape sequences on the
    terminal are the program's."""

    def __init__(self, work):
        env = dict(os.environ, PS1="$ ", TERM="xterm-256color", HISTFILE="/dev/null")
        env.pop("PROMPT_COMMAND", None)
        self.t = Pty.spawn(["/bin/bash", "--norc", "--noprofile", "--noediting", "-i"], cwd=work, env=env)
        self.t.wait_for(b"$ ")
        self.marks = 0
        # Jobs reported as soon as they change.
        self.run("set -b")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.t.close()

    def run(self, line):
        """Types line and waits until the shell has run it; returns the
        offset in raw where its output starts."""
        self.marks += 1
        start = len(self.t.raw)
        # The echo of the typed line shows $((n)), the shell's output n.
        self.t.type(line.encode() + b"; echo sync-$((%d))\n" % self.marks)
        self.t.wait_for(b"sync-%d\r\n" % self.marks, since=start)
        return start

    def until_screen(self, line):
        """Types line (a command, or fg) and waits until the program's
        screen is out whole."""
        start = len(self.t.raw)
        self.t.type(line + b"\n")
        self.t.wait_for(TITLE, since=start)
        self.t.quiet()
        return start

    def until_stopped(self, stop):
        """Stops the job in the foreground by calling stop(), and waits
        until the shell says so."""
        start = len(self.t.raw)
        stop()
        self.t.wait_for(b"Stopped", since=start)

    def child_pid(self):
        """The shell's one child: the job in the foreground."""
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == self.t.pid:
                    return int(entry)
        fail("the shell has no child")

    def kill_job(self, what):
        """kill %1, and until the shell has seen the job end.  The shell's
        own report may lag (its SIGCHLD merged with the one of the job's
        continue), so it is asked with jobs."""
        start = self.run("kill %1")
        for _ in range(50):
            if b"Terminated" in self.t.raw[start:]:
                return
            self.run("sleep 0.2; jobs")
        fail("%s: the job did not end of SIGTERM: %r" % (what, bytes(self.t.raw[start:])))

    def sent_nothing(self, what, since):
        out = bytes(self.t.raw[since:])
        if b"\x1b" in out:
            fail("%s: the program wrote to the terminal from the background: %r" % (what, out))

    def given_back(self, what):
        problems = modes_not_given_back(self.t.raw) + self.t.termios_changes()
        if problems:
            fail("%s: terminal not given back: %s; the last bytes: %r"
                 % (what, "; ".join(problems), bytes(self.t.raw[-200:])))


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        write_log(os.path.join(work, "VELKORA.LOG"))

        # Started in the background, then killed there.
        with Shell(work) as sh:
            start = sh.run("%s VELKORA.LOG & sleep 1" % program)
            sh.t.wait_for(b"Stopped", since=start)
            sh.sent_nothing("started with &", start)
            sh.kill_job("started with &")
            sh.given_back("killed after starting with &")

        # In the foreground, Ctrl-Z, bg, fg, Ctrl-Z, bg, killed.
        with Shell(work) as sh:
            sh.until_screen(program.encode() + b" VELKORA.LOG")
            sh.until_stopped(lambda: sh.t.type(CTRL_Z))
            sh.given_back("Ctrl-Z")
            start = sh.run("bg; sleep 1")
            sh.t.wait_for(b"Stopped", since=start)
            sh.sent_nothing("bg after Ctrl-Z", start)
            start = sh.until_screen(b"fg")
            if sh.t.raw.find(b"\x1b[?1049h", start) < 0:
                fail("fg: the alternate screen not entered again")
            sh.until_stopped(lambda: sh.t.type(CTRL_Z))
            start = sh.run("bg; sleep 1")
            sh.sent_nothing("the second bg", start)
            sh.kill_job("stopped in the background")
            sh.given_back("killed while stopped in the background")

        # Stopped by SIGSTOP, which cannot be caught, with the terminal
        # taken; continued in the background and killed there: the restore
        # itself, from the background, must not stop it again.
        with Shell(work) as sh:
            sh.until_screen(program.encode() + b" VELKORA.LOG")
            sh.until_stopped(lambda: os.kill(sh.child_pid(), signal.SIGSTOP))
            sh.run("bg")
            sh.kill_job("continued in the background after SIGSTOP")
            sh.given_back("killed in the background after SIGSTOP")
    print("PASS: test_job_control")


if __name__ == "__main__":
    main()
