#!/usr/bin/env bash
# Alt+X from inside the call list and from inside the call log view (and
# from an information window over the view, which it only closes) ends the
# program with code 0 and the exit screen, from wherever it is typed.  The
# second run's log is read-only: it is used all the same, and stays so.
# Last, the byte sequences of Alt+X from several keyboards and terminals.
#   test_alt_x.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
log=$E2E_DIR/VELKORA.LOG
e2e_write_tour_log "$log"

# CASE  MODE  KEYS-BEFORE-ALT+X (the first ones open the list)
cases=(
    "list       644  Enter"
    "log-view   444  Enter Down Enter"
    "help-over  644  Enter Enter F1"
)
for entry in "${cases[@]}"; do
    read -r name mode keys <<< "$entry"
    chmod "$mode" "$log"
    E2E_GUARDED=()
    e2e_guard "$log"
    e2e_start "$E2E_DIR"
    e2e_wait expect 10 34 " Дата анализа " 7F
    e2e_type_tour_date
    for key in $keys; do
        e2e_press "$key"
        case "$key" in
            Enter) e2e_wait contains "${waited:=Имя пользователя}"; waited="%]" ;;
            Down) e2e_wait expect 6 3 " 10:00" 30 ;;
            F1) e2e_wait expect 7 37 " Помощь " 3F ;;
        esac
    done
    unset waited
    e2e_press AltX
    if [ "$name" = help-over ]; then
        # Only the window closes; the next Alt+X ends the program.
        e2e_wait_gone "На страницу вниз"
        e2e_expect 3 2 "───── 07-Aug-01, Tue, node 1" 87
        e2e_press AltX
    fi
    e2e_wait_exit
    [ "$E2E_STATUS" = 0 ] || e2e_fail "$name: exit code $E2E_STATUS after Alt+X, expected 0"
    e2e_expect_blank_rows 1 2
    e2e_expect_exit_screen 3
    e2e_check_guarded || e2e_fail "$name: the log changed"
done
# In the dialog, Alt+X as terminals send it: ESC x, with Shift or Caps
# Lock ESC X, on a Russian layout ESC ч, xterm's 8-bit meta ø in UTF-8.
chmod 644 "$log"
E2E_GUARDED=()
e2e_guard "$log"
for bytes in "1b 78" "1b 58" "1b d1 87" "c3 b8"; do
    e2e_start "$E2E_DIR"
    e2e_wait expect 10 34 " Дата анализа " 7F
    e2e_bytes $bytes
    e2e_wait_exit
    [ "$E2E_STATUS" = 0 ] || e2e_fail "bytes $bytes: exit code $E2E_STATUS, expected 0"
    e2e_expect_exit_screen 3
done
echo "PASS: test_alt_x"
