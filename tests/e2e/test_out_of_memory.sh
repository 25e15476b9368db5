#!/usr/bin/env bash
# Memory running out in the middle of a session, as under `ulimit -v`: the
# call log view of a call of 128 million empty lines (256 MiB of CR LF)
# needs more for its line index than the limit leaves.  The program ends with the
# one-line run-time error report and exit code 12 (ENOMEM), no abort and no
# core dump, and the terminal given back: the alternate screen left,
# cursor and auto-wrap back, the shell's next output below the report.
#   test_out_of_memory.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
if grep -qa __asan_init "$E2E_PROGRAM"; then
    echo "SKIP: test_out_of_memory: a sanitized build cannot run under an address space limit"
    exit 0
fi
log=$E2E_DIR/VELKORA.LOG
python3 - "$log" <<'PY'
import sys
sep = "\u2500" * 5
head = [sep + " 07-Aug-01, Tue, node 1", "~ 10:00:00 Connect Baud: 2400... ARQ", "~ 10:00:10 Caller on-line"]
with open(sys.argv[1], "wb") as f:
    f.write("".join(l + "\r\n" for l in head).encode("cp866"))
    block = b"\r\n" * (1 << 19)
    for _ in range(256):
        f.write(block)
PY
e2e_guard "$log"

# One malloc arena, so that what the program needs does not depend on how
# many threads the scan ran.
export MALLOC_ARENA_MAX=1
run_limited() {
    (ulimit -c 0 && ulimit -v "$1" && shift && exec "$@")
}
# The least memory the scan of this log needs here, to 8 MiB.
scan_kib=
for ((kib = 16384; kib <= 1048576; kib += 8192)); do
    if run_limited "$kib" "$E2E_PROGRAM" --report 07-Aug-2001 "$log" >/dev/null 2>&1; then
        scan_kib=$kib
        break
    fi
done
[ -n "$scan_kib" ] || e2e_fail "the report mode did not scan the log under 1 GiB"
# Room for the scan and the screens, not for the view's index of the
# call's lines (some 32 MiB, 64 MiB once it grows).
limit_kib=$((scan_kib + 16384))
limited=$E2E_DIR/limited-vellogv
printf '#!/usr/bin/env bash\nulimit -c 0\nulimit -v %s || exit 99\nexec %q "$@"\n' "$limit_kib" "$E2E_PROGRAM" > "$limited"
chmod +x "$limited"
E2E_PROGRAM=$limited

e2e_start "$E2E_DIR"
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_type_tour_date
e2e_press Enter
e2e_wait expect 5 21 "Caller" 30
e2e_press Enter
E2E_TIMEOUT=30 e2e_wait_exit
[ "$E2E_STATUS" = 12 ] || e2e_fail "exit code $E2E_STATUS when memory ran out (limit $limit_kib KiB), expected 12"
e2e_expect 1 1 "vellogv: run-time error 12: Cannot allocate memory" --
e2e_expect_given_back 2
e2e_expect_blank_rows $(seq 3 25)
echo "PASS: test_out_of_memory (limit $limit_kib KiB)"
