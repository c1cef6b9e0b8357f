#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit tests, host tests in the real
# Pd, and the host tests again with Pd under valgrind memcheck; the host tests
# run in the system's Pd and again in a second Pd version (fetched into the
# build by fetch-pd.sh; skipped, with a line saying why, when it cannot be).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/fetch-pd.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
