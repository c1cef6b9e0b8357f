#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit tests; host tests and the
# torture suite in the real Pd, in the system's Pd, again in a second Pd
# version and in Pd64, the Pd of 64-bit floats, with the Pd64 module (both
# fetched into the build by fetch-pd.sh, with the header the Pd64 module is
# compiled against; skipped, with a line saying why, when they cannot be); the host tests again with the system's Pd under
# valgrind memcheck; the fuzz targets over their corpus and a fixed set of
# generated inputs; then the ARM builds' unit tests, host tests and torture
# suite in Debian's arm64 and armhf Pd under qemu (cross-built by build.sh,
# fetched by fetch-pd.sh). The same tests give the same results on every run.
#
#   QOR_HOSTS=native bash scripts/test.sh    the x86-64 hosts only (quicker)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/fetch-pd.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
