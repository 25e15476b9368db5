# Shared pieces of the end-to-end tests: the real program in a tmux pane of
# exactly 80x25 on a private tmux server, screens captured with colours and
# read back as DOS cells by screen.py.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1"              # the vellogv binary; makes $E2E_DIR, sets traps
#   e2e_start "$E2E_DIR" log   # runs vellogv log in that directory
#   e2e_wait_text "Помощь"     # until the text shows (or fail)
#   e2e_capture                # the pane into $E2E_SCREEN
#   e2e_expect 25 2 F1 74      # text and attribute at row, column
#   e2e_keys M-x               # tmux send-keys
#   e2e_wait_exit              # until the program ended; $E2E_STATUS its code

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_SCREEN_PY="$E2E_LIB_DIR/screen.py"
E2E_TIMEOUT=${E2E_TIMEOUT:-10}
E2E_FAILED=0

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_SCREEN:-}" ] && [ -s "$E2E_SCREEN" ]; then
        echo "--- last screen:" >&2
        python3 "$E2E_SCREEN_PY" dump "$E2E_SCREEN" >&2 || cat "$E2E_SCREEN" >&2
    fi
    exit 1
}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
    e2e_tmux kill-server >/dev/null 2>&1 || true
    [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
}

# e2e_init PROGRAM: checks the tools, makes a scratch directory.
e2e_init() {
    E2E_PROGRAM=$1
    [ -x "$E2E_PROGRAM" ] || { echo "FAIL: no program at '$E2E_PROGRAM'" >&2; exit 1; }
    command -v tmux >/dev/null || { echo "FAIL: tmux is not installed" >&2; exit 1; }
    command -v python3 >/dev/null || { echo "FAIL: python3 is not installed" >&2; exit 1; }
    E2E_SOCKET=vellogv-e2e-$$
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vellogv-e2e.XXXXXX")
    E2E_SCREEN=$E2E_DIR/screen.txt
    E2E_STATUS_FILE=$E2E_DIR/status
    trap e2e_cleanup EXIT
}

# e2e_start DIR ARGS...: runs the program in DIR inside an 80x25 pane.  The
# pane's shell records the exit code; remain-on-exit keeps the pane for a
# last capture.
e2e_start() {
    local dir=$1
    shift
    local cmd
    cmd=$(printf '%q ' "$E2E_PROGRAM" "$@")
    rm -f "$E2E_STATUS_FILE"
    e2e_tmux new-session -d -s e2e -x 80 -y 25 \
        "cd $(printf '%q' "$dir") && ${E2E_TERM:+TERM=$E2E_TERM} $cmd; echo \$? > $(printf '%q' "$E2E_STATUS_FILE")" \
        || e2e_fail "tmux did not start"
    e2e_tmux set-option -t e2e remain-on-exit on >/dev/null
    # Never resized to the client: there is none.
    e2e_tmux set-option -t e2e window-size manual >/dev/null 2>&1 || true
}

e2e_capture() {
    e2e_tmux capture-pane -p -e -N -t e2e > "$E2E_SCREEN" || e2e_fail "capture-pane failed"
}

e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }

# e2e_wait_text TEXT: captures until TEXT is on the screen.
e2e_wait_text() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while :; do
        e2e_capture
        python3 "$E2E_SCREEN_PY" contains "$E2E_SCREEN" "$1" 2>/dev/null && return 0
        [ $SECONDS -ge $deadline ] && e2e_fail "'$1' did not appear within ${E2E_TIMEOUT}s"
        sleep 0.1
    done
}

# e2e_wait_exit: until the program has ended; its exit code in E2E_STATUS.
e2e_wait_exit() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ ! -s "$E2E_STATUS_FILE" ]; do
        [ $SECONDS -ge $deadline ] && { e2e_capture; e2e_fail "the program did not end within ${E2E_TIMEOUT}s"; }
        sleep 0.1
    done
    E2E_STATUS=$(cat "$E2E_STATUS_FILE")
}

# e2e_expect ROW COL TEXT ATTR: TEXT at ROW/COL, every cell in ATTR (hex).
e2e_expect() {
    python3 "$E2E_SCREEN_PY" expect "$E2E_SCREEN" "$@" || e2e_fail "row $1 column $2 '$3' in $4"
}

# e2e_fill ROW1 ROW2 COL1 COL2 ATTR: every cell of the block in ATTR.
e2e_fill() {
    python3 "$E2E_SCREEN_PY" fill "$E2E_SCREEN" "$@" || e2e_fail "block rows $1-$2 columns $3-$4 in $5"
}

e2e_row_text() { python3 "$E2E_SCREEN_PY" text "$E2E_SCREEN" "$@"; }
