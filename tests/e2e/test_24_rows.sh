#!/usr/bin/env bash
# A terminal of 80x24, the default of most: console rows 2-25 on its rows
# 1-24, the title bar left out and every other row exactly as at 80x25 one
# row higher, the cursor too; resized between 24 and 25 rows the screen
# follows.  Smaller than that a notice names the way out, and Alt+X takes
# it from any screen (here from the help window over the list) through the
# normal exit; Ctrl-C ends the program from the notice as from anywhere.
#   test_24_rows.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
log=$E2E_LOG

E2E_RAW=1 E2E_ROWS=24 e2e_start "$E2E_DIR"
e2e_wait expect 9 34 " Дата анализа " 7F
e2e_expect 24 19 "Немедленный выход" 70
e2e_wait_gone "Log Viewer for Velkora"
e2e_press 0 7 Right 1 Left Left 0 8 2 0 0 1
e2e_wait expect 11 35 " 07/08/2001 " 07
e2e_expect_cursor 45 11
e2e_keep dialog24

# At 25 rows the same screen with the title above it, and back.
e2e_resize 80 25
e2e_wait contains "Log Viewer for Velkora"
e2e_same dialog24 2 25 -1
e2e_expect_cursor 45 12
e2e_resize 80 24
e2e_wait_gone "Log Viewer for Velkora"
e2e_same dialog24
e2e_expect_cursor 45 11

# The list, then a call's log scrolled by lines (rows the terminal moves
# itself) and by a page, and back, at 24 rows; the full repaint at 25 rows
# is the reference.
e2e_press Enter
e2e_wait expect 4 3 " 09:05" 30
e2e_press Down Enter
e2e_wait contains "#002"
e2e_press Down Down Down
e2e_wait contains "#024"
e2e_wait_gone "#003"
e2e_press PgDn Up
e2e_wait contains "#043"
e2e_wait_gone "#022"
# The line scrolls went out as moves of the terminal's rows.
grep -qaE $'\e\\[[0-9]+;[0-9]+r' "$E2E_RAW_FILE" || e2e_fail "no scroll region was set for the line scrolls"
e2e_keep view24
e2e_resize 80 25
e2e_wait contains "Log Viewer for Velkora"
e2e_same view24 2 25 -1
e2e_resize 80 24
e2e_wait_gone "Log Viewer for Velkora"
e2e_same view24
e2e_press Esc
e2e_wait expect 5 3 " 10:00" 30
e2e_expect_cursor_hidden

# Too small: the notice names the size needed and the way out; other keys
# are not acted on; Alt+X leaves though the help window is open.
e2e_press F1
e2e_wait contains "Помощь"
e2e_resize 79 24
e2e_wait contains "Нужен терминал не меньше 80x24"
e2e_wait contains "сейчас 79x24"
e2e_wait contains "Выход: Alt+X"
e2e_press Esc Esc
e2e_resize 60 20
e2e_wait contains "сейчас 60x20"
e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+X in the notice, expected 0"
e2e_expect_exit_screen 3

# Ctrl-C from the notice: the signal's end, the terminal given back.
E2E_COLUMNS=60 E2E_ROWS=20 e2e_start "$E2E_DIR"
e2e_wait contains "сейчас 60x20"
e2e_press CtrlC
e2e_wait_exit
[ "$E2E_STATUS" = 130 ] || e2e_fail "exit code $E2E_STATUS after Ctrl-C in the notice, expected 130"
e2e_expect_given_back 1
echo "PASS: test_24_rows"
