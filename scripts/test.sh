#!/usr/bin/env bash
# Builds everything from this checkout (the programs, the tests and, so that
# they keep compiling, the benchmarks) and runs every test. Fails when no
# test was found: a run that tests nothing is not a pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTAVRIX_TESTS=ON -DTAVRIX_BUILD_BENCHMARKS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"
