#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  nlohmann-json3-dev libsodium-dev googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  autoconf automake libtool make xz-utils dpkg-dev
  wine wine64 xvfb xauth xdotool x11-utils imagemagick
  python3 openssl ca-certificates
  chromium fonts-dejavu-core
)
# Node.js and npm run the web view test runtime's bridge; a machine that already has them
# (from another source) keeps its own.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
if ! command -v dotnet >/dev/null 2>&1; then
  echo "install-packages: the .NET SDK (dotnet) is needed to restore the WebView2 SDK; install it first" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
