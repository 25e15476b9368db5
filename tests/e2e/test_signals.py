#!/usr/bin/env python3
"""Every signal whose default action ends the process, sent while the main
screen is shown: the terminal is given back (the alternate screen left,
auto-wrap and the cursor on, metaSendsEscape put back, colours reset, the
termios of before) and the process then dies of that very signal, so the
shell sees its real cause.

    test_signals.py PATH-OF-VELLOGV [ITS-DIRECTORY]
"""

import os
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import TITLE, Pty, describe_status, fail, modes_not_given_back, write_log  # noqa: E402

# SIGPIPE is not among them: the program ignores it and learns of a gone
# terminal from write().  SIGKILL and SIGSTOP cannot be caught.
TERMINATING = [
    "SIGHUP", "SIGINT", "SIGQUIT", "SIGILL", "SIGTRAP", "SIGABRT", "SIGBUS", "SIGFPE",
    "SIGUSR1", "SIGSEGV", "SIGUSR2", "SIGALRM", "SIGTERM", "SIGSTKFLT", "SIGXCPU",
    "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGIO", "SIGPWR", "SIGSYS",
]
# A sanitizer build reports these itself and exits with its own code.
SANITIZER_MAY_CATCH = {"SIGSEGV", "SIGBUS", "SIGFPE"}


def main():
    program = os.path.abspath(sys.argv[1])
    cases = [(name, getattr(signal, name)) for name in TERMINATING if hasattr(signal, name)]
    cases += [("SIGRTMIN", signal.SIGRTMIN), ("SIGRTMAX", signal.SIGRTMAX)]
    with tempfile.TemporaryDirectory() as work:
        write_log(os.path.join(work, "VELKORA.LOG"))
        for name, sig in cases:
            t = Pty.spawn([program], cwd=work)
            try:
                t.wait_for(TITLE)
                if b"\x1b[?1049h" not in t.raw:
                    fail("%s: the alternate screen was never entered: %r" % (name, bytes(t.raw[:200])))
                os.kill(t.pid, sig)
                status = t.wait_exit()
                killed = os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig
                reported = name in SANITIZER_MAY_CATCH and os.WIFEXITED(status) and os.WEXITSTATUS(status) != 0
                if not (killed or reported):
                    fail("%s: the program ended with %s, expected to die of signal %d"
                         % (name, describe_status(status), sig))
                problems = modes_not_given_back(t.raw) + t.termios_changes()
                if problems:
                    fail("%s: terminal not given back: %s; the last bytes: %r"
                         % (name, "; ".join(problems), bytes(t.raw[-120:])))
            finally:
                t.close()
    print("PASS: test_signals (%d signals)" % len(cases))


if __name__ == "__main__":
    main()
