#!/usr/bin/env bash
# Bracketed paste and the wheel's alternate-scroll mode: both turned on when
# the program takes the terminal, off again when it gives it back (on
# suspend and on exit) and on again on resume; checked in the raw bytes the
# program wrote.  A paste -- tmux's own, which it brackets only when the
# program asked for it, and the markers as any terminal sends them -- is
# dropped whole: a pasted date with its newline neither types the date nor
# starts a scan, a pasted CR in the list opens no call.
#   test_paste_and_wheel.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
log=$E2E_LOG

take=$'\e[?2004h\e[?1007s\e[?1007h'
give=$'\e[?1007r\e[?2004l'
# count TEXT: how often TEXT is in the raw output so far.
count() { python3 -c 'import sys; print(open(sys.argv[1], "rb").read().count(sys.argv[2].encode()))' "$E2E_RAW_FILE" "$1"; }
# expect_counts TAKEN GIVEN: the modes sent on that often and off that often,
# and nothing of a frame after the last give-back.
expect_counts() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until [ "$(count "$take")" = "$1" ] && [ "$(count "$give")" = "$2" ]; do
        [ $SECONDS -ge $deadline ] &&
            e2e_fail "modes on $(count "$take") times and off $(count "$give") times, expected $1 and $2"
        sleep 0.05
    done
}
paste() {  # paste TEXT: as tmux pastes, bracketed if the program asked
    e2e_tmux set-buffer -b e2e-paste "$1" || e2e_fail "set-buffer failed"
    e2e_tmux paste-buffer -p -d -b e2e-paste -t e2e || e2e_fail "paste-buffer failed"
}

E2E_RAW=1 e2e_start "$E2E_DIR"
e2e_wait expect 10 34 " Дата анализа " 7F
expect_counts 1 0
e2e_type_tour_date

# A date with its newline, pasted; then the same as raw bracketed bytes
# with key sequences inside.
e2e_mark_read
paste $'19/07/0821\r'
e2e_bytes 1b 5b 32 30 30 7e 32 31 1b 5b 44 0d 1b 78 1b 5b 32 30 31 7e
# Both read and acted on (the first in its brackets): 23 and 20 bytes.
e2e_wait_read 43
e2e_capture
e2e_expect 12 35 " 07/08/2001 " 07
e2e_expect_cursor 45 12
# The keys typed after the paste count.
e2e_press Enter
e2e_wait expect 5 3 " 09:05" 30
paste $'\r'
e2e_press Down
e2e_wait expect 6 3 " 10:00" 30
e2e_expect 5 3 " 09:05" 87

# Suspended and resumed: given back and taken again.
pid=$(pgrep -P "$(e2e_pane '#{pane_pid}')" -x vellogv) || e2e_fail "no vellogv under the pane's shell"
kill -TSTP "$pid"
expect_counts 1 1
e2e_wait_gone " 10:00"
kill -CONT "$pid"
expect_counts 2 1
e2e_wait expect 6 3 " 10:00" 30

e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+X, expected 0"
expect_counts 2 2
e2e_expect_exit_screen 3
# The modes given back after the last frame: nothing but the exit lines
# follows.
python3 - "$E2E_RAW_FILE" "$give" <<'PY' || e2e_fail "output after the modes were given back"
import sys
data = open(sys.argv[1], "rb").read()
rest = data[data.rindex(sys.argv[2].encode()) + len(sys.argv[2]):]
rest = rest.split(b"\x1b[?1049l", 1)[-1]
if b"?2004h" in rest or b"?1007h" in rest or b"\x1b[2J" in rest:
    sys.exit("after the give-back: %r" % rest[:80])
PY
e2e_py rawcheck "$E2E_RAW_FILE" || e2e_fail "the raw output holds sequences not of the writer's own"
echo "PASS: test_paste_and_wheel"
