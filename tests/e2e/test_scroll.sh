#!/usr/bin/env bash
# Scrolling by a line, as over a slow link: the terminal moves the rows
# (a scroll region and delete or insert line; index and reverse index on a
# VT100) and only what still differs goes out.  Under each TERM, for a
# one-line scroll of the call log view and of the call list: the bytes
# sent, the rows moved where they belong, and the screen exactly the one a
# full repaint (after a resize) draws.
#   test_scroll.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
tour=$E2E_LOG
# 38 named calls on 07-Aug-2001: the list scrolls.
busy=$E2E_DIR/BUSY.LOG
"$E2E_BUILD_DIR/vellogv_genlog" --date 07-Aug-2001 --calls 60 -o "$busy" >/dev/null ||
    e2e_fail "vellogv_genlog failed"
E2E_RAW=1

# 07/08/2001 typed into the date field (without its colour: the VT100 has
# none).
type_date() {
    e2e_press 0 7 Right 1 Left Left 0 8 2 0 0 1
    e2e_wait_text "07/08/2001"
}

# open_long_call: from the dialog just started, the call log view of the
# call with 100 lines.
open_long_call() {
    e2e_wait_text "Дата анализа"
    type_date
    e2e_press Enter
    e2e_wait_text "10:00"
    e2e_press Down Enter
    e2e_wait_text "Connect Baud: 28800... ARQ #002"
}

# same_as_repaint: the screen is, cell for cell, the one a full repaint
# (after a resize) draws.
same_as_repaint() {
    e2e_keep scrolled
    e2e_resize 81 25
    e2e_settle
    e2e_resize 80 25
    e2e_settle
    e2e_same scrolled
}

raw_size() { stat -c %s "$E2E_RAW_FILE"; }
# Until the raw output has stopped growing.
raw_settled() {
    local a b
    a=$(raw_size)
    while sleep 0.15; b=$(raw_size); [ "$a" != "$b" ]; do a=$b; done
}

# scroll KEY LIMIT WHAT ROW1 ROW2 SHIFT: KEY scrolls; rows ROW1-ROW2 now
# show what rows ROW1+SHIFT-ROW2+SHIFT showed; at most LIMIT bytes, a
# scroll region among them; the screen as a full repaint draws it.
scroll() {
    local key=$1 limit=$2 what=$3 row1=$4 row2=$5 shift=$6 before after
    e2e_settle
    raw_settled
    e2e_keep before-scroll
    before=$(raw_size)
    e2e_press "$key"
    e2e_wait same "$E2E_DIR/kept-before-scroll" "$row1" "$row2" "$shift"
    raw_settled
    after=$(raw_size)
    local bytes=$((after - before))
    echo "$E2E_TERM, $what: $bytes bytes"
    [ "$bytes" -le "$limit" ] || e2e_fail "$E2E_TERM, $what: $bytes bytes, more than $limit"
    tail -c "+$((before + 1))" "$E2E_RAW_FILE" | head -c "$bytes" | grep -qaP '\e\[\d+;\d+r' ||
        e2e_fail "$E2E_TERM, $what: no scroll region in the bytes sent"
    same_as_repaint
}

# TERM  VIEW-LIMIT  LIST-LIMIT: tmux's own entry and its old "screen" get
# 24-bit colour, whose colour changes are longer; xterm-256color the
# 256-colour palette; the Linux console 8 colours; the VT100 none, and no
# delete/insert line.
for setup in "tmux-256color 300 500" "screen 300 500" "xterm-256color 250 400" "linux 250 400" "vt100 250 400"; do
    read -r E2E_TERM view_limit list_limit <<< "$setup"

    e2e_start "$E2E_DIR" "$tour"
    open_long_call
    scroll Down "$view_limit" "view Down" 3 22 1
    scroll Down "$view_limit" "view Down again" 3 22 1
    scroll Up "$view_limit" "view Up" 4 23 -1
    e2e_press Esc
    e2e_wait_gone "#002"
    e2e_press AltX
    e2e_wait_exit
    case $E2E_TERM in
    tmux-256color | xterm-256color)
        # Their entries shape the cursor (Ss): the underline while running,
        # the terminal's own shape back at the end, not Se's steady block.
        grep -qaF $'\e[3 q' "$E2E_RAW_FILE" || e2e_fail "$E2E_TERM: no underline cursor asked for"
        grep -qaF $'\e[0 q' "$E2E_RAW_FILE" || e2e_fail "$E2E_TERM: the cursor shape not given back"
        grep -qaF $'\e[2 q' "$E2E_RAW_FILE" && e2e_fail "$E2E_TERM: a steady block cursor forced"
        ;;
    esac

    e2e_start "$E2E_DIR" "$busy"
    e2e_wait_text "Дата анализа"
    # The date field's cursor, in every one (the VT100 too).
    e2e_expect_cursor 36 12
    type_date
    e2e_press Enter
    e2e_wait_text "Имя пользователя"
    if [ "$E2E_TERM" = vt100 ]; then
        # No colours: the selection bar in reverse video, the rows below
        # it not.
        e2e_capture
        sed -n 5p "$E2E_SCREEN" | grep -q $'\e\[[0-9;]*7m' || e2e_fail "vt100: the selection bar is not in reverse video"
        sed -n 6p "$E2E_SCREEN" | grep -q $'\e\[[0-9;]*7m' && e2e_fail "vt100: a row off the bar in reverse video"
    fi
    # The bar to the last row of the page, then one more.
    for _ in $(seq 18); do e2e_press Down; done
    scroll Down "$list_limit" "list Down on the last row" 5 21 1
    scroll Down "$list_limit" "list Down again" 5 21 1
    # Back to the first row of the page, then one more: the page goes down.
    for _ in $(seq 18); do e2e_press Up; done
    scroll Up "$list_limit" "list Up on the first row" 7 23 -1
    e2e_press AltX
    e2e_wait_exit
done
# Inside GNU screen (TERM=screen, its own csr, dl and il), the screen it
# passes on to tmux: the rows where they belong, and as a full repaint
# draws them.  Its bytes are screen's, not ours, so not counted.
E2E_RAW=0
E2E_TERM=screen
status=$E2E_DIR/screen-status
e2e_screen_program "$tour" "$status"
open_long_call
for step in "Down 3 22 1" "Down 3 22 1" "Up 4 23 -1"; do
    read -r key row1 row2 shift <<< "$step"
    e2e_settle
    e2e_keep before-scroll
    e2e_press "$key"
    e2e_wait same "$E2E_DIR/kept-before-scroll" "$row1" "$row2" "$shift"
    same_as_repaint
done
e2e_bytes 1b 78   # Alt+X as screen passes it on
e2e_wait_status_file "$status" 0
echo "PASS: test_scroll"
