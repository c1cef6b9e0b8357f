#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit tests, host tests in the real
# Pd, and the host tests again with Pd under valgrind memcheck; the host tests
# run in the system's Pd, again in a second Pd version and in Pd64, the Pd of
# 64-bit floats (both fetched into the build by fetch-pd.sh, with the header
# the Pd64 module is compiled against; skipped, with a line saying why, when
# they cannot be).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/fetch-pd.sh 0.55.2 puredata-core
bash scripts/fetch-pd.sh 0.55.2 puredata64-core
bash scripts/fetch-pd.sh 0.55.2 puredata-dev
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
