#!/usr/bin/env bash
# Set up (Debian packages, build) and then play or test.
#   ./tarnwick.sh play [game options]   build and start the game in a window
#   ./tarnwick.sh test                  build and run every test
#   ./tarnwick.sh build                 only set up and build
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD=${TARNWICK_BUILD_DIR:-$ROOT/build}

PACKAGES=(build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libsqlite3-dev
  libcairo2-dev libfreetype-dev libjpeg-dev libmp3lame-dev libpng-dev
  fonts-dejavu-core)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

build() {
  install_packages
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

cmd=${1:-play}
[ $# -gt 0 ] && shift
case "$cmd" in
  build) build ;;
  play)  build; exec "$BUILD/tarnwick" "$@" ;;
  test)
    build
    export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
    ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" "$@" ;;
  *) echo "usage: $0 play|test|build" >&2; exit 2 ;;
esac
