#!/usr/bin/env bash
# Ctrl-C ends the program as the signal it is (the shell sees 128+2) and
# gives the terminal back: the user's screen from before the start is on
# view again, the cursor is visible, auto-wrap is on, and the shell's next
# output comes in the terminal's own colours.  From the dialog (cursor on)
# and from the call log view (cursor off); on the Linux console, which has
# no alternate screen, the shell continues below the last row.
#   test_ctrl_c.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
log=$E2E_LOG
E2E_PRELUDE="the user's screen before the program"

# CASE  TERM  WHERE  ROW-OF-THE-SHELL'S-NEXT-OUTPUT
cases=(
    "dialog    tmux-256color  dialog   2"
    "log-view  tmux-256color  log-view 2"
    "linux     linux          log-view 25"
)
for entry in "${cases[@]}"; do
    read -r name E2E_TERM where row <<< "$entry"
    e2e_start "$E2E_DIR"
    e2e_wait expect 10 34 " Дата анализа " 7F
    if [ "$where" = log-view ]; then
        e2e_type_tour_date
        e2e_press Enter
        e2e_wait expect 5 3 " 09:05" 30
        e2e_press Enter
        e2e_wait expect 24 4 "[100%]" 8F
    fi
    e2e_press CtrlC
    e2e_wait_exit
    [ "$E2E_STATUS" = 130 ] || e2e_fail "$name: exit status $E2E_STATUS after Ctrl-C, expected 130 (SIGINT)"
    if [ "$row" = 2 ]; then
        e2e_expect 1 1 "$E2E_PRELUDE" --
        e2e_expect_blank_rows 3 4 24 25
    fi
    e2e_expect_given_back "$row"
done
echo "PASS: test_ctrl_c"
