#!/usr/bin/env bash
# Runs the whole test suite: every test in a plain optimised build, every test again under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the tests that start threads (defined with
# ZEM_THREAD_TEST, tests/support/ThreadTest.h) under ThreadSanitizer. Each test program runs as one process per test suite.
# Ends with the wall time of each stage, builds and tests apart, and GoogleTest's totals.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The real-host tests need Ardour; they skip with a message where it cannot be installed.
bash "$root/scripts/install-deps.sh" --hosts || bash "$root/scripts/install-deps.sh"
jobs=$(nproc)

# Tests that need an X server get one when Xvfb is there; the rest run headless anyway.
# Xvfb picks a free display itself and writes its number once it accepts clients, so that runs
# side by side (or any other X server) never share one.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    if [ -s "$display_file" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  display_number=$(head -n 1 "$display_file" | tr -dc '0-9')
  rm -f "$display_file"
  if [ -n "$display_number" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    export DISPLAY=":$display_number"
    echo "== Xvfb on display $DISPLAY =="
  else
    echo "== Xvfb did not start: the tests that need an X server skip =="
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
fi

stage_names=()
stage_seconds=()
totals=()
# The script's status is the tests' status: nothing in here may change it (an Xvfb that is gone
# already, say), so errors do not end it early.
report() {
  local status=$?
  set +e
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
  echo
  echo "== stage times (wall, $jobs cores) =="
  local i total=0
  for i in "${!stage_names[@]}"; do
    printf '  %-22s %4d:%02d\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60))
    total=$((total + stage_seconds[i]))
  done
  printf '  %-22s %4d:%02d\n' "all" $((total / 60)) $((total % 60))
  for line in "${totals[@]}"; do echo "  $line"; done
  exit $status
}
trap report EXIT

# timed NAME COMMAND...: runs the command and records its wall time, also when it fails.
timed() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - start)))
  return $status
}

# GoogleTest's own totals over every process of a tree's last run (CTest keeps their output).
gtest_totals() {
  local tree=$1 log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  totals+=("$(basename "$tree"): $(awk '
    /^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran/ { ran += $2; processes++ }
    /^\[  PASSED  \] [0-9]+ test/ { passed += $4 }
    /^\[  SKIPPED \] [0-9]+ test/ { skipped += $4 }
    /^\[  FAILED  \] [0-9]+ test/ { failed += $4 }
    END { printf "%d GoogleTest tests in %d processes: %d passed, %d skipped, %d failed",
                 ran, processes, passed, skipped, failed }' "$log")")
}

# run_tests NAME TREE [ctest options...]
run_tests() {
  local name=$1 tree=$2
  shift 2
  local status=0
  timed "$name" ctest --test-dir "$tree" -j "$jobs" --output-on-failure "$@" || status=$?
  gtest_totals "$tree"
  return $status
}

# Unity batches and line tables instead of full debug information (what stack traces and the
# sanitizers' reports need), with -O1 in the sanitizer trees, keep the builds short; the sanitizer trees run the plain tree's build-time programs and build only the
# test program with what it loads.
common=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DZEM_WERROR=ON)
sanitizer=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DZEM_BUILD_BENCH=OFF "-DZEM_HOST_TOOLS_DIR=$root/build/test")

echo "== plain build =="
timed "plain build" bash "$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "${common[@]}"
run_tests "plain tests" "$root/build/test"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
timed "asan build" env ZEM_BUILD_TARGET=zem_tests bash "$root/scripts/build.sh" "$root/build/asan" \
  "${sanitizer[@]}" "${common[@]}" -DZEM_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests "asan tests" "$root/build/asan"

echo "== ThreadSanitizer (tests that start threads) =="
timed "tsan build" env ZEM_BUILD_TARGET=zem_tests bash "$root/scripts/build.sh" "$root/build/tsan" \
  "${sanitizer[@]}" "${common[@]}" -DZEM_TSAN=ON
TSAN_OPTIONS=halt_on_error=1 run_tests "tsan tests" "$root/build/tsan"
