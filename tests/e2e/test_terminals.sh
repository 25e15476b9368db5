#!/usr/bin/env bash
# The same walk under three TERM values, typing the bytes each of those
# terminals sends (xterm: SS3 F-keys, CSI H/F; screen: CSI 1~/4~; the
# Linux console: ESC [ [ A for F1 and Esc then F1 for Alt+F1).  Every
# colour of the walk must come out as its DOS attribute: with 16 colours
# directly, on the 8-colour Linux console as bold for a bright foreground
# and blink for a bright background (which that console shows bright).
#   test_terminals.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
log=$E2E_LOG

walk() {
    e2e_start "$E2E_DIR"
    e2e_wait expect 10 34 " Дата анализа " 7F
    e2e_expect 25 2 "F1" 74
    e2e_expect 25 4 " Помощь  " 70
    e2e_expect 25 13 "Alt+X" 74
    e2e_fill 2 9 1 80 87
    e2e_fill 10 14 28 34 7F
    e2e_expect 12 35 " " 07
    e2e_expect_cursor 36 12

    e2e_press F1
    e2e_wait expect 7 37 " Помощь " 3F
    e2e_expect 9 25 "       F2" 3E
    e2e_expect 9 39 "Статистика ошибок" 30
    e2e_expect_cursor_hidden
    e2e_press q
    e2e_wait_gone "Статистика ошибок"
    e2e_expect_cursor 36 12

    e2e_press AltF1
    e2e_wait expect 7 35 " О программе " 7F
    e2e_expect 9 31 "Log Viewer for Velkora" 70
    e2e_press q
    e2e_wait_gone "Версия 0.1бета"
    e2e_expect_cursor 36 12

    e2e_type_tour_date
    e2e_press Enter
    e2e_wait expect 3 4 "07-Авг-01" 8A
    e2e_expect 4 4 "────────-" 8F
    e2e_expect 5 3 " 09:05" 30
    e2e_expect 5 15 " " 36
    e2e_expect 5 16 " " 3A
    e2e_expect 5 17 " " 34
    e2e_expect 5 18 " " 38
    e2e_expect 6 3 " 10:00" 87
    e2e_expect 6 17 "О" 8C
    e2e_press End
    e2e_wait expect 7 3 " 11:00" 30
    e2e_expect 5 3 " 09:05" 87
    e2e_press Home
    e2e_wait expect 5 3 " 09:05" 30
    e2e_expect 7 3 " 11:00" 87
    e2e_press Down
    e2e_wait expect 6 3 " 10:00" 30
    e2e_expect 6 17 "О" 34

    e2e_press F2
    e2e_wait expect 3 49 " Статистика ошибок " 7F
    e2e_expect 7 72 "   3" 70
    e2e_press q
    e2e_wait_gone "Статистика ошибок"

    e2e_press Enter
    e2e_wait expect 24 4 "[ 22%]" 8F
    e2e_expect 4 2 "~ 10:00:00 Connect Baud: 28800... ARQ #002" 87
    e2e_press End
    e2e_wait expect 24 4 "[100%]" 8F
    e2e_press Home
    e2e_wait expect 24 4 "[ 22%]" 8F
    e2e_press PgDn
    e2e_wait expect 24 4 "[ 42%]" 8F
    e2e_press Up
    e2e_wait expect 24 4 "[ 41%]" 8F
    e2e_press PgUp
    e2e_wait expect 24 4 "[ 22%]" 8F
    e2e_press Right
    e2e_wait expect 4 2 " 10:00:00 Connect Baud: 28800... ARQ #002 " 87
    e2e_press Right Right
    e2e_wait expect 4 2 "0:00:00 Connect Baud: 28800... ARQ #002 " 87
    e2e_press Left
    e2e_wait expect 4 2 "10:00:00 Connect Baud: 28800... ARQ #002 " 87

    e2e_press AltX
    e2e_wait_exit
    [ "$E2E_STATUS" = 0 ] || e2e_fail "TERM=$E2E_TERM: exit code $E2E_STATUS after Alt+X, expected 0"
    e2e_expect_blank_rows 1 2
    e2e_expect_exit_screen 3
}

for E2E_TERM in xterm-256color screen-256color linux; do
    infocmp "$E2E_TERM" >/dev/null 2>&1 || e2e_fail "no terminfo entry for $E2E_TERM"
    walk
done
echo "PASS: test_terminals"
