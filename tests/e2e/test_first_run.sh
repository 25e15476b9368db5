#!/usr/bin/env bash
# The first run as the README's first command makes it: tools/demo.sh
# writes demo/VELKORA.LOG with the log generator and starts the viewer on
# it.  The same two steps, taken from the script itself, in a scratch
# directory: the dialog shows today's date with the cursor under the day's
# tens digit, and Enter shows today's calls as the generator says they are.
#   test_first_run.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
demo=$E2E_LIB_DIR/../../tools/demo.sh
[ -f "$demo" ] || e2e_fail "no tools/demo.sh"
grep -q 'tools/demo.sh' "$E2E_LIB_DIR/../../README.md" || e2e_fail "the README does not name tools/demo.sh"

# The generator's and the viewer's command lines, with build/ standing for
# the build directory under test.
gen_line=$(grep -E '^[[:space:]]*(exec[[:space:]]+)?build/vellogv_genlog ' "$demo" | head -1)
run_line=$(grep -E '^[[:space:]]*(exec[[:space:]]+)?build/vellogv ' "$demo" | head -1)
[ -n "$gen_line" ] || e2e_fail "tools/demo.sh has no build/vellogv_genlog line"
[ -n "$run_line" ] || e2e_fail "tools/demo.sh has no build/vellogv line"
read -r -a gen_args <<< "${gen_line#*build/vellogv_genlog }"
read -r -a run_args <<< "${run_line#*build/vellogv }"
case " ${gen_args[*]} " in
    *" --today "*) ;;
    *) e2e_fail "the demo log is not made for today: $gen_line" ;;
esac

genlog=$E2E_BUILD_DIR/vellogv_genlog
[ -x "$genlog" ] || e2e_fail "no log generator at $genlog"
mkdir -p "$E2E_DIR/demo"
today_dmy=$(date +%d/%m/%Y)
today_log=$(LC_ALL=C date +%d-%b-%Y)
(cd "$E2E_DIR" && "$genlog" "${gen_args[@]}" > gen.out 2>&1) || e2e_fail "the generator failed: $(cat "$E2E_DIR/gen.out")"
# The same run again, with the list of the calls it wrote; the same
# options must give the same bytes.
(cd "$E2E_DIR" && "$genlog" "${gen_args[@]}" -o again.log --list calls.tsv > /dev/null 2>&1) ||
    e2e_fail "the generator failed with --list"
log=$E2E_DIR/${run_args[0]}
[ -f "$log" ] || e2e_fail "tools/demo.sh starts the viewer on ${run_args[0]}, which the generator did not write"
cmp -s "$log" "$E2E_DIR/again.log" || e2e_fail "the generator gave other bytes for the same options"
e2e_guard "$log"

e2e_start "$E2E_DIR" "${run_args[@]}"
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_expect 12 35 " $today_dmy " 07
e2e_expect_cursor 36 12

# Enter: today's calls, as many rows as fit, each as the generator says a
# scan must record it.
e2e_press Enter
e2e_wait expect 3 15 "ИНФ" 8A
e2e_expect_cursor_hidden
expected=$E2E_DIR/rows.txt
python3 - "$E2E_DIR/calls.tsv" "$today_log" > "$expected" <<'EOF'
import sys
rows = list(l.rstrip("\n").split("\t") for l in open(sys.argv[1], encoding="utf-8"))
head, rows = rows[0], rows[1:]
n = 0
for r in rows:
    c = dict(zip(head, r))
    if c["Date"] != sys.argv[2] or c["Kept"] != "1":
        continue
    n += 1
    if n > 19:
        break
    name = c["UserName"]
    print("%6s %3s  %-4s  %s%s%6s  %3s  %3s  %3s  %s " % (
        c["StartTime"], c["Minutes"], c["Flags"], name, " " * (33 - len(name)), c["Speed"],
        c["FilesSent"], c["FilesReceived"], c["MessagesPosted"], c["PageMark"]))
EOF
count=$(wc -l < "$expected")
[ "$count" -ge 1 ] || e2e_fail "the demo log has no call of today ($today_log)"
row=5
while IFS= read -r line; do
    attr=87
    [ $row = 5 ] && attr=30
    e2e_expect $row 3 "${line:0:12}" $attr
    e2e_expect $row 19 "${line:16}" $attr
    [ "$(e2e_row_text $row 15 18)" = "${line:12:4}" ] || e2e_fail "row $row: flags '$(e2e_row_text $row 15 18)', expected '${line:12:4}'"
    row=$((row + 1))
done < "$expected"
[ $row = 24 ] || e2e_expect $row 2 "$(printf '%78s' '')" 8F

e2e_press AltX
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit code $E2E_STATUS after Alt+X in the list, expected 0"
e2e_expect_exit_screen 3
echo "PASS: test_first_run ($count calls of $today_log on view)"
