#!/usr/bin/env bash
# Builds the Windows Pds the tests run in under wine, from Debian's own
# source package `puredata`, with mingw-w64 (g++-mingw-w64-x86-64), into
# build/hosts/, and makes the wine prefix they run in. Nothing is installed:
# the source package is downloaded with `apt-get source --download-only`
# through a temporary source list (scripts/fetch-pd.sh's machinery), the
# machine's apt set-up left as it is.
#
#   scripts/windows-pd.sh            (the three hosts below)
#
#   build/hosts/win-pd-0.55.2/     Pd 0.55.2 (Debian 12's backports): bin/pd.com,
#                                  bin/pd.dll and its import library bin/pd.lib,
#                                  include/puredata/m_pd.h
#   build/hosts/win-pd-0.53.1/     Pd 0.53.1 (Debian 12), the same files; the
#                                  Windows module is built against this one,
#                                  the oldest Pd it supports
#   build/hosts/win-pd64-0.55.2/   Pd64 0.55.2 (--with-floatsize=64): bin/pd64.com,
#                                  bin/pd64.dll, bin/pd64.lib
#   build/hosts/wine/              the wine prefix (WINEPREFIX) they run in
#
# A host already built is reused. Each Pd gets libwinpthread-1.dll (from
# the mingw-w64 packages) beside its pd.dll, which needs it. When a host
# cannot be had (no mingw-w64 or wine, no Debian archive, a failed build) the
# reason goes to build/hosts/<folder>.unavailable, where the build and the
# tests read it to skip that host, and the script still exits 0.
# QOR_JOBS sets make's parallel jobs (default: the number of processors).
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/fetch-pd.sh

hosts="$PWD/build/hosts"
triplet=x86_64-w64-mingw32
jobs="${QOR_JOBS:-$(nproc)}"
export WINEPREFIX="$hosts/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
winpthread=/usr/$triplet/lib/libwinpthread-1.dll

# fetch_debian_source PACKAGE VERSION DEST: downloads Debian's source package
# of PACKAGE VERSION (bookworm, then bookworm-backports) into DEST, once;
# prints the .dsc file's path, or nothing when it cannot be had.
fetch_debian_source() {
  local package="$1" version="$2" dest="$3" dsc
  dsc="$(ls "$dest"/"${package}_${version}"+*.dsc 2>/dev/null | head -n 1)"
  if [ -n "$dsc" ]; then echo "$dsc"; return 0; fi
  local mirror="${QOR_DEBIAN_MIRROR:-$(debian_archive_uri)}"
  [ -n "$mirror" ] && [ -r "$keyring" ] || return 0
  local tmp debver
  tmp="$(mktemp -d)"
  chmod 755 "$tmp"
  {
    echo "deb-src [signed-by=$keyring] $mirror bookworm main"
    echo "deb-src [signed-by=$keyring] $mirror bookworm-backports main"
  } >"$tmp/sources.list"
  temp_apt_options "$tmp"
  if apt-get "${apt[@]}" update </dev/null >"$tmp/update.log" 2>&1; then
    debver="$(apt-cache "${apt[@]}" showsrc "$package" 2>/dev/null |
              awk '/^Version: /{print $2}' | grep "^$version+" | head -n 1)"
    mkdir -p "$dest"
    [ -n "$debver" ] &&
      (cd "$dest" && apt-get "${apt[@]}" source --download-only "$package=$debver" \
         </dev/null >"$tmp/source.log" 2>&1) &&
      ls "$dest"/"${package}_${debver}".dsc 2>/dev/null
  fi
  rm -rf "$tmp"
  return 0
}

# build_windows_pd VERSION FLOATSIZE DEST: Windows Pd VERSION (Pd64 for
# FLOATSIZE 64) built and installed into DEST; on failure the reason in
# DEST.unavailable.
build_windows_pd() {
  local version="$1" floats="$2" dest="$3" name=pd
  [ "$floats" = 64 ] && name=pd64
  local what="Windows Pd${floats/32/} $version" unavailable="$dest.unavailable"
  skip() {
    echo "$1" >"$unavailable"
    echo "windows-pd: $1; the tests in $what will be skipped"
  }
  if [ -x "$dest/bin/$name.com" ] && [ -f "$dest/bin/$name.lib" ] && [ -f "$dest/built" ]; then
    rm -f "$unavailable"
    echo "windows-pd: $what is ready in $dest"
    return 0
  fi
  local dsc
  dsc="$(fetch_debian_source puredata "$version" "$hosts/win-src")"
  if [ -z "$dsc" ]; then
    skip "Debian's source package puredata $version could not be fetched"
    return 0
  fi
  # dpkg-source leaves the original tarball beside the tree it unpacks: the
  # tree goes into a folder of its own, removed whole.
  local work="$dest.build" log="$dest.log"
  rm -rf "$work" "$dest"
  mkdir -p "$work"
  local flags=(--host=$triplet --disable-portaudio --disable-portmidi --disable-asio
               --disable-locales "--prefix=$dest")
  [ "$floats" = 64 ] && flags+=(--with-floatsize=64)
  if dpkg-source -x --no-check "$dsc" "$work/src" >"$log" 2>&1 &&
     (cd "$work/src" && ./autogen.sh && ./configure "${flags[@]}" &&
      make -j"$jobs" && make install) >>"$log" 2>&1 &&
     cp "$winpthread" "$dest/bin/"; then
    rm -rf "$work"
    if wine "$dest/bin/$name.com" -version >"$dest/version.txt" 2>&1 </dev/null &&
       grep -q "^Pd-$version " "$dest/version.txt"; then
      basename "$dsc" .dsc >"$dest/built"
      rm -f "$unavailable" "$log"
      echo "windows-pd: $what built from $(basename "$dsc") into $dest"
      return 0
    fi
    skip "the built $what does not run under wine ($(head -c 200 "$dest/version.txt"))"
    return 0
  fi
  rm -rf "$work"
  skip "$what could not be built from $(basename "$dsc") (see $log)"
}

# The wine prefix, made once without a window or a question: no display,
# no mono or gecko installer (mscoree, mshtml off), no sound driver.
make_wine_prefix() {
  if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.qor-ready" ]; then return 0; fi
  rm -rf "$WINEPREFIX"
  wineboot -i >"$hosts/wine.log" 2>&1 </dev/null &&
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >>"$hosts/wine.log" 2>&1 </dev/null &&
    wineserver -w && touch "$WINEPREFIX/.qor-ready"
}

mkdir -p "$hosts"
targets=("0.55.2 32 $hosts/win-pd-0.55.2" "0.53.1 32 $hosts/win-pd-0.53.1"
         "0.55.2 64 $hosts/win-pd64-0.55.2")
# skip_all REASON: every Windows host is skipped for the reason.
skip_all() {
  local t version floats dest
  for t in "${targets[@]}"; do
    read -r version floats dest <<<"$t"
    echo "$1" >"$dest.unavailable"
  done
  echo "windows-pd: $1; the tests in Windows Pd will be skipped"
  exit 0
}
missing=""
command -v $triplet-g++-win32 >/dev/null || missing="the mingw-w64 compiler (Debian: g++-mingw-w64-x86-64)"
command -v wine >/dev/null || missing="${missing:+$missing and }wine (Debian: wine, wine64)"
for t in aclocal autoconf libtoolize make dpkg-source; do
  command -v $t >/dev/null || missing="${missing:+$missing and }$t (Debian: autoconf, automake, libtool, dpkg-dev)"
done
[ -z "$missing" ] || skip_all "no $missing"
make_wine_prefix || skip_all "the wine prefix could not be made (see $hosts/wine.log)"
# The source packages first (0.55.2 serves two builds), then the builds side
# by side.
fetch_debian_source puredata 0.55.2 "$hosts/win-src" >/dev/null
fetch_debian_source puredata 0.53.1 "$hosts/win-src" >/dev/null
for t in "${targets[@]}"; do
  read -r version floats dest <<<"$t"
  build_windows_pd "$version" "$floats" "$dest" &
done
wait
