#!/usr/bin/env bash
# Fetches a second Pd to test in, beside the system's Pd, without installing
# it: one of Debian's Pd packages of the version asked for is downloaded with
# `apt-get download` from a temporary source list (Debian 12's backports, then
# Debian 13), and unpacked with `dpkg -x` into build/hosts/. The machine's own
# apt configuration, package lists and installed packages are left untouched:
# every apt path that could be written points into a temporary folder.
#
#   scripts/fetch-pd.sh [VERSION [PACKAGE]]      (default 0.55.2 puredata-core)
#
# PACKAGE and where it goes:
#   puredata-core     Pd, build/hosts/pd-VERSION/usr/bin/puredata
#   puredata64-core   Pd64 (64-bit floats), build/hosts/pd64-VERSION/usr/bin/puredata64
#   puredata-dev      Pd's header, build/hosts/pd-dev-VERSION/usr/include/pd/m_pd.h
#
# QOR_DEBIAN_MIRROR names another Debian mirror (default
# http://deb.debian.org/debian).
#
# Prints one line saying what it did. When the package cannot be had (no
# network, no such version, a binary that does not run here) it writes the
# reason to build/hosts/<folder>.unavailable, where the build and the tests
# read it to say why that host (or the Pd64 module) is skipped, and exits 0: a machine that cannot
# reach the package skips that host, it does not fail for it.
set -uo pipefail
cd "$(dirname "$0")/.."

version="${1:-0.55.2}"
package="${2:-puredata-core}"
hosts="build/hosts"
case "$package" in
  puredata-core)   folder="pd-$version";     what="Pd $version";     binary=usr/bin/puredata ;;
  puredata64-core) folder="pd64-$version";   what="Pd64 $version";   binary=usr/bin/puredata64 ;;
  puredata-dev)    folder="pd-dev-$version"; what="Pd's header $version" ;;
  *) echo "fetch-pd: unknown package $package" >&2; exit 2 ;;
esac
dest="$hosts/$folder"
unavailable="$hosts/$folder.unavailable"
mkdir -p "$hosts"

# The unpacked package is what was asked for: a Pd binary that runs and
# reports the version, or a header that declares it.
runs_as_version() {
  if [ "$package" = puredata-dev ]; then
    local h="$dest/usr/include/pd/m_pd.h" major minor bugfix
    [ -r "$h" ] || return 1
    IFS=. read -r major minor bugfix <<<"$version"
    grep -q "^#define PD_MAJOR_VERSION $major\b" "$h" &&
      grep -q "^#define PD_MINOR_VERSION $minor\b" "$h" &&
      grep -q "^#define PD_BUGFIX_VERSION $bugfix\b" "$h"
  else
    [ -x "$dest/$binary" ] &&
      "$dest/$binary" -version 2>&1 | head -n 1 | grep -q "^Pd-$version "
  fi
}

if runs_as_version; then
  rm -f "$unavailable"
  echo "fetch-pd: $what is ready in $dest"
  exit 0
fi

skip() {
  echo "$1" >"$unavailable"
  if [ "$package" = puredata-dev ]; then
    echo "fetch-pd: $1; the Pd64 module is built only where the system's header is 0.54 or later"
  else
    echo "fetch-pd: $1; the tests in $what will be skipped"
  fi
  exit 0
}

command -v apt-get >/dev/null && command -v dpkg >/dev/null || skip "apt-get and dpkg are not available"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || skip "Debian's archive keyring ($keyring) is missing"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/deb"

# The suites tried in order: Debian 12's backports runs on Debian 12 and
# later; Debian 13's own package needs Debian 13's C library.
suites=(bookworm-backports trixie)
mirror="${QOR_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
reasons=()
for suite in "${suites[@]}"; do
  echo "deb [signed-by=$keyring] $mirror $suite main" >"$tmp/sources.list"
  apt=(-q -o "Dir::Etc::SourceList=$tmp/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache"
       -o Debug::NoLocking=1 -o "APT::Sandbox::User=$(id -un)"
       -o Acquire::Retries=1 -o Acquire::http::Timeout=20 -o Acquire::Languages=none)
  rm -rf "$tmp/lists"/* "$tmp/deb"/*
  mkdir -p "$tmp/lists/partial"
  if ! apt-get "${apt[@]}" update </dev/null >"$tmp/update.log" 2>&1 ||
     grep -q '^\(W\|E\): Failed to fetch' "$tmp/update.log"; then
    reasons+=("$suite: its package list could not be fetched")
    continue
  fi
  # The exact Debian version of $package $version in this suite.
  debver="$(apt-cache "${apt[@]}" madison "$package" 2>/dev/null |
            awk -F'|' '{gsub(/ /, "", $2); print $2}' | grep "^$version+" | head -n 1)"
  if [ -z "$debver" ]; then
    reasons+=("$suite: no $package $version")
    continue
  fi
  if ! (cd "$tmp/deb" && apt-get "${apt[@]}" download "$package=$debver" </dev/null >"$tmp/download.log" 2>&1); then
    reasons+=("$suite: $package $debver could not be downloaded")
    continue
  fi
  rm -rf "$dest"
  dpkg -x "$tmp/deb/${package}_"*.deb "$dest" || { reasons+=("$suite: the package could not be unpacked"); continue; }
  if runs_as_version; then
    rm -f "$unavailable"
    echo "fetch-pd: $what ($debver from Debian's $suite) unpacked into $dest"
    exit 0
  fi
  reasons+=("$suite: its $package does not run or is not $version on this machine")
  rm -rf "$dest"
done

joined="$(printf '%s; ' "${reasons[@]}")"
skip "$what could not be fetched from Debian (${joined%; })"
