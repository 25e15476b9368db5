#!/usr/bin/env bash
# The main screen in a real terminal: the title bar, the key-hint bar with
# its colours, the background, and Alt+X ending the program.
#   test_bars.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1"

# A log of one creation line and one separator line, CP866 with CR LF.
printf '# 01-Mar-24 Velkora BBS\r\n\304\304\304\304\304 01-Mar-24, Fri\r\n' > "$E2E_DIR/VELKORA.LOG"

e2e_start "$E2E_DIR"
e2e_wait_text "Немедленный выход"
e2e_capture

# Row 1: the title bar, black on light grey across all 80 columns.
e2e_fill 1 1 1 80 70
case "$(e2e_row_text 1)" in
    *"Log Viewer for Velkora"*) ;;
    *) e2e_fail "the title is not on row 1" ;;
esac

# Row 25: the key hints.
e2e_expect 25 1 " " 70
e2e_expect 25 2 "F1" 74
e2e_expect 25 4 " Помощь  " 70
e2e_expect 25 13 "Alt+X" 74
e2e_expect 25 18 " Немедленный выход" 70
e2e_fill 25 25 36 80 70

# The background around the date dialog (rows 10-15): light grey on dark
# grey, to the last column.
e2e_fill 2 9 1 80 87
e2e_fill 16 24 1 80 87

# Alt+X in the dialog ends the program with code 0.
e2e_keys M-x
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+X, expected 0"

# The exit screen is left on the terminal as ordinary lines: the banner.
e2e_capture
python3 "$E2E_SCREEN_PY" contains "$E2E_SCREEN" "Velkora Log Viewer v0.1b" || e2e_fail "no banner after the exit"

echo "PASS: test_bars"
