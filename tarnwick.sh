#!/usr/bin/env bash
# Set up (Debian packages, build) and then play or test.
#   ./tarnwick.sh play [game options]   build and start the game in a window
#   ./tarnwick.sh test                  build and run every test
#   ./tarnwick.sh test --sanitize       the same under AddressSanitizer and UndefinedBehaviorSanitizer
#                                       (build dir build-sanitize/)
#   ./tarnwick.sh test --fuzz [SECS]    build the fuzz targets with clang and run each for SECS seconds
#                                       (default 20; build dir build-fuzz/)
#   ./tarnwick.sh build                 only set up and build
# TARNWICK_WERROR=ON makes the plain and sanitized builds treat compiler warnings as errors (.ci/run).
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

launcher() {
  command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
  return 0
}

build() {
  install_packages
  # shellcheck disable=SC2046
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo $(launcher) \
    ${TARNWICK_WERROR:+-DTW_WERROR=$TARNWICK_WERROR} "$@" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

# The sanitized run halts at the first report; leaks of the system's own libraries (SDL, Mesa) are
# suppressed by tools/sanitize/lsan.supp, nothing of ours is.
sanitize_env() {
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$ROOT/tools/sanitize/lsan.supp:print_suppressions=0
}

# Fuzz targets: clang with libFuzzer, in a tree of their own. Each runs for SECS seconds from its corpus
# (fuzz/corpus/<name>/); inputs it finds that add coverage are written to the build tree, not the corpus.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
fuzz() {
  local secs=$1 dir=${TARNWICK_FUZZ_DIR:-$ROOT/build-fuzz}
  PACKAGES+=("${FUZZ_PACKAGES[@]}")
  install_packages
  # shellcheck disable=SC2046
  cmake -S "$ROOT/fuzz" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 $(launcher) >/dev/null
  cmake --build "$dir" -j"$(nproc)"
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  local passed=0 failed=0 bin name
  for bin in "$dir"/fuzz_*; do
    [ -x "$bin" ] && [ -f "$bin" ] || continue
    name=$(basename "$bin"); name=${name#fuzz_}
    mkdir -p "$ROOT/fuzz/corpus/$name" "$dir/found/$name" "$dir/crashes"
    echo "fuzz $name: ${secs}s"
    if "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$dir/crashes/$name-" "$dir/found/$name" "$ROOT/fuzz/corpus/$name" \
        >"$dir/$name.log" 2>&1; then
      passed=$((passed + 1)); grep -E "stat::number_of_executed_units|stat::new_units_added" "$dir/$name.log" | tr '\n' ' '; echo
    else
      failed=$((failed + 1)); tail -40 "$dir/$name.log"; echo "fuzz $name FAILED (input kept in $dir/crashes/)"
    fi
  done
  echo "fuzz targets: $passed ran clean, $failed failed"
  [ "$failed" -eq 0 ]
}

cmd=${1:-play}
[ $# -gt 0 ] && shift
case "$cmd" in
  build) build ;;
  play)  build; exec "$BUILD/tarnwick" "$@" ;;
  test)
    export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
    case "${1:-}" in
      --sanitize)
        shift
        BUILD=${TARNWICK_SANITIZE_DIR:-$ROOT/build-sanitize}
        build -DTW_SANITIZE=ON
        sanitize_env
        ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" "$@" ;;
      --fuzz)
        shift
        fuzz "${1:-20}" ;;
      *)
        build
        ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" "$@" ;;
    esac ;;
  *) echo "usage: $0 play|test|build" >&2; exit 2 ;;
esac
