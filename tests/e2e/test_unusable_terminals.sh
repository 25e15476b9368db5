#!/usr/bin/env bash
# Where the full screen cannot work the program says so in one line and
# ends with code 2, having sent the terminal nothing: TERM unset, empty or
# dumb, a terminfo entry without cursor addressing; standard input or
# output not a terminal (then the line points at --report).  A TERM the
# database does not know is taken for an xterm and works.
#   test_unusable_terminals.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
log=$E2E_LOG
program=$E2E_PROGRAM
err=$E2E_DIR/stderr

# A terminal type of our own without cup, as some printing terminals are.
mkdir -p "$E2E_DIR/terminfo"
printf 'nocup|a printing terminal,\n\tam, cols#80, lines#25, bel=^G, cr=\\r, cud1=\\n,\n' |
    tic -o "$E2E_DIR/terminfo" - || e2e_fail "tic failed"

# The program through a wrapper that applies its environment changes and
# keeps its standard error apart; ARGS after "--" are the program's.
cat > "$E2E_DIR/run" <<RUN
#!/bin/sh
settings=
while [ "\$1" != -- ]; do settings="\$settings \$1"; shift; done
shift
exec env \$settings TERMINFO=$(printf '%q' "$E2E_DIR/terminfo") $(printf '%q' "$program") "\$@" 2>$(printf '%q' "$err")
RUN
chmod +x "$E2E_DIR/run"
E2E_PROGRAM=$E2E_DIR/run

cannot="vellogv: this terminal (%s) cannot move the cursor, which the full screen needs; set TERM to what the terminal is, or use vellogv --report DATE [LOG]"
# SETTINGS (for env)  WHAT THE LINE NAMES
cases=(
    "-u|TERM           TERM not set"
    "TERM=             TERM not set"
    "TERM=dumb         TERM=dumb"
    "TERM=nocup        TERM=nocup"
)
for entry in "${cases[@]}"; do
    read -r settings named <<< "$entry"
    E2E_RAW=1 e2e_start "$E2E_DIR" ${settings//|/ } -- VELKORA.LOG
    e2e_wait_exit
    [ "$E2E_STATUS" = 2 ] || e2e_fail "$settings: exit code $E2E_STATUS, expected 2"
    # shellcheck disable=SC2059
    want=$(printf "$cannot" "$named")
    [ "$(cat "$err")" = "$want" ] || e2e_fail "$settings: the line is '$(cat "$err")', expected '$want'"
    grep -q $'\e' "$E2E_RAW_FILE" && e2e_fail "$settings: the program sent escape sequences: $(cat -v "$E2E_RAW_FILE")"
    e2e_expect 1 1 "$E2E_END_MARK" --
done

# A name without an entry: the full screen, as on an xterm.
e2e_start "$E2E_DIR" TERM=no-such-terminal -- VELKORA.LOG
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "unknown TERM: exit code $E2E_STATUS after Alt+X, expected 0"

# Not a terminal: input, output or both.
notty="vellogv: standard input and output must be a terminal; for a day's calls as text use vellogv --report DATE [LOG]"
cd "$E2E_DIR" || e2e_fail "no scratch directory"
for redirect in "in" "out" "both"; do
    case $redirect in
        in) script -qec "$(printf '%q' "$program") VELKORA.LOG < /dev/null 2>$(printf '%q' "$err")" /dev/null > "$E2E_DIR/out" ;;
        out) script -qec "$(printf '%q' "$program") VELKORA.LOG > $(printf '%q' "$E2E_DIR/out") 2>$(printf '%q' "$err")" /dev/null > /dev/null ;;
        both) TERM=xterm "$program" VELKORA.LOG < /dev/null > "$E2E_DIR/out" 2> "$err" ;;
    esac
    status=$?
    [ "$status" = 2 ] || e2e_fail "standard $redirect not a terminal: exit code $status, expected 2"
    [ "$(cat "$err")" = "$notty" ] || e2e_fail "standard $redirect not a terminal: the line is '$(cat "$err")'"
    [ "$redirect" = in ] || [ ! -s "$E2E_DIR/out" ] || e2e_fail "standard $redirect not a terminal: output '$(cat -v "$E2E_DIR/out")'"
done
echo "PASS: test_unusable_terminals"
