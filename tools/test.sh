#!/usr/bin/env bash
# Builds vellogv and runs every test: the unit and screen tests, the
# end-to-end tests in tmux, the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target over its
# corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLOGV_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

if [ -f tests/fuzz/CMakeLists.txt ]; then
    CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELLOGV_FUZZ=ON -DVELLOGV_TESTS=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs"
    tests/fuzz/run.sh build-fuzz "${FUZZ_SECONDS:-30}"
fi
