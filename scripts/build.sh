#!/usr/bin/env bash
# Configures and builds the library and its tests into build/, after the
# cross builds whose modules the tests run in other platforms' Pd (Windows
# under wine, ARM Linux under qemu): build/cross/<triplet>/, configured with
# cmake/toolchain-<triplet>.cmake (Debian's cross compilers), the tests off
# and the test probes on (QOR_BUILD_PROBES); the ARM builds also build the
# unit tests (QOR_BUILD_CROSS_UNIT), which the native tests run under qemu. A
# cross build whose compiler or Pd is missing is skipped, with the reason in
# build/cross/<triplet>.unavailable (the tests read it to say why that host
# is skipped). QOR_HOSTS=native builds the native library alone; QOR_JOBS
# sets the parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOR_JOBS:-$(nproc)}"
hosts="${QOR_HOSTS:-all}"

# cross_build TRIPLET [cmake arguments...]
cross_build() {
  local triplet="$1" dir="build/cross/$1"
  shift
  mkdir -p build/cross
  rm -f "$dir.unavailable"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/toolchain-$triplet.cmake" \
        -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF -DQOR_BUILD_PROBES=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

# skip_cross TRIPLET REASON
skip_cross() {
  mkdir -p build/cross
  rm -rf "build/cross/$1"
  echo "$2" >"build/cross/$1.unavailable"
  echo "build: $2; the tests in that platform's Pd will be skipped"
}

if [ "$hosts" != native ]; then
  # Windows: the module for Pd against the oldest Windows Pd it supports,
  # the Pd64 module against Windows Pd64 (scripts/windows-pd.sh builds both).
  win=build/hosts/win-pd-0.53.1 win64=build/hosts/win-pd64-0.55.2
  if ! command -v x86_64-w64-mingw32-g++-win32 >/dev/null; then
    skip_cross x86_64-w64-mingw32 "no mingw-w64 compiler (Debian: g++-mingw-w64-x86-64)"
  elif [ ! -f "$win/built" ]; then
    why="no Windows Pd 0.53.1 to build against (scripts/windows-pd.sh builds it)"
    [ -f "$win.unavailable" ] && why="$(cat "$win.unavailable")"
    skip_cross x86_64-w64-mingw32 "$why"
  else
    pd64=()
    [ -f "$win64/built" ] &&
      pd64=("-DQOR_PD64_INCLUDE_DIR=$PWD/$win64/include/puredata"
            "-DQOR_PD64_LIBRARY=$PWD/$win64/bin/pd64.lib")
    cross_build x86_64-w64-mingw32 "-DPD_INCLUDE_DIR=$PWD/$win/include/puredata" \
      "-DPD_LIBRARY=$PWD/$win/bin/pd.lib" "${pd64[@]}"
  fi

  # ARM Linux: the Pd64 module against the Pd64 header fetch-pd.sh unpacks
  # (the same header on every Linux).
  pd64=()
  [ -r build/hosts/pd-dev-0.55.2/usr/include/pd/m_pd.h ] &&
    pd64=("-DQOR_PD64_INCLUDE_DIR=$PWD/build/hosts/pd-dev-0.55.2/usr/include/pd")
  for triplet in aarch64-linux-gnu arm-linux-gnueabihf; do
    if command -v "$triplet-g++" >/dev/null; then
      cross_build "$triplet" -DQOR_BUILD_CROSS_UNIT=ON "${pd64[@]}"
    else
      skip_cross "$triplet" "$triplet-g++ is missing (Debian: g++-$triplet)"
    fi
  done
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "-DQOR_HOSTS=$hosts" "$@" >/dev/null
cmake --build build -j"$jobs"
