#!/usr/bin/env bash
# Builds the library and measures its signal objects against Pd's own in one
# run of Pd; prints the table and writes bench/results.csv and
# bench/results.md. Options go to bench/pd_bench.py (--help lists them),
# e.g. `bash bench/run.sh --only 'wrap|phasor' --rounds 7`.
#
# `bash bench/run.sh --kernels [Google Benchmark options]` runs the kernel
# benchmark (build/bench/qor_kernels) instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = "--kernels" ]; then
  shift
  cmake --build build -j4 --target qor_kernels
  exec build/bench/qor_kernels "$@"
fi
cmake --build build -j4 --target qor_dp
exec python3 bench/pd_bench.py --lib-dir build "$@"
