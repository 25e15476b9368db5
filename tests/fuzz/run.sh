#!/usr/bin/env bash
# Replays the seed corpus of every fuzz target, then fuzzes each target for
# SECONDS, all of them at once.  New corpus entries and crash inputs go to a
# temporary directory, never into the repository; a crash input is kept
# there and its path printed.  Exits non-zero when any target failed.
#
#     tests/fuzz/run.sh BUILD_DIR SECONDS
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
targets="fuzz_scan_log fuzz_date_scan fuzz_call_log_view fuzz_key_decoder fuzz_console"
work=$(mktemp -d "${TMPDIR:-/tmp}/vellogv-fuzz.XXXXXX")

run_one() {
    local name=$1 bin=$build/tests/fuzz/$1 seeds=$here/corpus/$1 out=$work/$1
    mkdir -p "$out/new" "$out/artifacts"
    if [ ! -x "$bin" ]; then
        echo "$name: $bin is missing" > "$out/log"
        return 1
    fi
    # Every seed once, then the fuzzing proper.
    "$bin" -runs=0 "$seeds" > "$out/log" 2>&1 || return 1
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/" \
        "$out/new" "$seeds" >> "$out/log" 2>&1
}

pids=()
for t in $targets; do
    run_one "$t" &
    pids+=($!)
done

failed=0
i=0
for t in $targets; do
    if wait "${pids[$i]}"; then
        line=$(grep -E '^#[0-9]+.*DONE' "$work/$t/log" | tail -n 1)
        echo "$t: ok ${line:+($line)}"
    else
        failed=1
        echo "$t: FAILED; its output and any crash input are in $work/$t"
        tail -n 40 "$work/$t/log"
    fi
    i=$((i + 1))
done

if [ "$failed" -eq 0 ]; then
    rm -rf "$work"
fi
exit "$failed"
