#!/usr/bin/env bash
# Inside GNU screen, which by default ignores the alternate screen that its
# terminfo entry offers: the keys work, the colours are right, and after
# Alt+X the exit lines stand on a cleared screen, not over the last frame.
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
command -v screen >/dev/null || e2e_fail "GNU screen is not installed"
log=$E2E_DIR/VELKORA.LOG
e2e_write_tour_log "$log"
e2e_guard "$log"

status=$E2E_DIR/screen-status
e2e_screen_program "$log" "$status"

E2E_TERM=screen
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_expect 1 1 " " 70
e2e_fill 2 9 1 80 87
e2e_expect 25 2 F1 74

e2e_bytes 1b 78   # Alt+X as screen passes it on
e2e_wait_status_file "$status" 0
# The exit lines come after the clear; screen may pass them on late.
e2e_wait expect 3 1 " Velkora Log Viewer v0.1b" --
# Nothing of the last frame is left: no bar, no dialog, no grey.
e2e_wait absent "Дата анализа"
e2e_wait absent "Немедленный выход"
echo "PASS: GNU screen"
