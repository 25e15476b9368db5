#!/usr/bin/env bash
# A log whose caller names and lines carry terminal controls: OSC title
# setting, clear screen, a C1 CSI byte, DCS, an OSC 8 link, bell,
# backspace, line feed.  On screen each byte is its DOS glyph (ESC as ←,
# 0x9B as Ы, 0x01 as ☺, 0x7F as ⌂, and the bytes the DOS console acted on
# too: bell as •, backspace as ◘, line feed as ◙), so no caller's text
# rings, steps back over a name or spills onto the next row; on the wire,
# every byte the program wrote is checked: only the writer's own
# sequences, printable UTF-8, no log text right after an ESC, and not one
# bell.
#   test_hostile_log.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
log=$E2E_DIR/VELKORA.LOG
python3 - "$log" <<'EOF'
import sys
sep = "\u2500" * 5
def cp(s):
    return s.encode("cp866")
E, BEL, BS, LF = b"\x1b", b"\x07", b"\x08", b"\x0a"
name = b"Evil" + E + b"[2J" + b"\x9b" + E + b"]0;pwned" + BEL + b"X"
# "Boris" stepped over by backspaces would read "Admin"; bells ring on
# every redraw of the list; a line feed would move the rest down a row.
boris = b"Boris" + BS * 5 + b"Admin" + BEL * 20
lf = b"Line" + LF + b"Feed"
lines = [
    cp("# 07-Aug-01 Velkora BBS"),
    cp(sep + " 07-Aug-01, Tue, node 1"),
    b"~ 10:00:00 Connect Baud: 2400... ARQ",
    b"~ 10:00:10 " + name + b" on-line",
    b"! 10:00:20 osc " + E + b"]0;pwned" + BEL + b" title",
    b"= 10:00:21 " + E + b"[2J clear \x9b2J c1",
    b"= 10:00:22 bell" + BEL + b"bell back" + BS + b"X ctl\x01\x7f" + E + b"[31mred",
    b"= 10:00:23 " + E + b"P dcs " + E + b"\\ st \x90\x9d osc8 " + E + b"]8;;http://x" + E + b"\\",
    b"~ 10:05:00 " + name + b" terminated call: 5 min.",
    b": 10:05:01 Exiting, errorlevel 0",
    cp(sep + " 07-Aug-01, Tue, node 1"),
    b"~ 11:00:00 Connect Baud: 2400... ARQ",
    b"~ 11:00:10 " + boris + b" on-line",
    b"= 11:00:20 bells" + BEL * 200 + b" end",
    b"= 11:00:21 back" + BS * 4 + b"X lf" + LF + b"here",
    b"~ 11:05:00 " + boris + b" terminated call: 5 min.",
    b": 11:05:01 Exiting, errorlevel 0",
    cp(sep + " 07-Aug-01, Tue, node 1"),
    b"~ 12:00:00 Connect Baud: 2400... ARQ",
    b"~ 12:00:10 " + lf + b" on-line",
    b"~ 12:05:00 " + lf + b" terminated call: 5 min.",
    b": 12:05:01 Exiting, errorlevel 0",
]
open(sys.argv[1], "wb").write(b"".join(l + b"\r\n" for l in lines))
EOF
e2e_guard "$log"

E2E_RAW=1 e2e_start "$E2E_DIR"
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_type_tour_date
e2e_press Enter
shown_name="Evil←[2JЫ←]0;pwned•X"
e2e_wait expect 5 21 "$shown_name" 30
e2e_expect 5 3 " 10:00   5  " 30
# The list keeps 31 characters of a name; the view shows the whole line.
listed_boris="Boris◘◘◘◘◘Admin••••••••••••••••"
shown_boris="Boris◘◘◘◘◘Admin••••••••••••••••••••"
e2e_expect 6 3 " 11:00   5  " 87
e2e_expect 6 21 "$listed_boris    2400" 87
e2e_expect 7 21 "Line◙Feed   " 87
# The row below the last call is the window's blank interior.
e2e_expect 8 3 "$(printf "%76s" "")" 8F
e2e_expect 1 11 "Log Viewer for Velkora" 70

e2e_press Enter
e2e_wait expect 24 4 "[100%]" 8F
e2e_expect 4 2 "~ 10:00:00 Connect Baud: 2400... ARQ" 87
e2e_expect 5 2 "~ 10:00:10 $shown_name on-line" 87
e2e_expect 6 2 "! 10:00:20 osc ←]0;pwned• title" 87
e2e_expect 7 2 "= 10:00:21 ←[2J clear Ы2J c1" 87
e2e_expect 8 2 "= 10:00:22 bell•bell back◘X ctl☺⌂←[31mred" 87
e2e_expect 9 2 "= 10:00:23 ←P dcs ←\\ st РЭ osc8 ←]8;;http://x←\\" 87
e2e_expect 10 2 "~ 10:05:00 $shown_name terminated call: 5 min." 87
# Nothing of it reached the terminal as a command: the bars are there, the
# title is not the log's.
e2e_expect 25 4 " Помощь  " 70
case "$(e2e_pane '#{pane_title}')" in
    *pwned*) e2e_fail "the log set the terminal's title" ;;
esac

# The second call's view: two hundred bells are a row of glyphs.
e2e_press Esc Down
e2e_wait expect 6 21 "$listed_boris" 30
e2e_press Up Down Enter
e2e_wait expect 24 4 "[100%]" 8F
e2e_expect 5 2 "~ 11:00:10 $shown_boris on-line" 87
bells=$(printf '•%.0s' $(seq 200))
row="= 11:00:20 bells$bells end"
e2e_expect 6 2 "${row:0:77}" 87
e2e_expect 7 2 "= 11:00:21 back◘◘◘◘X lf◙here" 87
e2e_expect 8 2 "~ 11:05:00 $shown_boris terminated call: 5 min." 87
e2e_press Right
e2e_wait expect 6 2 "${row:1:77}" 87

e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+X, expected 0"
e2e_expect_exit_screen 3

# The wire, whole: e2e_wait_exit waited for the end mark in it.
[ -s "$E2E_RAW_FILE" ] || e2e_fail "no raw output captured"
grep -qF "←]0;pwned" "$E2E_RAW_FILE" || e2e_fail "the raw output does not hold the drawn name"
grep -qF "Velkora Log Viewer v0.1b" "$E2E_RAW_FILE" || e2e_fail "the raw output does not reach the exit screen"
# Not one bell reached the terminal: every bell byte was the log's.
bell_bytes=$(tr -cd '\a' < "$E2E_RAW_FILE" | wc -c)
[ "$bell_bytes" = 0 ] || e2e_fail "$bell_bytes bell bytes reached the terminal"
why=$(e2e_py rawcheck "$E2E_RAW_FILE" "]0;pwned" "[2J clear" "[2JЫ" "[31mred" "P dcs" "\\ st" "]8;;http" 2>&1) ||
    e2e_fail "the program's output to the terminal: $why"
echo "PASS: test_hostile_log"
