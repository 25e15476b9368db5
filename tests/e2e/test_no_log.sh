#!/usr/bin/env bash
# No usable log: exit code 1 and the error screen, for each way of having
# none; and, as the contrast, a missing argument file with VELKORA.LOG at
# hand, which is used without a word.
#   test_no_log.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
empty=$E2E_DIR/empty
mkdir -p "$empty/a-directory"
# A good log, but only ever a second argument, which is not looked at.
e2e_write_tour_log "$E2E_DIR/other.log"
e2e_guard "$E2E_DIR/other.log"

expect_error_screen() {  # CASE
    e2e_wait_exit
    [ "$E2E_STATUS" = 1 ] || e2e_fail "$1: exit code $E2E_STATUS, expected 1"
    e2e_expect 1 1 "▌!▐" 40
    e2e_expect 1 4 " Ошибка: " 0C
    e2e_expect 1 13 "Не найден файл лога велкора" --
    [ -z "$(e2e_row_text 1 40 80 | tr -d ' ')" ] || e2e_fail "$1: more on row 1"
    e2e_expect 3 1 " vellogv.exe <velkora.log>" --
    e2e_expect_blank_rows 2 4 5
    e2e_expect_exit_screen 6
}

# CASE  ARGUMENTS (eval'd: "''" is an empty argument)
cases=(
    "no-argument"
    "missing-file   no-such.log"
    "a-directory    a-directory"
    "empty-argument ''"
    "second-ignored no-such.log ../other.log"
)
for entry in "${cases[@]}"; do
    read -r name args <<< "$entry"
    eval "set -- $args"
    e2e_start "$empty" "$@"
    expect_error_screen "$name"
done

# A missing file named, VELKORA.LOG in the directory: that one is used.
e2e_write_tour_log "$empty/VELKORA.LOG"
e2e_guard "$empty/VELKORA.LOG"
e2e_start "$empty" no-such.log
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "fallback to VELKORA.LOG: exit code $E2E_STATUS, expected 0"
e2e_expect_exit_screen 3
echo "PASS: test_no_log"
