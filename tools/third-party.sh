#!/usr/bin/env bash
# Fetches the third-party sources that Debian ships (ada inside nodejs, libsodium) and builds
# what the Windows build needs into a cache under build/cache, once.
#   tools/third-party.sh          fetch and build everything that is missing
# Layout of the cache:
#   build/cache/src/               source archives from Debian
#   build/cache/native/            ada for the Linux build
#   build/cache/mingw/             GoogleTest and nlohmann/json for the Windows build
#   build/cache/mingw-lean/        ada and libsodium for the Windows build, built for size with
#                                  every function in its own section, so that the program's
#                                  link keeps only what it calls
#   build/cache/nuget/             Microsoft's WebView2 SDK (header and loader DLL)
#   build/cache/node/              playwright-core, which drives Debian's chromium in tests
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/build/cache"
src="$cache/src"
jobs=$(nproc)
mkdir -p "$src"

log() { printf '[third-party] %s\n' "$*"; }

fetch_sources() {
  if ls "$src"/nodejs_*.orig-ada.tar.xz >/dev/null 2>&1 && ls "$src"/libsodium_*.orig.tar.gz >/dev/null 2>&1; then
    return
  fi
  # Debian's apt sources carry no deb-src lines, so this one command gets a list of its own,
  # built from the mirror the machine already uses.
  local mirror
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
           | grep -E '^[[:space:]]*(deb|URIs:)' | grep -oE 'https?://[^ ]+' \
           | grep -v -- '-security' | head -n 1 | sed 's:/*$::' || true)
  if [ -z "$mirror" ]; then
    echo "third-party: no Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d;" >&2
    echo "add the machine's Debian 12 (bookworm) archive there as a 'deb' line or a 'URIs:' entry" >&2
    exit 1
  fi
  local apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" > "$apt_dir/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=/dev/null
              -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
  log "fetching nodejs (for ada) and libsodium sources from $mirror"
  apt-get "${opts[@]}" update -qq
  (cd "$src" && apt-get "${opts[@]}" source --download-only -qq nodejs libsodium)
  # The nodejs archive proper is large and unused; only its ada component is kept.
  rm -f "$src"/nodejs_*.orig.tar.xz "$src"/nodejs_*.orig-types-node.tar.xz
}

unpack() { # archive dest-dir
  rm -rf "$2" && mkdir -p "$2" && tar -xf "$1" -C "$2" --strip-components=1
}

build_ada() { # prefix toolchain-args...
  local prefix=$1; shift
  [ -f "$prefix/.ada-done-3" ] && return
  log "building ada into $prefix"
  local work="$cache/work/ada-$(basename "$prefix")"
  unpack "$(ls "$src"/nodejs_*.orig-ada.tar.xz | head -n 1)" "$work/src"
  # ada's headers include <iostream> only for its logging and debug checks; in a release build
  # every file including them would still start the standard streams and bring their locales
  # into the program.
  local lean='#if defined(NDEBUG) \&\& !ADA_LOGGING \&\& !defined(ADA_DEVELOPMENT_CHECKS)\n#include <ostream>'
  perl -0pi -e "s/^#include <iostream>\$/$lean\n#else\n#include <iostream>\n#endif/mg" "$work/src/include/ada/"*.h
  rm -rf "$prefix/include/ada" "$prefix/include/ada.h" "$prefix/lib/libada.a" "$prefix/lib/cmake/ada"
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DADA_TESTING=OFF -DADA_BENCHMARKS=OFF -DADA_TOOLS=OFF -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$work/build" -j "$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  touch "$prefix/.ada-done-3"
}

build_gtest_mingw() {
  local prefix=$cache/mingw
  [ -f "$prefix/.gtest-done" ] && return
  log "building GoogleTest for Windows"
  local work="$cache/work/gtest-mingw"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -Dgtest_disable_pthreads=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work" -j "$jobs" >/dev/null
  cmake --install "$work" >/dev/null
  touch "$prefix/.gtest-done"
}

build_sodium_mingw() {
  local prefix=$cache/mingw-lean
  [ -f "$prefix/.sodium-done" ] && return
  log "building libsodium for Windows (about 90 seconds)"
  local work="$cache/work/sodium-mingw-lean"
  unpack "$(ls "$src"/libsodium_*.orig.tar.gz | head -n 1)" "$work"
  # Not --enable-minimal: that drops crypto_core_ed25519_is_valid_point, which the update key
  # check calls. Sections per function let the link drop the rest instead; the speed of its
  # hashing stays that of -O2.
  (cd "$work" && ./autogen.sh -s >/dev/null 2>&1 &&
   CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -ffunction-sections -fdata-sections" \
     ./configure --host=x86_64-w64-mingw32 --disable-shared --prefix="$prefix" >/dev/null &&
   make -j "$jobs" >/dev/null 2>&1 && make install >/dev/null)
  touch "$prefix/.sodium-done"
}

stage_json_mingw() {
  # nlohmann/json is header-only; the Windows build gets Debian's copy staged in its own prefix
  # so that the cross compiler never sees the Linux include folder.
  local prefix=$cache/mingw
  [ -f "$prefix/.json-done" ] && return
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  touch "$prefix/.json-done"
}

restore_webview2_sdk() {
  # The NuGet package is restored through a project file that builds nothing; the client
  # takes its registry from the machine's own NuGet configuration.
  local marker=$cache/nuget/.webview2-done
  [ -f "$marker" ] && return
  log "restoring the WebView2 SDK"
  dotnet restore "$root/tools/webview2-sdk/webview2-sdk.csproj" --packages "$cache/nuget" \
    -p:BaseIntermediateOutputPath="$cache/work/webview2-sdk/obj/" >/dev/null
  touch "$marker"
}

install_node_tools() {
  local dest=$cache/node
  if [ -f "$dest/.done" ] && cmp -s "$root/tools/node/package-lock.json" "$dest/package-lock.json"; then
    return
  fi
  log "installing playwright-core"
  rm -rf "$dest" && mkdir -p "$dest"
  cp "$root/tools/node/package.json" "$root/tools/node/package-lock.json" "$dest/"
  # playwright-core never downloads a browser by itself; the tests point it at Debian's chromium.
  (cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
  touch "$dest/.done"
}

fetch_sources
restore_webview2_sdk
install_node_tools
stage_json_mingw
build_ada "$cache/native"
# The program only parses a few addresses; ada's code is built for size, its tables stay whole.
build_ada "$cache/mingw-lean" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections"
build_gtest_mingw
build_sodium_mingw
