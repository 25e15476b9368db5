#!/usr/bin/env bash
# Memory running out in the middle of a session, as under `ulimit -v`: the
# scan of a log of 60 000 calls on one date cannot get the memory for its
# records.  The program ends with the one-line run-time error report and
# exit code 12 (ENOMEM), no abort and no core dump, and the terminal given
# back: the alternate screen left, cursor and auto-wrap back, the shell's
# next output below the report.
#   test_out_of_memory.sh PATH-OF-VELLOGV [ITS-DIRECTORY]
set -u
source "$(dirname "$0")/lib.sh"

e2e_init "$1" "${2:-}"
if grep -qa __asan_init "$E2E_PROGRAM"; then
    echo "SKIP: test_out_of_memory: a sanitized build cannot run under an address space limit"
    exit 0
fi
log=$E2E_DIR/VELKORA.LOG
"$E2E_BUILD_DIR/vellogv_genlog" --date 07-Aug-2001 --size 32M --one-date -o "$log" >/dev/null 2>&1 ||
    e2e_fail "cannot write the log"
e2e_guard "$log"

# What the program needs must not depend on the machine: one processor
# (the scan starts no threads of its own) and one malloc arena.
export MALLOC_ARENA_MAX=1
cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
run_limited() {
    (ulimit -c 0 && ulimit -v "$1" && shift && exec taskset -c "$cpu" "$@")
}
# The least memory the scan of this log needs here, to 2 MiB.
scan_kib=
for ((kib = 8192; kib <= 524288; kib += 2048)); do
    if run_limited "$kib" "$E2E_PROGRAM" --report 07-Aug-2001 "$log" >/dev/null 2>&1; then
        scan_kib=$kib
        break
    fi
done
[ -n "$scan_kib" ] || e2e_fail "the report mode did not scan the log under 512 MiB"
# Enough to start and show the dialog, not enough for the scan.
limit_kib=$((scan_kib - 4096))
limited=$E2E_DIR/limited-vellogv
printf '#!/usr/bin/env bash\nulimit -c 0\nulimit -v %s || exit 99\nexec taskset -c %s %q "$@"\n' \
    "$limit_kib" "$cpu" "$E2E_PROGRAM" > "$limited"
chmod +x "$limited"
E2E_PROGRAM=$limited

e2e_start "$E2E_DIR"
e2e_wait expect 10 34 " Дата анализа " 7F
e2e_type_tour_date
e2e_press Enter
e2e_wait_exit
[ "$E2E_STATUS" = 12 ] || e2e_fail "exit code $E2E_STATUS when memory ran out (limit $limit_kib KiB), expected 12"
e2e_expect 1 1 "vellogv: run-time error 12: Cannot allocate memory" --
e2e_expect_given_back 2
e2e_expect_blank_rows $(seq 3 25)
echo "PASS: test_out_of_memory (limit $limit_kib KiB)"
