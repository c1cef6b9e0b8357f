#!/usr/bin/env bash
# Fetches the extra Pd hosts to test in, beside the system's Pd, without
# installing them: Debian's packages of the version asked for are downloaded
# with `apt-get download` from a temporary source list (Debian 12's
# backports, then Debian 13), and unpacked with `dpkg -x` into build/hosts/.
# The machine's own apt configuration, package lists and installed packages
# are left untouched: every apt path that could be written points into a
# temporary folder.
#
#   scripts/fetch-pd.sh [VERSION [PACKAGE...]]      (default 0.55.2, all three)
#
# Without arguments it also fetches the ARM hosts (unless QOR_HOSTS=native):
# Debian's arm64 and armhf puredata-core 0.53.1 and 0.55.2 and
# puredata64-core 0.55.2, each with the libraries it needs in a sysroot
# build/hosts/linux-arm64/pd-0.55.2/ (linux-armv7/ for armhf, pd64-... for
# Pd64), which qemu's user emulation runs (fetch_arm_host, at the end).
#
# The packages and where they go:
#   puredata-core     Pd, build/hosts/pd-VERSION/usr/bin/puredata
#   puredata64-core   Pd64 (64-bit floats), build/hosts/pd64-VERSION/usr/bin/puredata64
#   puredata-dev      Pd's header, build/hosts/pd-dev-VERSION/usr/include/pd/m_pd.h,
#                     for the Pd64 module where the system's header is older
#                     than 0.54
#
# The Debian archive is the one the machine's apt sources already use (the
# first Debian suite in /etc/apt/sources.list or /etc/apt/sources.list.d/,
# one-line .list or deb822 .sources files); QOR_DEBIAN_MIRROR names another
# one. When the sources name no Debian archive, the extra host is skipped.
#
# Prints one line saying what it did. When the package cannot be had (no
# Debian archive, no network, no such version, a binary that does not run
# here) it writes the reason to build/hosts/<folder>.unavailable, where the
# build and the tests read it to say why that host (or the Pd64 module) is
# skipped, and exits 0: a machine that cannot reach the package skips that
# host, it does not fail for it.
#
# The fetching is a function, fetch_debian_host PACKAGE VERSION DEST BINARY,
# so another Debian package of Pd can be fetched the same way (see the end).
set -uo pipefail
cd "$(dirname "$0")/.."

hosts="build/hosts"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# The Debian suites the archive is recognised by (optionally -updates or
# -backports): an entry for one of them names a Debian archive.
debian_suite_re='^(buster|bullseye|bookworm|trixie|forky|duke|sid|oldstable|stable|testing|unstable)(-updates|-backports)?$'

# Prints the URI of the first Debian archive in the machine's apt sources,
# or nothing. One-line entries: "deb [options] URI SUITE COMPONENT...";
# deb822 stanzas: "Types:", "URIs:", "Suites:" fields, ended by a blank line.
# The files are the ones apt itself reads (apt-config: Dir::Etc::sourcelist
# and Dir::Etc::sourceparts, normally /etc/apt/sources.list and
# /etc/apt/sources.list.d/).
apt_source_files() {
  local L=/etc/apt/sources.list P=/etc/apt/sources.list.d/ f
  command -v apt-config >/dev/null &&
    eval "$(apt-config shell L Dir::Etc::sourcelist/f P Dir::Etc::sourceparts/d)"
  [ -f "$L" ] && echo "$L"
  for f in "${P%/}"/*.list "${P%/}"/*.sources; do
    [ -f "$f" ] && echo "$f"
  done
}

debian_archive_uri() {
  local files=() f
  while IFS= read -r f; do files+=("$f"); done < <(apt_source_files)
  local file
  for file in "${files[@]}"; do
    case "$file" in
      *.sources)
        awk -v re="$debian_suite_re" '
          function flush() {
            if (types ~ /(^| )deb( |$)/ && enabled != "no")
              for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
                if (suites[j] ~ re) { print uris[i]; found = 1; exit }
            types = ""; enabled = ""; nu = 0; ns = 0
          }
          /^[ \t]*#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ {  # a continuation line of the field before
            if (key == "uris:") for (k = 1; k <= NF; k++) uris[++nu] = $k
            else if (key == "suites:") for (k = 1; k <= NF; k++) suites[++ns] = $k
            next
          }
          {
            key = tolower($1)
            if (key == "types:") { types = ""; for (k = 2; k <= NF; k++) types = types " " $k; types = types " " }
            else if (key == "uris:") { nu = 0; for (k = 2; k <= NF; k++) uris[++nu] = $k }
            else if (key == "suites:") { ns = 0; for (k = 2; k <= NF; k++) suites[++ns] = $k }
            else if (key == "enabled:") enabled = tolower($2)
          }
          END { if (!found) flush() }' "$file"
        ;;
      *)
        awk -v re="$debian_suite_re" '
          /^[ \t]*deb[ \t]/ {
            k = 2
            if ($k ~ /^\[/) { while (k <= NF && $k !~ /\]$/) k++; k++ }
            if (k + 1 <= NF && $(k + 1) ~ re) { print $k; exit }
          }' "$file"
        ;;
    esac | head -n 1 | grep . && return 0
  done
  return 0
}

# temp_apt_options DIR: sets the array apt to the options that point every
# path apt could write (package lists, cache, locks) into the temporary
# folder DIR, whose DIR/sources.list the caller writes. The machine's own apt
# set-up is read for nothing but its keyring.
temp_apt_options() {
  local tmp="$1"
  mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial"
  apt=(-q -o "Dir::Etc::SourceList=$tmp/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache"
       -o Debug::NoLocking=1 -o "APT::Sandbox::User=$(id -un)"
       -o Acquire::Retries=1 -o Acquire::http::Timeout=20 -o Acquire::Languages=none)
}

# fetch_debian_host PACKAGE VERSION DEST BINARY
# Makes DEST/BINARY (a path inside the package, e.g. usr/bin/puredata) a Pd
# that reports VERSION, or, for a header (a path ending in .h), an m_pd.h
# that declares VERSION: already there, or Debian's PACKAGE of that version
# unpacked into DEST. Prints one line; on failure writes the reason to
# DEST.unavailable and returns 0 (the caller's tests skip that host).
#
# With QOR_FETCH_ARCH set to another Debian architecture (arm64, armhf),
# the packages are that architecture's (apt's APT::Architecture, in the
# temporary set-up only), QOR_FETCH_EXTRA names further packages unpacked
# into the same DEST (the libraries the binary needs: DEST becomes a
# sysroot), and the binary is run under QOR_FETCH_RUNNER -L DEST (qemu's
# user emulation) to tell its version.
fetch_debian_host() {
  local package="$1" version="$2" dest="$3" binary="$4"
  local unavailable="$dest.unavailable"
  local arch="${QOR_FETCH_ARCH:-}" runner=() extra=()
  read -r -a extra <<<"${QOR_FETCH_EXTRA:-}"
  [ -n "$arch" ] && runner=("${QOR_FETCH_RUNNER:-false}" -L "$dest")
  mkdir -p "$(dirname "$dest")"

  runs_as_version() {
    if [ "${binary%.h}" != "$binary" ]; then
      local h="$dest/$binary" major minor bugfix
      [ -r "$h" ] || return 1
      IFS=. read -r major minor bugfix <<<"$version"
      grep -q "^#define PD_MAJOR_VERSION $major\b" "$h" &&
        grep -q "^#define PD_MINOR_VERSION $minor\b" "$h" &&
        grep -q "^#define PD_BUGFIX_VERSION $bugfix\b" "$h"
    else
      # The whole output first: grep -q stopping early would end the
      # binary with SIGPIPE, which pipefail counts as a failure.
      local said
      [ -x "$dest/$binary" ] && said="$("${runner[@]}" "$dest/$binary" -version 2>&1)" &&
        head -n 1 <<<"$said" | grep -q "^Pd-$version "
    fi
  }
  skip() {
    echo "$1" >"$unavailable"
    if [ "${binary%.h}" != "$binary" ]; then
      echo "fetch-pd: $1; the Pd64 module is built only where the system's header is 0.54 or later"
    else
      echo "fetch-pd: $1; the tests in Pd $version ($package) will be skipped"
    fi
  }

  if runs_as_version; then
    rm -f "$unavailable"
    echo "fetch-pd: $package $version${arch:+ ($arch)} is ready in $dest"
    return 0
  fi
  if [ -n "$arch" ] && ! command -v "${runner[0]}" >/dev/null; then
    skip "${runner[0]} is missing (Debian: qemu-user-static), so $arch binaries cannot run here"
    return 0
  fi
  if ! command -v apt-get >/dev/null || ! command -v dpkg >/dev/null; then
    skip "apt-get and dpkg are not available"
    return 0
  fi
  if [ ! -r "$keyring" ]; then
    skip "Debian's archive keyring ($keyring) is missing"
    return 0
  fi
  local mirror="${QOR_DEBIAN_MIRROR:-}"
  if [ -z "$mirror" ]; then
    mirror="$(debian_archive_uri)"
    if [ -z "$mirror" ]; then
      skip "the machine's apt sources name no Debian archive (QOR_DEBIAN_MIRROR=<URI> names one)"
      return 0
    fi
  fi

  local tmp
  tmp="$(mktemp -d)"
  chmod 755 "$tmp"
  mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/deb"

  # The suites tried in order: Debian 12's backports runs on Debian 12 and
  # later; Debian 13's own package needs Debian 13's C library. Debian 12's
  # own version (0.53.1) is in bookworm itself. A sysroot takes its
  # libraries from the suite's base (bookworm beside its backports).
  local suites=(bookworm-backports trixie) reasons=() suite debver apt
  [ -n "$arch" ] && suites=(bookworm "${suites[@]}")
  for suite in "${suites[@]}"; do
    echo "deb [signed-by=$keyring] $mirror $suite main" >"$tmp/sources.list"
    [ -n "$arch" ] && [ "${suite%-backports}" != "$suite" ] &&
      echo "deb [signed-by=$keyring] $mirror ${suite%-backports} main" >>"$tmp/sources.list"
    temp_apt_options "$tmp"
    [ -n "$arch" ] && apt+=(-o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
                            -o Dir::State::status=/dev/null)
    rm -rf "$tmp/lists"/* "$tmp/deb"/*
    mkdir -p "$tmp/lists/partial"
    if ! apt-get "${apt[@]}" update </dev/null >"$tmp/update.log" 2>&1 ||
       grep -q '^\(W\|E\): Failed to fetch' "$tmp/update.log"; then
      reasons+=("$suite: its package list could not be fetched from $mirror")
      continue
    fi
    # The exact Debian version of $package $version in this suite.
    debver="$(apt-cache "${apt[@]}" madison "$package" 2>/dev/null |
              awk -F'|' '{gsub(/ /, "", $2); print $2}' | grep "^$version+" | head -n 1)"
    if [ -z "$debver" ]; then
      reasons+=("$suite: no $package $version")
      continue
    fi
    if ! (cd "$tmp/deb" && apt-get "${apt[@]}" download "$package=$debver" "${extra[@]}" </dev/null >"$tmp/download.log" 2>&1); then
      reasons+=("$suite: $package $debver${extra:+ or its libraries} could not be downloaded")
      continue
    fi
    rm -rf "$dest"
    local deb unpacked=1
    for deb in "$tmp/deb"/*.deb; do
      dpkg -x "$deb" "$dest" || unpacked=0
    done
    if [ "$unpacked" != 1 ]; then
      reasons+=("$suite: the packages could not be unpacked")
      continue
    fi
    if runs_as_version; then
      rm -f "$unavailable"
      rm -rf "$tmp"
      echo "fetch-pd: $package $version${arch:+ ($arch)} ($debver from Debian's $suite) unpacked into $dest"
      return 0
    fi
    reasons+=("$suite: its $binary does not run or is not $version on this machine")
    rm -rf "$dest"
  done
  rm -rf "$tmp"
  local joined
  joined="$(printf '%s; ' "${reasons[@]}")"
  skip "$package $version could not be fetched from Debian (${joined%; })"
  return 0
}

# fetch_arm_host DEBIAN-ARCH QEMU PACKAGE VERSION: Debian's Pd of another
# architecture with the libraries it needs, unpacked into a sysroot of its
# own, build/hosts/linux-<arm64|armv7>/<pd|pd64>-VERSION, which
# `QEMU -L SYSROOT SYSROOT/usr/bin/puredata` runs.
arm_libraries="libc6 libgcc-s1 gcc-12-base libstdc++6 libasound2 libasound2-data libjack-jackd2-0"
arm_libraries+=" libportaudio2 libopus0 libsamplerate0 libdb5.3"
fetch_arm_host() {
  local arch="$1" qemu="$2" package="$3" version="$4" platform=linux-arm64 name=pd binary
  [ "$arch" = armhf ] && platform=linux-armv7
  [ "$package" = puredata64-core ] && name=pd64
  binary="usr/bin/${package%-core}"
  QOR_FETCH_ARCH="$arch" QOR_FETCH_RUNNER="$qemu" QOR_FETCH_EXTRA="$arm_libraries" \
    fetch_debian_host "$package" "$version" "$hosts/$platform/$name-$version" "$binary"
}

# Sourced by another script (scripts/windows-pd.sh) for its functions only.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

# The hosts the tests run in besides the system's Pd, and the header the
# Pd64 module is compiled against; with no arguments, the ARM hosts too
# (unless QOR_HOSTS=native: the x86-64 hosts only).
version="${1:-0.55.2}"
if [ $# -eq 0 ] && [ "${QOR_HOSTS:-}" != native ]; then
  for v in 0.55.2 0.53.1; do
    fetch_arm_host arm64 qemu-aarch64-static puredata-core "$v"
    fetch_arm_host armhf qemu-arm-static puredata-core "$v"
  done
  fetch_arm_host arm64 qemu-aarch64-static puredata64-core 0.55.2
  fetch_arm_host armhf qemu-arm-static puredata64-core 0.55.2
fi
shift $(($# > 0 ? 1 : 0))
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(puredata-core puredata64-core puredata-dev)
for package in "${packages[@]}"; do
  case "$package" in
    puredata-core)   fetch_debian_host "$package" "$version" "$hosts/pd-$version" usr/bin/puredata ;;
    puredata64-core) fetch_debian_host "$package" "$version" "$hosts/pd64-$version" usr/bin/puredata64 ;;
    puredata-dev)    fetch_debian_host "$package" "$version" "$hosts/pd-dev-$version" usr/include/pd/m_pd.h ;;
    *) echo "fetch-pd: unknown package $package" >&2; exit 2 ;;
  esac
done
