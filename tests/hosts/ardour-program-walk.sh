#!/usr/bin/env bash
# A measurement, not a test of the suite (it rolls in real time for about a minute): Ardour plays
# a -3 dBFS sine through the plug-in and walks through every program of its preset list, and the
# periods whose output is the plug-in's input unprocessed are counted per program change.
# ZEM_VST3_TRACE=FILE makes the plug-in log the host's calls to FILE; HOST_DEBUG (for example
# "VST3Callbacks,VST3Config") adds Ardour's own debug output to the log. ZEM_FILTER_PHASE=lin
# (or min) stores that phase of the oversampling filters as the user's setting in the home the
# host runs with, as the editor's Settings window stores it.
# Usage: [ZEM_FILTER_PHASE=min|lin] [ZEM_VST3_TRACE=FILE] ardour-program-walk.sh BUNDLE.vst3 CLASS-ID
#          [ROUNDS [DWELL-MS [LOG-DIR]]]
set -uo pipefail

bundle=$1
class_id=$2
rounds=${3:-4}
dwell_ms=${4:-500}
logs=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-common.sh"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
require_ardour_lua

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
make_ardour_home "$home" "$here/zem-block-probe.lua"
# The plug-in's per-user settings (the oversampling filters' phase) come from the caller's home.
if [ -n "${ZEM_SETTINGS_HOME:-}" ]; then
  cp -r "$ZEM_SETTINGS_HOME/." "$home/"
fi
store_filter_phase "$home" || exit 2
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
# With a call log: where each period of unprocessed input lies, inside the host's program call
# (setParamNormalized of the program-change parameter up to its return) or inside the plug-in's
# notice of changed values (restartComponent), and the longest of each.
if [ -n "${ZEM_VST3_TRACE:-}" ] && [ -s "$ZEM_VST3_TRACE" ] && grep -q WALK-DONE "$work/walk.log"; then
  python3 - "$ZEM_VST3_TRACE" "$work/walk.log" <<'PY'
import sys
trace, walk = sys.argv[1], sys.argv[2]
program, notice, started = [], [], {}
for line in open(trace):
    fields = line.split()
    if len(fields) < 7 or not fields[0].replace(".", "", 1).isdigit():
        continue
    ms, event = float(fields[0]) * 1000.0, fields[4]
    # The program-change parameter's id is 999.
    if event == "setParamNormalized" and fields[5] == "999":
        started["program"] = ms
    elif event == "setParamNormalizedDone" and fields[5] == "999" and "program" in started:
        program.append((started.pop("program"), ms))
    elif event == "restartComponent" and fields[6] == "0":
        started["notice"] = ms
    elif event == "restartComponent" and fields[6] == "1" and "notice" in started:
        notice.append((started.pop("notice"), ms))
# The probe's times are the host's monotonic clock in whole milliseconds, as the log's.
times = [int(line.split("t=")[1]) for line in open(walk) if line.startswith("UNPROCESSED")]
def inside(t, spans):
    return any(begin - 1.0 <= t <= end + 1.0 for begin, end in spans)
elsewhere = [t for t in times if not inside(t, program) and not inside(t, notice)]
print("TRACE unprocessed=%d in-program-call=%d in-notice=%d elsewhere=%d" % (len(times),
      sum(inside(t, program) for t in times), sum(inside(t, notice) for t in times), len(elsewhere)))
longest = lambda spans: max((end - begin for begin, end in spans), default=0.0)
print("TRACE program-calls=%d longest=%.2fms notices=%d longest=%.2fms" % (len(program), longest(program),
      len(notice), longest(notice)))
PY
fi
if [ $status -ne 0 ] || ! grep -q WALK-DONE "$work/walk.log"; then
  tail -40 "$work/walk.log"
  echo "FAILED: the walk did not finish (status $status)"
  exit 1
fi
