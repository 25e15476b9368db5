# Shared pieces of the end-to-end tests: the real program in a tmux pane of
# exactly 80x25 on a private tmux server, screens captured with colours and
# read back as DOS cells by screen.py.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1" "$2"         # the vellogv binary and its build directory;
#                              # makes $E2E_DIR, sets the cleanup trap
#   e2e_guard "$log"           # the file must be unchanged at cleanup
#   e2e_start "$E2E_DIR" log   # runs vellogv log in that directory
#   e2e_new_pane "$command"    # or any shell command in a fresh pane
#   e2e_wait_text "Помощь"     # until the text shows (or fail)
#   e2e_wait expect 5 3 " 09:05" 30   # until a screen.py check holds
#   e2e_capture                # the pane into $E2E_SCREEN
#   e2e_expect 25 2 F1 74      # text and attribute at row, column
#   e2e_press F1 Down          # the bytes the terminal in $E2E_TERM sends
#   e2e_wait_exit              # until the program ended; $E2E_STATUS its code
#   e2e_expect_given_back      # the terminal restored after the program
#
# Each pane has a tmux server of its own, on a socket in the test's own
# scratch directory, so tests run in parallel without meeting, and no start
# can reach a server that is still going away after the last pane closed.

# Characters, not bytes, for bash's substrings, tmux and the program alike.
export LC_ALL=C.UTF-8
unset LANGUAGE
# The program's own wait for the rest of an escape sequence (35 ms), which
# e2e_settle and a lone Esc outwait.
unset ESCDELAY

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_SCREEN_PY="$E2E_LIB_DIR/screen.py"
# Only a failing wait lasts this long: generous, for a loaded machine.
E2E_TIMEOUT=${E2E_TIMEOUT:-30}
# tmux's own entry by default: 256 colours and the alternate screen.
E2E_TERM=${E2E_TERM:-tmux-256color}
# Printed by the pane's shell once the program has ended; its cells show
# which colours and cursor position the program left behind.
E2E_END_MARK="e2e-program-ended"
E2E_GUARDED=()

e2e_fail() {
    local message="$*"
    echo "FAIL: ${message#FAIL: }" >&2
    if [ -n "${E2E_SCREEN:-}" ] && [ -s "$E2E_SCREEN" ]; then
        echo "--- last screen:" >&2
        python3 "$E2E_SCREEN_PY" dump "$E2E_SCREEN" >&2 || cat -v "$E2E_SCREEN" >&2
    fi
    exit 1
}

# e2e_py VERB FILE ARGS...: a screen.py check, answered by one interpreter
# that runs for the whole test; its output on stdout, its status returned.
e2e_py() {
    local IFS=$'\x1f' reply
    printf '%s\n' "$*" >&"$E2E_PY_TO"
    IFS= read -r reply <&"$E2E_PY_FROM" || { echo "FAIL: screen.py stopped" >&2; return 2; }
    local text=${reply#*$'\x1f'}
    text=${text//$'\x1e'/$'\n'}
    [ -n "$text" ] && printf '%s\n' "$text"
    return "${reply%%$'\x1f'*}"
}

e2e_tmux() { tmux -S "$E2E_SOCKET" -f /dev/null "$@"; }

# The stat line that must not change: permissions, size, modification time
# in nanoseconds.
e2e_file_stamp() { stat -c '%a %s %.9Y' "$1" && sha256sum < "$1"; }

# e2e_guard FILE: FILE must have the same bytes, modification time and
# permissions when the test ends, however it ends.
e2e_guard() {
    [ -f "$1" ] || e2e_fail "e2e_guard: no file '$1'"
    E2E_GUARDED+=("$1" "$(e2e_file_stamp "$1")")
}

e2e_check_guarded() {
    local i bad=0
    for ((i = 0; i < ${#E2E_GUARDED[@]}; i += 2)); do
        local file=${E2E_GUARDED[i]} before=${E2E_GUARDED[i + 1]} after
        after=$(e2e_file_stamp "$file" 2>&1)
        if [ "$before" != "$after" ]; then
            echo "FAIL: the log '$file' was changed by the run" >&2
            echo "  before: $before" >&2
            echo "  after:  $after" >&2
            bad=1
        fi
    done
    return $bad
}

# e2e_stop_server: ends the present pane's tmux server, and waits until its
# process is gone (a zombie counts as gone: init may be slow to reap it).
e2e_stop_server() {
    [ -n "${E2E_SOCKET:-}" ] || return 0
    e2e_tmux kill-server >/dev/null 2>&1
    local deadline=$((SECONDS + E2E_TIMEOUT)) stat
    while [ -n "${E2E_SERVER_PID:-}" ] && read -r stat 2>/dev/null < "/proc/$E2E_SERVER_PID/stat"; do
        stat=${stat##*) }
        [ "${stat%% *}" = Z ] && break
        [ $SECONDS -ge $deadline ] && { echo "FAIL: tmux server $E2E_SERVER_PID did not end" >&2; break; }
        sleep 0.02
    done
    # tmux 3.3 leaves the socket file of a killed server behind.
    rm -f "$E2E_SOCKET"
    E2E_SERVER_PID=
}

e2e_cleanup() {
    local status=$?
    e2e_stop_server
    [ -n "${E2E_PY_PID:-}" ] && kill "$E2E_PY_PID" 2>/dev/null
    e2e_check_guarded || status=1
    [ -n "${E2E_DIR:-}" ] && chmod -R u+rwX "$E2E_DIR" 2>/dev/null
    [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
    exit $status
}

# e2e_init PROGRAM [BUILD-DIR]: checks the tools, makes a scratch directory.
e2e_init() {
    [ -n "${1:-}" ] || { echo "FAIL: usage: $0 PATH-OF-VELLOGV [ITS-DIRECTORY]" >&2; exit 1; }
    # Absolute: the pane starts in a directory of the test's choosing.
    E2E_PROGRAM=$(cd "$(dirname "$1")" 2>/dev/null && pwd)/$(basename "$1")
    [ -x "$E2E_PROGRAM" ] || { echo "FAIL: no program at '$1'" >&2; exit 1; }
    E2E_BUILD_DIR=$(cd "${2:-$(dirname "$E2E_PROGRAM")}" && pwd)
    # The binary itself, for finding its process: a test may set
    # E2E_PROGRAM to a wrapper that runs it.
    E2E_BINARY=$E2E_PROGRAM
    command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }
    command -v python3 >/dev/null || { echo "FAIL: python3 is not installed" >&2; exit 1; }
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vellogv-e2e.XXXXXX")
    E2E_PANES=0
    E2E_SERVER_PID=
    E2E_PROGRAM_PID=
    E2E_SCREEN=$E2E_DIR/screen.txt
    E2E_STATUS_FILE=$E2E_DIR/status
    E2E_RAW_FILE=$E2E_DIR/raw-output
    # A socket's path must fit in sun_path (108 bytes with its NUL).
    [ ${#E2E_DIR} -le 90 ] || { rm -rf "$E2E_DIR"; echo "FAIL: TMPDIR is too long a path for tmux's sockets" >&2; exit 1; }
    trap e2e_cleanup EXIT
    # Stopped from outside (a ctest time-out, Ctrl-C, a closed pipe): the
    # same cleanup, through exit.
    trap 'exit 1' INT TERM HUP PIPE
    # Started here, in the test's own shell: command substitutions share it.
    # Its pipes copied to descriptors of our own, which, unlike the
    # coprocess's, subshells inherit.
    coproc E2E_PY { exec python3 "$E2E_SCREEN_PY" serve; }
    exec {E2E_PY_TO}>&"${E2E_PY[1]}" {E2E_PY_FROM}<&"${E2E_PY[0]}"
}

# e2e_start DIR ARGS...: runs the program in DIR inside a fresh 80x25 pane
# (any earlier one is closed first).  The pane's shell records the exit
# code, prints $E2E_END_MARK and stays, so the terminal state the program
# left can be read afterwards.  Settings, from the environment:
#   E2E_TERM     the TERM the program sees
#   E2E_RAW=1    every byte the program writes also goes to $E2E_RAW_FILE
#   E2E_PRELUDE  a line the shell prints before the program starts
#   E2E_COLUMNS, E2E_ROWS  the pane's size (80x25 unless set)
e2e_start() {
    local dir=$1
    shift
    local cmd go=$E2E_DIR/go
    cmd=$(printf '%q ' "$E2E_PROGRAM" "$@")
    rm -f "$E2E_STATUS_FILE" "$E2E_RAW_FILE" "$go"
    # A handler (not "ignore", which the program would inherit) keeps the
    # pane's shell alive when Ctrl-C hits the program.
    local script="trap : INT; cd $(printf '%q' "$dir") || exit 1"
    # With raw capture the program waits until the pipe is in place, so
    # not even its first byte is missed.
    [ "${E2E_RAW:-0}" = 1 ] && script+="; while [ ! -e $(printf '%q' "$go") ]; do sleep 0.02; done"
    [ -n "${E2E_PRELUDE:-}" ] && script+="; printf '%s\\r\\n' $(printf '%q' "$E2E_PRELUDE")"
    script+="; TERM=$(printf '%q' "$E2E_TERM") $cmd; s=\$?"
    script+="; printf '$E2E_END_MARK'; echo \$s > $(printf '%q' "$E2E_STATUS_FILE.tmp")"
    script+="; mv $(printf '%q' "$E2E_STATUS_FILE.tmp") $(printf '%q' "$E2E_STATUS_FILE"); exec sleep 3600"
    e2e_new_pane "$script"
    if [ "${E2E_RAW:-0}" = 1 ]; then
        : > "$E2E_RAW_FILE"
        e2e_tmux pipe-pane -o -t e2e "cat >> $(printf '%q' "$E2E_RAW_FILE")" || e2e_fail "pipe-pane failed"
        touch "$go"
    fi
}

# e2e_new_pane COMMAND: COMMAND in a new pane, session e2e, 80x25 or
# E2E_COLUMNS x E2E_ROWS, on a tmux server of its own; the previous pane's server is ended first.  Each
# start has a fresh socket: killing a server's last session makes it exit,
# and a client that came next on the same socket could reach it while it
# went away ("server exited unexpectedly").
e2e_new_pane() {
    e2e_stop_server
    E2E_PANES=$((E2E_PANES + 1))
    E2E_SOCKET=$E2E_DIR/tmux-$E2E_PANES
    E2E_PROGRAM_PID=
    # Never resized to a client: there is none.
    e2e_tmux new-session -d -s e2e -x "${E2E_COLUMNS:-80}" -y "${E2E_ROWS:-25}" "$1" \; set-option -g window-size manual ||
        e2e_fail "tmux did not start"
    E2E_SERVER_PID=$(e2e_tmux display-message -p '#{pid}') || e2e_fail "tmux did not answer"
}

# e2e_screen_pane INNER: a new pane running GNU screen with no user or
# system screenrc, its window running `sh -c INNER`.  Screen's autodetach
# is turned off: by default a screen whose terminal hangs up detaches and
# lives on with its window, so every run of a test left a screen (and the
# program or a long sleep in it) behind once tmux's server was ended.
e2e_screen_pane() {
    local rc=$E2E_DIR/screenrc
    printf 'autodetach off\nstartup_message off\n' > "$rc"
    e2e_new_pane "SCREENRC=/dev/null SYSSCREENRC=/dev/null TERM=tmux-256color screen -q -c $(printf '%q' "$rc") sh -c $(printf '%q' "$1")"
}

# e2e_screen_program LOG STATUS-FILE: the program on LOG inside GNU screen,
# started in the scratch directory; its exit code is written to STATUS-FILE.
e2e_screen_program() {
    e2e_screen_pane "cd $(printf '%q' "$E2E_DIR") && $(printf '%q' "$E2E_PROGRAM") $(printf '%q' "$1"); echo \$? > $(printf '%q' "$2"); exec sleep 3600"
}

# e2e_wait_status_file FILE CODE: waits until a program run inside another
# program (GNU screen) has written its exit code to FILE, and checks it.
e2e_wait_status_file() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ ! -s "$1" ]; do
        [ $SECONDS -ge $deadline ] && { e2e_capture; e2e_fail "the program did not end within ${E2E_TIMEOUT}s"; }
        sleep 0.05
    done
    [ "$(cat "$1")" = "$2" ] || e2e_fail "exit code $(cat "$1"), expected $2"
}

e2e_capture() {
    e2e_tmux capture-pane -p -e -N -t e2e > "$E2E_SCREEN" || e2e_fail "capture-pane failed"
}

# e2e_resize COLUMNS ROWS: the pane made that size, as a user's window.
e2e_resize() { e2e_tmux resize-window -t e2e -x "$1" -y "$2" || e2e_fail "tmux cannot resize to $1x$2"; }

# A tmux format of the pane, e.g. '#{cursor_x}'.
e2e_pane() { e2e_tmux display-message -p -t e2e "$1"; }

e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }

# e2e_bytes HEX...: writes these bytes to the program, as a terminal would.
e2e_bytes() { e2e_tmux send-keys -t e2e -H "$@"; }

# The bytes each kind of terminal sends for a key (keypad in normal mode;
# the program never asks for the application mode).
declare -A E2E_KEYS_XTERM=(
    [F1]="1b 4f 50" [F2]="1b 4f 51" [AltF1]="1b 5b 31 3b 33 50"
    [Up]="1b 5b 41" [Down]="1b 5b 42" [Right]="1b 5b 43" [Left]="1b 5b 44"
    [Home]="1b 5b 48" [End]="1b 5b 46" [PgUp]="1b 5b 35 7e" [PgDn]="1b 5b 36 7e"
    [Esc]="1b" [Enter]="0d" [AltX]="1b 78" [CtrlC]="03"
)
# tmux and GNU screen: Home and End as VT220 keys.
declare -A E2E_KEYS_SCREEN=(
    [F1]="1b 4f 50" [F2]="1b 4f 51" [AltF1]="1b 5b 31 3b 33 50"
    [Up]="1b 5b 41" [Down]="1b 5b 42" [Right]="1b 5b 43" [Left]="1b 5b 44"
    [Home]="1b 5b 31 7e" [End]="1b 5b 34 7e" [PgUp]="1b 5b 35 7e" [PgDn]="1b 5b 36 7e"
    [Esc]="1b" [Enter]="0d" [AltX]="1b 78" [CtrlC]="03"
)
# The Linux console: F1-F5 as ESC [ [ letter; Alt+F1 switches consoles
# there, so the user types Esc and then F1.
declare -A E2E_KEYS_LINUX=(
    [F1]="1b 5b 5b 41" [F2]="1b 5b 5b 42" [AltF1]="1b 1b 5b 5b 41"
    [Up]="1b 5b 41" [Down]="1b 5b 42" [Right]="1b 5b 43" [Left]="1b 5b 44"
    [Home]="1b 5b 31 7e" [End]="1b 5b 34 7e" [PgUp]="1b 5b 35 7e" [PgDn]="1b 5b 36 7e"
    [Esc]="1b" [Enter]="0d" [AltX]="1b 78" [CtrlC]="03"
)

# e2e_press KEY...: each key as the terminal named by $E2E_TERM sends it,
# each in one write; a single character stands for itself.  A lone Esc is
# a key only once the program has waited in vain for the rest of a
# sequence: the next key goes after the program has read it and slept
# through longer than that wait (a pause of fixed length would not do: on
# a loaded machine tmux may pass the Esc on late, right before the next
# key).
e2e_press() {
    local key bytes
    for key in "$@"; do
        case "$E2E_TERM" in
            linux*) bytes=${E2E_KEYS_LINUX[$key]:-} ;;
            xterm*) bytes=${E2E_KEYS_XTERM[$key]:-} ;;
            *) bytes=${E2E_KEYS_SCREEN[$key]:-} ;;
        esac
        if [ -z "$bytes" ]; then
            [ ${#key} = 1 ] || e2e_fail "e2e_press: no bytes for key '$key'"
            bytes=$(printf '%02x' "'$key")
        fi
        if [ "$key" = Esc ]; then
            e2e_press_lone_esc
        else
            e2e_bytes $bytes
        fi
    done
    return 0
}

e2e_press_lone_esc() {
    e2e_mark_read
    e2e_bytes 1b
    e2e_wait_read 1
}

# e2e_mark_read / e2e_wait_read COUNT: notes how many bytes the program has
# read so far; then waits until it has read COUNT bytes more (or ended)
# and slept through longer than its wait for the rest of an escape
# sequence, so that what it read has been acted on.  For input whose
# effect does not show, or that must not be followed too soon.
e2e_mark_read() {
    e2e_find_program
    [ -n "$E2E_PROGRAM_PID" ] || e2e_fail "the program is not running"
    E2E_READ_MARK=$(e2e_program_sample "$E2E_PROGRAM_PID")
    E2E_READ_MARK=${E2E_READ_MARK##*read:}
}
e2e_wait_read() {
    local pid=$E2E_PROGRAM_PID sample deadline=$((SECONDS + E2E_TIMEOUT))
    while :; do
        sample=$(e2e_program_sample "$pid")
        [ -z "$sample" ] && return 0
        if [ $((${sample##*read:} - E2E_READ_MARK)) -ge "$1" ]; then
            sleep 0.05
            [ "$(e2e_program_sample "$pid")" = "$sample" ] && e2e_program_idle "$sample" && return 0
        else
            sleep 0.02
        fi
        [ $SECONDS -ge $deadline ] &&
            e2e_fail "the program read $((${sample##*read:} - E2E_READ_MARK)) of $1 bytes within ${E2E_TIMEOUT}s"
    done
}

# e2e_find_program: E2E_PROGRAM_PID, the pid of the program started in the
# present pane (also under GNU screen or luit, or through a wrapper), empty
# once it has ended.  Found by its executable and its TMUX variable, which
# names this pane's server.
e2e_find_program() {
    [ -n "$E2E_PROGRAM_PID" ] && [ "/proc/$E2E_PROGRAM_PID/exe" -ef "$E2E_BINARY" ] && return 0
    E2E_PROGRAM_PID=$(e2e_py program "$E2E_BINARY" "$E2E_SOCKET") || E2E_PROGRAM_PID=
}

# e2e_program_sample PID: for each of the program's threads its state and
# its counts of context switches, then the bytes it has read.  Two samples
# alike with every thread asleep mean it did not run in between; one that
# waits for a key does not wake at all.
e2e_program_sample() {
    local task line sample= key value
    for task in /proc/"$1"/task/*; do
        read -r line 2>/dev/null < "$task/stat" || continue
        line=${line##*) }
        sample+="${line%% *}"
        while read -r key value; do
            case "$key" in *ctxt_switches:) sample+=":$value" ;; esac
        done 2>/dev/null < "$task/status"
        sample+=" "
    done
    while read -r key value; do
        [ "$key" = rchar: ] && sample+="read:$value"
    done 2>/dev/null < "/proc/$1/io"
    echo "$sample"
}

# e2e_program_idle SAMPLE: every thread asleep (or stopped, as by Ctrl-Z)
# when SAMPLE was taken.
e2e_program_idle() {
    local task
    for task in $1; do
        case "$task" in S:*|T:*|read:*) ;; *) return 1 ;; esac
    done
    return 0
}

# e2e_settle: captures until the screen is the program's finished one: the
# program asleep and not woken for longer than its wait for the rest of an
# escape sequence, and the screen alike before and after.  A screen built
# in several frames (a long piece of work, a frame tmux read in parts) is
# not taken for finished however long a loaded machine pauses in between.
# Once the program has ended, the screen holding still is enough.
e2e_settle() {
    local deadline=$((SECONDS + E2E_TIMEOUT)) previous pid before after
    e2e_capture
    while :; do
        previous=$(< "$E2E_SCREEN")
        e2e_find_program
        pid=$E2E_PROGRAM_PID
        [ -n "$pid" ] && before=$(e2e_program_sample "$pid")
        sleep 0.05
        # Nothing to watch but the screen: over a longer interval.
        [ -z "$pid" ] && sleep 0.05
        [ -n "$pid" ] && after=$(e2e_program_sample "$pid")
        e2e_capture
        if [ "$previous" = "$(< "$E2E_SCREEN")" ]; then
            [ -z "$pid" ] && return 0
            [ "$before" = "$after" ] && e2e_program_idle "$after" && return 0
        fi
        [ $SECONDS -ge $deadline ] && e2e_fail "the screen did not settle within ${E2E_TIMEOUT}s"
    done
}

# e2e_wait VERB ARGS...: captures until the screen.py check holds, then
# until the screen is settled, so that later checks see the finished screen.
e2e_wait() {
    local deadline=$((SECONDS + E2E_TIMEOUT)) why
    while :; do
        e2e_capture
        why=$(e2e_py "$1" "$E2E_SCREEN" "${@:2}" 2>&1) && { e2e_settle; return 0; }
        if [ $SECONDS -ge $deadline ]; then
            e2e_fail "not within ${E2E_TIMEOUT}s: $why"
        fi
        sleep 0.05
    done
}

# e2e_wait_text TEXT: captures until TEXT is on the screen.
e2e_wait_text() { e2e_wait contains "$1"; }

# e2e_wait_gone TEXT: captures until TEXT is no longer on the screen.
e2e_wait_gone() { e2e_wait absent "$1"; }

# e2e_wait_exit: until the program has ended and all it wrote is on the
# screen (and in the raw output file, when captured); its exit code in
# E2E_STATUS.  The shell writes the status file only after the end mark,
# but tmux may not have read the mark from the pane yet.
e2e_wait_exit() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ ! -s "$E2E_STATUS_FILE" ]; do
        [ $SECONDS -ge $deadline ] && { e2e_capture; e2e_fail "the program did not end within ${E2E_TIMEOUT}s"; }
        sleep 0.05
    done
    E2E_STATUS=$(< "$E2E_STATUS_FILE")
    e2e_wait contains "$E2E_END_MARK"
    [ -e "$E2E_RAW_FILE" ] || return 0
    deadline=$((SECONDS + E2E_TIMEOUT))
    until grep -qF "$E2E_END_MARK" "$E2E_RAW_FILE"; do
        [ $SECONDS -ge $deadline ] && e2e_fail "the raw output did not reach the end mark within ${E2E_TIMEOUT}s"
        sleep 0.05
    done
}

# e2e_expect ROW COL TEXT ATTR: TEXT at ROW/COL, every cell in ATTR (hex).
e2e_expect() {
    local why
    why=$(e2e_py expect "$E2E_SCREEN" "$@" 2>&1) || e2e_fail "$why"
}

# e2e_fill ROW1 ROW2 COL1 COL2 ATTR: every cell of the block in ATTR.
e2e_fill() {
    local why
    why=$(e2e_py fill "$E2E_SCREEN" "$@" 2>&1) || e2e_fail "$why"
}

e2e_row_text() { e2e_py text "$E2E_SCREEN" "$@"; }

# e2e_keep NAME / e2e_same NAME [ROW1 ROW2 [SHIFT]]: saves the last capture;
# later compares the present screen (or rows ROW1-ROW2) with it, cell by
# cell, characters and attributes; with SHIFT, row r now with row r+SHIFT
# of the kept one.
e2e_keep() { cp "$E2E_SCREEN" "$E2E_DIR/kept-$1"; }
e2e_same() {
    local why
    why=$(e2e_py same "$E2E_SCREEN" "$E2E_DIR/kept-$1" "${@:2}" 2>&1) ||
        e2e_fail "the screen differs from the one kept as '$1': $why"
}

# e2e_expect_cursor COL ROW: the terminal's cursor shown at COL/ROW (1-based).
e2e_expect_cursor() {
    local got
    got=$(e2e_pane '#{cursor_flag} #{cursor_x} #{cursor_y}')
    [ "$got" = "1 $(($1 - 1)) $(($2 - 1))" ] ||
        e2e_fail "cursor (visible column-1 row-1) is '$got', expected visible at column $1 row $2"
}

e2e_expect_cursor_hidden() {
    [ "$(e2e_pane '#{cursor_flag}')" = 0 ] || e2e_fail "the cursor is visible, expected hidden"
}

# e2e_expect_given_back ROW: after the program ended, the terminal is the
# user's again: the alternate screen left, the cursor visible, auto-wrap on,
# and the shell's next output (the end mark) in the terminal's default
# colours at column 1 of ROW.
e2e_expect_given_back() {
    local state
    state=$(e2e_pane '#{alternate_on} #{cursor_flag} #{wrap_flag} #{pane_title}')
    case "$state" in
        "0 1 1 "*) ;;
        *) e2e_fail "terminal not given back: alternate_on cursor_flag wrap_flag title = '$state', expected '0 1 1 ...'" ;;
    esac
    local why
    why=$(e2e_py expect "$E2E_SCREEN" "$1" 1 "$E2E_END_MARK" -- 2>&1) ||
        e2e_fail "after the program: $why"
}

# e2e_expect_exit_screen FIRST-ROW: the exit screen's last lines, the banner
# at FIRST-ROW and the credit line below it, in the terminal's own colours
# (the DOS default attribute 0x07 goes out so), and then
# the terminal given back with the shell's output at column 1 below them.
e2e_expect_exit_screen() {
    local row=$1
    e2e_expect "$row" 1 " Velkora Log Viewer v0.1b" --
    [ -n "$(e2e_row_text "$row" 26 80 | tr -d ' ')" ] && e2e_fail "row $row: more after the banner"
    local credit
    credit=$(e2e_row_text $((row + 1)) | sed 's/ *$//')
    [ -n "$credit" ] || e2e_fail "row $((row + 1)): no credit line after the banner"
    e2e_expect $((row + 1)) 1 "$credit" --
    e2e_expect_given_back $((row + 2))
}

# e2e_expect_blank_rows ROW...: nothing but blanks on these rows.
e2e_expect_blank_rows() {
    local row
    for row in "$@"; do
        [ -z "$(e2e_row_text "$row" | tr -d ' ')" ] || e2e_fail "row $row is not empty: '$(e2e_row_text "$row")'"
    done
}

# e2e_call_row START MINUTES FLAGS NAME SPEED SENT RECEIVED POSTED PAGE:
# the 76 characters a call shows as in the list, columns 3 to 78.
e2e_call_row() {
    python3 -c 'import sys
a = sys.argv[1:]
print("%6s %3s  %-4s  %s%s%6s  %3s  %3s  %3s  %s " % (a[0], a[1], a[2], a[3], " " * (33 - len(a[3])), a[4], a[5], a[6], a[7], a[8]))' "$@"
}

# e2e_init_tour PROGRAM [BUILD-DIR]: e2e_init, then the tour log written to
# E2E_LOG (VELKORA.LOG in the scratch directory) and guarded.
e2e_init_tour() {
    e2e_init "$@"
    E2E_LOG=$E2E_DIR/VELKORA.LOG
    e2e_write_tour_log "$E2E_LOG"
    e2e_guard "$E2E_LOG"
}

# e2e_cp866 TEXT: UTF-8 TEXT as CP866 bytes on stdout (for log fixtures).
e2e_cp866() { printf '%s' "$1" | iconv -f UTF-8 -t CP866; }

# e2e_write_tour_log FILE: a small log of 07-Aug-2001 with three calls on
# that day and one on the day before.  The second call has 100 indexed
# lines, each marked with its number (#002 ...), line 80 far longer than
# the window, and known error counts: script 2, password 1, file open 3,
# other 1.  The file's modification time is 08-Aug-2001.
e2e_write_tour_log() {
    python3 - "$1" <<'EOF'
import os, sys, time
sep = "\u2500" * 5
lines = [
    "# 07-Aug-01 Velkora BBS 2.31",
    sep + " 06-Aug-01, Mon, node 1",
    "~ 23:10:00 Connect Baud: 2400... ARQ",
    "~ 23:10:05 Вчерашний Гость on-line",
    "~ 23:20:00 Вчерашний Гость terminated call: 10 min.",
    ": 23:20:01 Exiting, errorlevel 0",
    sep + " 07-Aug-01, Tue, node 1",
    "~ 09:05:00 Connect Baud: 14400... V42BIS",
    "~ 09:05:10 Иван Петров on-line",
    "* 09:06:00 ZS: File DOOM.ZIP, 66456 bytes",
    "+ 09:07:00 Posting message #1 in area TECH",
    "~ 09:15:00 Иван Петров terminated call: 10 min.",
    ": 09:15:01 Exiting, errorlevel 0",
]
call = [sep + " 07-Aug-01, Tue, node 1",
        "~ 10:00:00 Connect Baud: 28800... ARQ",
        "~ 10:00:10 Long Caller on-line",
        "! 10:00:20 Script error in MENU.SCR",
        "! 10:00:21 Script error in MAIN.SCR",
        "! 10:00:22 Password error",
        "! 10:00:23 File open error: FILES.BBS",
        "! 10:00:24 File open error: AREA.BBS",
        "! 10:00:25 File open error: NEWS.TXT",
        "! 10:00:26 Carrier lost for a moment"]
while len(call) < 97:
    n = len(call) + 1
    text = "= 10:%02d:%02d Filler line" % (n // 2, n % 60)
    if n == 80:
        text = "= 10:40:00 Wide line " + "".join("%d" % (i % 10) for i in range(150))
    call.append(text)
call.append("~ 10:59:00 Long Caller terminated call: 59 min.")
call.append(": 10:59:01 Exiting, errorlevel 1")
lines += [t if i == 0 else "%s #%03d" % (t, i + 1) for i, t in enumerate(call)]
lines += [
    sep + " 07-Aug-01, Tue, node 1",
    "~ 11:00:00 Connect Baud: 33600... ARQ",
    "~ 11:00:10 Третий Пользователь on-line",
    "~ 11:05:00 Третий Пользователь terminated call: 5 min.",
    ": 11:05:01 Exiting, errorlevel 0",
]
with open(sys.argv[1], "wb") as f:
    f.write("".join(l + "\r\n" for l in lines).encode("cp866"))
t = time.mktime((2001, 8, 8, 12, 0, 0, 0, 0, -1))
os.utime(sys.argv[1], (t, t))
EOF
}

# Types 07/08/2001 into the date dialog, whatever date it showed: day
# 0 then 7; the month's units digit first (1 is taken in any month), back
# to the tens, 0 and 8; then the year.
e2e_type_tour_date() {
    e2e_press 0 7 Right 1 Left Left 0 8 2 0 0 1
    e2e_wait expect 12 35 " 07/08/2001 " 07
}
