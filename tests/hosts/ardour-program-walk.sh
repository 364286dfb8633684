#!/usr/bin/env bash
# A measurement, not a test of the suite (it rolls in real time for about a minute): Ardour plays
# a -3 dBFS sine through the plug-in and walks through every program of its preset list, and the
# periods whose output is the plug-in's input unprocessed are counted per program change.
# ZEM_VST3_TRACE=FILE makes the plug-in log the host's calls to FILE; HOST_DEBUG (for example
# "VST3Callbacks,VST3Config") adds Ardour's own debug output to the log.
# Usage: ardour-program-walk.sh BUNDLE.vst3 CLASS-ID [ROUNDS [DWELL-MS [LOG-DIR]]]
set -uo pipefail

bundle=$1
class_id=$2
rounds=${3:-4}
dwell_ms=${4:-500}
logs=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null; then
  echo "Ardour 7 is not installed (scripts/install-deps.sh --hosts)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home/.config/ardour7/scripts"
cp "$here/zem-test-sine.lua" "$here/zem-block-probe.lua" "$home/.config/ardour7/scripts/"
# The plug-in's per-user settings (the oversampling filters' phase) come from the caller's home.
if [ -n "${ZEM_SETTINGS_HOME:-}" ]; then
  cp -r "$ZEM_SETTINGS_HOME/." "$home/"
fi
export HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config
# The factory programs, in the order of the host's list.
names=$(sed -n 's/^\t<preset name="\([^"]*\)">$/\1/p' "$here/../../KespCompressor/Presets/FactoryROM.xml" | paste -sd'|')
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$bundle" >"$work/scan.log" 2>&1
VST3_PATH=$(dirname "$bundle") timeout 900 ardour7-lua -- "$here/ardour-program-walk.lua" "$work/session" "$class_id" \
  "$rounds" "$dwell_ms" "${HOST_DEBUG:-}" "$names" >"$work/walk.log" 2>&1
status=$?
if [ -n "$logs" ]; then
  mkdir -p "$logs"
  cp "$work/walk.log" "$work/scan.log" "$logs/"
fi
grep -E '^(PRESETS|START|CHANGE|UNPROCESSED|WALK)' "$work/walk.log"
if [ $status -ne 0 ] || ! grep -q WALK-DONE "$work/walk.log"; then
  tail -40 "$work/walk.log"
  echo "FAILED: the walk did not finish (status $status)"
  exit 1
fi
