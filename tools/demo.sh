#!/usr/bin/env bash
# Builds vellogv, writes a demo log whose last day is today (busy enough
# that the list scrolls, with long calls to page and scroll through) and
# starts the viewer on it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vellogv vellogv_genlog
mkdir -p demo
build/vellogv_genlog --today --demo -o demo/VELKORA.LOG
exec build/vellogv demo/VELKORA.LOG
