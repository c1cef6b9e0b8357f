#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit tests; host tests and the
# torture suite in the real Pd, in the system's Pd, again in a second Pd
# version and in Pd64, the Pd of 64-bit floats, with the Pd64 module (both
# fetched into the build by fetch-pd.sh, with the header the Pd64 module is
# compiled against; skipped, with a line saying why, when they cannot be); the host tests again with the system's Pd under
# valgrind memcheck; the host tests and the torture suite in Windows Pd
# under wine, with the cross-built Windows modules (Windows Pd built from
# Debian's source by windows-pd.sh); the fuzz targets over their corpus and
# a fixed set of generated inputs; then the ARM builds' unit tests, host
# tests and torture suite in Debian's arm64 and armhf Pd under qemu
# (cross-built by build.sh, fetched by fetch-pd.sh). The same tests give the
# same results on every run.
#
# QOR_HOSTS=native runs the x86-64 Linux hosts alone (the quick subset: no
# cross builds, no Windows or ARM Pd); QOR_JOBS sets the parallel jobs of the
# builds and of ctest (default: the number of processors). Further arguments
# go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
hosts="${QOR_HOSTS:-all}"
bash scripts/setup.sh
bash scripts/fetch-pd.sh
[ "$hosts" = native ] || bash scripts/windows-pd.sh
bash scripts/build.sh
cd build
ctest --output-on-failure -j"${QOR_JOBS:-$(nproc)}" "$@"
