#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit tests; host tests and the
# torture suite in the real Pd, in the system's Pd and again in a second Pd
# version (fetched into the build by fetch-pd.sh; skipped, with a line saying
# why, when it cannot be); the host tests again with the system's Pd under
# valgrind memcheck; the fuzz targets over their corpus and a fixed set of
# generated inputs. The same tests give the same results on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/fetch-pd.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
