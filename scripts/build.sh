#!/usr/bin/env bash
# Configures and builds the library and its tests into build/, then, unless
# QOR_HOSTS=native, the cross builds for the other platforms the tests run
# on, each into build/cross/<triplet>/ with its toolchain file
# (cmake/toolchain-<triplet>.cmake) and its compiler from Debian: the
# modules, the deken package, the test probes and the unit tests, which the
# native tests run in that platform's Pd under emulation. A platform whose
# compiler is missing is left out with a line saying so (the native tests
# then list its entries as skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOR_BUILD_JOBS:-$(nproc)}"
cross() {
  local triplet="$1" dir="build/cross/$1"
  if ! command -v "$triplet-g++" >/dev/null; then
    mkdir -p build/cross
    echo "$triplet-g++ is missing (Debian: g++-$triplet)" >"$dir.unavailable"
    echo "build: $triplet-g++ is missing, the $triplet build is left out"
    return 0
  fi
  rm -f "$dir.unavailable"
  local pd64=()
  [ -r build/hosts/pd-dev-0.55.2/usr/include/pd/m_pd.h ] &&
    pd64=(-DQOR_PD64_INCLUDE_DIR="$PWD/build/hosts/pd-dev-0.55.2/usr/include/pd")
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$triplet.cmake" \
    -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF -DQOR_BUILD_PROBES=ON -DQOR_BUILD_CROSS_UNIT=ON \
    "${pd64[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
}
if [ "${QOR_HOSTS:-}" != native ]; then
  cross aarch64-linux-gnu
  cross arm-linux-gnueabihf
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build -j"$jobs"
