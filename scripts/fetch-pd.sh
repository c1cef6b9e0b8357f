#!/usr/bin/env bash
# Fetches a second Pd to test in, beside the system's Pd, without installing
# it: Debian's puredata-core of the version asked for is downloaded with
# `apt-get download` from a temporary source list (Debian 12's backports, then
# Debian 13), and unpacked with `dpkg -x` into build/hosts/pd-VERSION/. The
# machine's own apt configuration, package lists and installed packages are
# left untouched: every apt path that could be written points into a
# temporary folder.
#
#   scripts/fetch-pd.sh [VERSION]      (default 0.55.2)
#
# QOR_DEBIAN_MIRROR names another Debian mirror (default
# http://deb.debian.org/debian).
#
# Prints one line saying what it did. When the package cannot be had (no
# network, no such version, a binary that does not run here) it writes the
# reason to build/hosts/pd-VERSION.unavailable, where the tests read it to
# say why the second host is skipped, and exits 0: a machine that cannot
# reach the package skips that host, it does not fail for it.
set -uo pipefail
cd "$(dirname "$0")/.."

version="${1:-0.55.2}"
hosts="build/hosts"
dest="$hosts/pd-$version"
unavailable="$hosts/pd-$version.unavailable"
mkdir -p "$hosts"

runs_as_version() {
  [ -x "$dest/usr/bin/puredata" ] &&
    "$dest/usr/bin/puredata" -version 2>&1 | head -n 1 | grep -q "^Pd-$version "
}

if runs_as_version; then
  rm -f "$unavailable"
  echo "fetch-pd: Pd $version is ready in $dest"
  exit 0
fi

skip() {
  echo "$1" >"$unavailable"
  echo "fetch-pd: $1; the tests in Pd $version will be skipped"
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
  # The exact Debian version of puredata-core $version in this suite.
  debver="$(apt-cache "${apt[@]}" madison puredata-core 2>/dev/null |
            awk -F'|' '{gsub(/ /, "", $2); print $2}' | grep "^$version+" | head -n 1)"
  if [ -z "$debver" ]; then
    reasons+=("$suite: no puredata-core $version")
    continue
  fi
  if ! (cd "$tmp/deb" && apt-get "${apt[@]}" download "puredata-core=$debver" </dev/null >"$tmp/download.log" 2>&1); then
    reasons+=("$suite: puredata-core $debver could not be downloaded")
    continue
  fi
  rm -rf "$dest"
  dpkg -x "$tmp/deb"/puredata-core_*.deb "$dest" || { reasons+=("$suite: the package could not be unpacked"); continue; }
  if runs_as_version; then
    rm -f "$unavailable"
    echo "fetch-pd: Pd $version ($debver from Debian's $suite) unpacked into $dest"
    exit 0
  fi
  reasons+=("$suite: its pd binary does not run on this machine")
  rm -rf "$dest"
done

joined="$(printf '%s; ' "${reasons[@]}")"
skip "Pd $version could not be fetched from Debian (${joined%; })"
