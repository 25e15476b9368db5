#!/usr/bin/env bash
# A terminal made smaller than 80x24 shows a notice naming its size instead
# of a clipped screen; back at 80x25 (or larger) the whole screen is there
# again exactly as before, and the keys work on.  Once in the dialog, once
# in the call list.
#   test_resize.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
log=$E2E_LOG

# shrink_and_back NAME: through smaller sizes, a larger one and back to
# 80x25; the screen kept as NAME must be back, cell for cell.
shrink_and_back() {
    local kept=$1 w h
    for size in "79 25" "80 23" "40 10"; do
        read -r w h <<< "$size"
        e2e_resize "$w" "$h"
        e2e_wait contains "сейчас ${w}x${h}"
        e2e_wait contains "80x24"
        e2e_wait_gone "Немедленный выход"
    done
    e2e_resize 100 30
    e2e_wait_gone "сейчас"
    e2e_wait expect 25 19 "Немедленный выход" 70
    e2e_same "$kept"
    e2e_resize 80 25
    e2e_wait_gone "сейчас"
    e2e_wait expect 25 19 "Немедленный выход" 70
    e2e_same "$kept"
}

e2e_start "$E2E_DIR"
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_type_tour_date
e2e_keep dialog
shrink_and_back dialog
e2e_expect_cursor 45 12

# The keys work after it: Enter opens the list; shrink and grow there too.
e2e_press Enter
e2e_wait expect 5 3 " 09:05" 30
e2e_press Down
e2e_wait expect 6 3 " 10:00" 30
e2e_keep list
shrink_and_back list
e2e_expect_cursor_hidden
e2e_press Down
e2e_wait expect 7 3 " 11:00" 30

e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+X, expected 0"
e2e_expect_exit_screen 3
echo "PASS: test_resize"
