#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# is not already on the machine. Non-interactive; safe to run repeatedly.
set -euo pipefail

packages=(puredata-core puredata-dev cmake g++ make libgtest-dev valgrind libbenchmark-dev python3 clang libclang-rt-14-dev debian-archive-keyring)
# The Windows hosts: the mingw-w64 compiler for the Windows modules and for
# Windows Pd, which is built from Debian's source (dpkg-source, autotools),
# and wine to run it; not for the quick subset (QOR_HOSTS=native).
if [ "${QOR_HOSTS:-all}" != native ]; then
  packages+=(g++-mingw-w64-x86-64 wine wine64 dpkg-dev autoconf automake libtool)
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
  $sudo apt-get update -q </dev/null
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
