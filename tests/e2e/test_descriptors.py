#!/usr/bin/env python3
"""No descriptor left for the log (`ulimit -n`): the log is there, so
start-up does not say that it is missing ("Не найден файл лога велкора",
exit code 1) but ends with the run-time error report naming EMFILE, exit
code 24, and the terminal given back.  (Report mode, which needs no more
descriptors than the dynamic loader, is tried in report_mode_test.)

    test_descriptors.py PATH-OF-VELLOGV [ITS-DIRECTORY]
"""

import errno
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyterm import Pty, describe_status, fail, modes_not_given_back, write_log  # noqa: E402

MISSING = "Не найден файл лога велкора"
REPORT = "vellogv: run-time error %d: %s (VELKORA.LOG)" % (errno.EMFILE, os.strerror(errno.EMFILE))


def expect_report(what, status, output):
    if MISSING in output:
        fail("%s: the log was reported missing: %r" % (what, output))
    if REPORT not in output:
        fail("%s: no report %r in %r" % (what, REPORT, output))
    if not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == errno.EMFILE):
        fail("%s: %s, expected exit code %d" % (what, describe_status(status), errno.EMFILE))


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        write_log(os.path.join(work, "VELKORA.LOG"))

        # The viewer holds the terminal (0-2) and its wake-up pipe (3, 4):
        # a limit of 5 leaves nothing for the log, named or found by default.
        for args in ([], ["VELKORA.LOG"]):
            t = Pty.spawn([program] + args, cwd=work, nofile=5)
            try:
                status = t.wait_exit()
                output = t.raw.decode("utf-8", "replace")
                expect_report("viewer %s" % args, status, output)
                problems = modes_not_given_back(t.raw) + t.termios_changes()
                if problems:
                    fail("viewer %s: terminal not given back: %s" % (args, "; ".join(problems)))
            finally:
                t.close()

    print("PASS: test_descriptors")


if __name__ == "__main__":
    main()
