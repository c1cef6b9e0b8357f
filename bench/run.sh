#!/usr/bin/env bash
# Builds the library and measures its signal objects against Pd's own in one
# run of Pd; prints the table and writes bench/results.csv and
# bench/results.md. Options go to bench/pd_bench.py (--help lists them),
# e.g. `bash bench/run.sh --only 'wrap|phasor' --rounds 7`.
#
# `bash bench/run.sh --kernels [Google Benchmark options]` runs the kernel
# benchmark (build/bench/qor_kernels) instead.
#
# `bash bench/run.sh --pd64 [options]` measures the Pd64 module in Pd64
# (fetched into build/hosts by scripts/fetch-pd.sh) against Pd64's own
# objects, into bench/results-pd64.csv and bench/results-pd64.md.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = "--kernels" ]; then
  shift
  cmake --build build -j4 --target qor_kernels
  exec build/bench/qor_kernels "$@"
fi
if [ "${1:-}" = "--pd64" ]; then
  shift
  pd64=build/hosts/pd64-0.55.2/usr/bin/puredata64
  [ -x "$pd64" ] || bash scripts/fetch-pd.sh 0.55.2 puredata64-core
  [ -x "$pd64" ] || { echo "bench: no Pd64 in $pd64" >&2; exit 1; }
  cmake --build build -j4 --target qor_dp64
  exec python3 bench/pd_bench.py --lib-dir build --pd "$pd64" \
    --csv bench/results-pd64.csv --md bench/results-pd64.md "$@"
fi
cmake --build build -j4 --target qor_dp
exec python3 bench/pd_bench.py --lib-dir build "$@"
