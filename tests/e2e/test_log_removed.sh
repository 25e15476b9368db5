#!/usr/bin/env bash
# The log removed while the call list is shown: Enter on a call ends the
# program with the one-line run-time error report naming the file, exit
# code 2 (ENOENT), and the terminal given back: the alternate screen left,
# nothing of the program's screens behind, the shell's next output below
# the report in the terminal's own colours.
#   test_log_removed.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
log=$E2E_DIR/VELKORA.LOG
e2e_write_tour_log "$log"
e2e_start "$E2E_DIR"
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_type_tour_date
e2e_press Enter
e2e_wait expect 5 3 " 09:05" 30
rm -f "$log"
e2e_press Enter
e2e_wait_exit
[ "$E2E_STATUS" = 2 ] || e2e_fail "exit code $E2E_STATUS after the log was removed, expected 2"
report="vellogv: run-time error 2: No such file or directory (VELKORA.LOG)"
e2e_expect 1 1 "$report" --
[ -z "$(e2e_row_text 1 $((${#report} + 1)) 80 | tr -d ' ')" ] || e2e_fail "more on row 1 after the report"
e2e_expect_given_back 2
e2e_expect_blank_rows $(seq 3 25)
echo "PASS: test_log_removed"
