#!/usr/bin/env bash
# A KOI8-R terminal: the program in the locale ru_RU.KOI8-R (made with
# localedef where the locale sources are there, else by its name alone)
# sends its text in KOI8-R, frames from the set or the line-drawing set,
# and never a byte 0x80-0x9F.  First the raw bytes, then the screen as a
# KOI8-R terminal shows it: luit in the tmux pane turns KOI8-R into the
# pane's UTF-8 as such a terminal would draw it.
#   test_koi8r.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init_tour "$1" "${2:-}"
log=$E2E_LOG

locales=$E2E_DIR/locales
mkdir -p "$locales"
if command -v localedef >/dev/null && [ -e /usr/share/i18n/locales/ru_RU ]; then
    localedef -i ru_RU -f KOI8-R "$locales/ru_RU.KOI8-R" >/dev/null 2>&1 ||
        echo "note: localedef failed; the locale goes by its name"
else
    echo "note: no locale sources; the locale goes by its name"
fi

# The program in the KOI8-R locale, through luit when $1 is "luit".
real=$E2E_PROGRAM
E2E_PROGRAM=$E2E_DIR/in-koi8r
cat > "$E2E_PROGRAM" <<EOF
#!/bin/sh
unset LC_ALL LC_CTYPE VELLOGV_CHARSET
export LANG=ru_RU.KOI8-R LOCPATH=$(printf '%q' "$locales")
if [ "\$1" = luit ]; then shift; exec luit -encoding KOI8-R -- $(printf '%q' "$real") "\$@"; fi
exec $(printf '%q' "$real") "\$@"
EOF
chmod +x "$E2E_PROGRAM"

koi8() { printf '%s' "$1" | iconv -f UTF-8 -t KOI8-R; }

# --- The bytes: KOI8-R text, no C1 byte, no UTF-8.
E2E_RAW=1
e2e_start "$E2E_DIR" "$log"
deadline=$((SECONDS + E2E_TIMEOUT))
until grep -qaF "$(koi8 "Дата анализа")" "$E2E_RAW_FILE" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && e2e_fail "no 'Дата анализа' in KOI8-R in the output"
    sleep 0.05
done
e2e_press 0 7 Right 1 Left Left 0 8 2 0 0 1 Enter
until grep -qaF "$(koi8 "Пользователь")" "$E2E_RAW_FILE"; do
    [ $SECONDS -ge $deadline ] && e2e_fail "no call list in KOI8-R in the output"
    sleep 0.05
done
# Each screen drawn before the next key: read and acted on, 1 + 3 bytes.
e2e_mark_read
e2e_press Enter F1
e2e_wait_read 4
# Keys come in KOI8-R too: Alt+ч, ESC and KOI8-R's ч, is Alt+X (the key
# of X in a Russian layout), which ends the program.
e2e_press q
e2e_bytes 1b de
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+ч in KOI8-R, expected 0"
python3 - "$E2E_RAW_FILE" <<'EOF' || e2e_fail "the raw output is not clean KOI8-R"
import sys
data = open(sys.argv[1], "rb").read()
c1 = [i for i, b in enumerate(data) if 0x80 <= b < 0xA0]
if c1:
    sys.exit("C1 bytes at %s: %r" % (c1[:5], data[c1[0] - 10:c1[0] + 10]))
if "Дата".encode("utf-8") in data or "═".encode("utf-8") in data:
    sys.exit("UTF-8 in the output")
# The double frames from KOI8-R itself, the single lines from the
# line-drawing set (tmux's entry: SO and SI).
for want in ("═", "║", "╔"):
    if want.encode("koi8-r") not in data:
        sys.exit("no %s in KOI8-R" % want)
if b"\x0e" not in data or b"\x0f" not in data:
    sys.exit("the line-drawing set never used")
EOF

# --- The screen, as a KOI8-R terminal draws it.  luit takes the
# line-drawing set when designated to G0 (xterm's smacs, ESC ( 0), not
# when shifted in from G1 (tmux's, SO after ESC ) 0).
E2E_RAW=0
E2E_TERM=xterm-256color
e2e_start "$E2E_DIR" luit "$log"
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_expect 25 4 " Помощь  " 70
e2e_press 0 7 Right 1 Left Left 0 8 2 0 0 1
e2e_wait_text "07/08/2001"
e2e_press Enter
e2e_wait expect 3 4 "07-Авг-01" 8A
e2e_expect 4 4 "────────-" 8F
e2e_expect 5 3 " 09:05" 30
e2e_press Down Enter
e2e_wait_text "Connect Baud: 28800... ARQ #002"
e2e_expect 3 1 "║" 8F
e2e_expect 3 2 "───── 07-Aug-01, Tue, node 1" 87
e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS under luit, expected 0"
e2e_wait contains "Velkora Log Viewer v0.1b"
echo "PASS: test_koi8r"
