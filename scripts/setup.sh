#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# is not already on the machine. Non-interactive; safe to run repeatedly.
set -euo pipefail

packages=(puredata-core puredata-dev cmake g++ make libgtest-dev valgrind libbenchmark-dev python3 clang libclang-rt-14-dev debian-archive-keyring)
# The cross-built platforms (unless QOR_HOSTS=native: the x86-64 Linux hosts
# only). Windows: the mingw-w64 compiler for the Windows modules and for
# Windows Pd, which is built from Debian's source (dpkg-source, autotools),
# and wine to run it. ARM: Debian's cross compilers (with their binutils),
# GoogleTest's sources for the cross-built unit tests, and qemu's user
# emulation to run ARM Pd.
if [ "${QOR_HOSTS:-all}" != native ]; then
  packages+=(g++-mingw-w64-x86-64 wine wine64 dpkg-dev autoconf automake libtool)
  packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf googletest qemu-user-static)
fi
for extra in "$@"; do packages+=("$extra"); done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Another apt run on the machine is waited for, not failed on.
  lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${lock[@]}" update -q </dev/null
  $sudo apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
