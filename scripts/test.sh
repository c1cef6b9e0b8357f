#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit tests, host tests in the real
# Pd, and the host tests again with Pd under valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
