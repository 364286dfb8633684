#!/usr/bin/env bash
# Runs the whole test suite: ThreadSanitizer on the concurrency tests (names containing
# "Concurren"), then everything under AddressSanitizer + UndefinedBehaviorSanitizer, then
# everything in a plain optimised build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The real-host tests need Ardour; they skip with a message where it cannot be installed.
bash "$root/scripts/install-deps.sh" --hosts || bash "$root/scripts/install-deps.sh"
jobs=$(nproc)

# Tests that need an X server get one when Xvfb is there; the rest run headless anyway.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  Xvfb :97 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:97
fi

echo "== ThreadSanitizer (concurrency tests) =="
# -O1 with line tables is what ThreadSanitizer needs for its reports, at a fraction of -O2 -g.
bash "$root/scripts/build.sh" "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DZEM_TSAN=ON -DZEM_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir "$root/build/tsan" -j "$jobs" --output-on-failure --no-tests=ignore -R 'Concurren'

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
bash "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DZEM_SANITIZE=ON -DZEM_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/asan" -j "$jobs" --output-on-failure

echo "== plain build =="
bash "$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build/test" -j "$jobs" --output-on-failure
