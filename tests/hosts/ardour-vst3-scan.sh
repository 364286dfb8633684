#!/usr/bin/env bash
# Scans a VST3 bundle with Ardour's scanner, as Ardour does before it offers a plug-in, and checks
# what it found. Installs Ardour when it is missing; skips (exit 77) where that is impossible.
# Usage: ardour-vst3-scan.sh BUNDLE.vst3 CLASS-ID
set -uo pipefail

bundle=$1
class_id=$2
scanner=/usr/lib/ardour7/ardour-vst3-scanner
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x "$scanner" ]; then
  if ! "$here/../../scripts/install-deps.sh" --hosts >/dev/null 2>&1 || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour's VST3 scanner is not installed and cannot be installed here"
    exit 77
  fi
fi

# A private home: no real user cache is touched, parallel runs do not collide.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
output=$(HOME=$home XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config LD_LIBRARY_PATH=/usr/lib/ardour7 \
  timeout 120 "$scanner" -f -v "$bundle" 2>&1)
status=$?
echo "$output"

fail() {
  echo "FAILED: $1"
  exit 1
}
# The scanner exits 0 even for a plug-in it could not load: what it printed decides.
[ $status -eq 0 ] || fail "the scanner exited with $status"
grep -q "Found Plugin:" <<<"$output" || fail "no 'Found Plugin:' line"
grep -q "uid=\"$class_id\"" <<<"$output" || fail "class id $class_id not reported"
grep -q 'n_inputs="2" n_outputs="2" n_aux_inputs="2"' <<<"$output" || fail "not 2 inputs, 2 outputs and a stereo side-chain"
echo "PASSED"
