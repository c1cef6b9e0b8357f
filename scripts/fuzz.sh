#!/usr/bin/env bash
# Explores with the fuzz targets, open-ended and with random seeds (the test
# command only replays the committed corpus and a fixed set of generated
# inputs). Builds the targets into build/fuzz with clang++ (needs clang and
# libclang-rt-14-dev), runs each named target (default: all) for SECONDS
# (default 300) on new inputs in build/fuzz/inputs/<target>, then merges the
# inputs that reach code the corpus does not into tests/fuzz/corpus/<target>:
# commit those files, and every later test run replays them.
#
#   scripts/fuzz.sh [-t SECONDS] [TARGET...]      e.g. scripts/fuzz.sh -t 600 vline
#
# A crashing input is saved under build/fuzz/artifacts/<target>/ and the
# script stops there; once the fault is fixed, copy it into the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
if [ "${1:-}" = "-t" ]; then
  seconds="$2"
  shift 2
fi
cxx="$(command -v clang++ || command -v clang++-14 || true)"
[ -n "$cxx" ] || { echo "fuzz: clang++ not found (scripts/setup.sh installs clang and libclang-rt-14-dev)"; exit 1; }
cmake -DSOURCE=tests/fuzz/project -DBINARY=build/fuzz -DCXX="$cxx" -P tests/fuzz/build_fuzzers.cmake

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do
    n="$(basename "$f" .cpp)"
    targets+=("${n#fuzz_}")
  done
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
  [ -x "build/fuzz/fuzz_$t" ] || { echo "fuzz: no target $t"; exit 1; }
  inputs="build/fuzz/inputs/$t"
  artifacts="build/fuzz/artifacts/$t"
  mkdir -p "$inputs" "$artifacts" "tests/fuzz/corpus/$t"
  echo "fuzz: exploring $t for $seconds s"
  if ! "build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
         -print_final_stats=1 -artifact_prefix="$artifacts/" "$inputs" "tests/fuzz/corpus/$t"; then
    echo "fuzz: $t failed; the input is in $artifacts/"
    exit 1
  fi
  before="$(ls "tests/fuzz/corpus/$t" | wc -l)"
  "build/fuzz/fuzz_$t" -merge=1 -artifact_prefix="$artifacts/" "tests/fuzz/corpus/$t" "$inputs" \
    >"build/fuzz/merge-$t.log" 2>&1 || { echo "fuzz: merging $t failed (build/fuzz/merge-$t.log)"; exit 1; }
  after="$(ls "tests/fuzz/corpus/$t" | wc -l)"
  echo "fuzz: $t: $((after - before)) new inputs in tests/fuzz/corpus/$t"
done
