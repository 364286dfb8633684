#!/usr/bin/env bash
# Ardour exports a session, saves it, reopens it and exports it again, headless: a stereo track
# plays a test signal through the plug-in at 8:1 under -30 dB (5 / 80 ms) with "Oversmp" automated
# 1X (0 s), 2X (2 s), 8X (6 s), 4X (8 s), 1X (10 s); the exports (Ardour's own, offline, 12 s of
# the master bus in 32-bit float) are compared sample by sample. Prints the largest difference,
# where it lies and how long the exports differ by more than 1e-6 and by more than 0.001; fails
# when they differ by more than 1e-6 (each instance's anti-denormal noise may tip the rounding of
# a sample, far below that). ZEM_FILTER_PHASE=lin (or min) stores that phase of the oversampling
# filters for the host's user; ZEM_EXPORT_SIGNAL=drums plays drums made by code instead of a
# 1 kHz sine at -3 dBFS. Before each export the engine runs in real time for ZEM_EXPORT_IDLE_MS
# (default 500) with the transport stopped at ZEM_EXPORT_PLAYHEAD seconds (default 0), then rolls
# from there for ZEM_EXPORT_ROLL_MS (default 0). The session is reopened in a new host process
# (ZEM_EXPORT_REOPEN=process, as after a restart of Ardour) or in the same one (same).
# ZEM_VST3_TRACE=FILE makes the plug-in log the host's calls (the scanner's go elsewhere; a
# retried run's stay before the last run's): the script then lists, for each export, the blocks
# of another length than the period and where the host's Oversmp value changes. When the exports
# differ and the signal starts at another sample in each, they are compared again aligned. A
# measurement, not a test of the suite: it takes 10 to 30 s.
# Usage: [ZEM_FILTER_PHASE=min|lin] [ZEM_EXPORT_SIGNAL=sine|drums] [ZEM_EXPORT_REOPEN=process|same]
#          [ZEM_EXPORT_IDLE_MS=MS] [ZEM_EXPORT_PLAYHEAD=S] [ZEM_EXPORT_ROLL_MS=MS] [ZEM_VST3_TRACE=FILE]
#          ardour-export-reopen.sh BUNDLE.vst3 CLASS-ID [LOG-DIR]
set -uo pipefail

bundle=$1
class_id=$2
logs=${3:-}
signal=${ZEM_EXPORT_SIGNAL:-sine}
idle_ms=${ZEM_EXPORT_IDLE_MS:-500}
playhead=$(python3 -c "print(round(48000 * float('${ZEM_EXPORT_PLAYHEAD:-0}')))") || exit 2
roll_ms=${ZEM_EXPORT_ROLL_MS:-0}
reopen=${ZEM_EXPORT_REOPEN:-process}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-common.sh"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
require_ardour_lua

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
make_ardour_home "$home" "$here/zem-test-tone.lua"
store_filter_phase "$home" || exit 2
# The export preset the session script names: Ardour's "BWAV 32float Export" format.
mkdir -p "$home/.config/ardour7/export" "$work/exports/first" "$work/exports/second"
cat >"$home/.config/ardour7/export/zem-float.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="b1ff6b1e-4c2a-4b8e-9e21-5a7c0de1e5e1" name="Zem 32-bit float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path=""/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

# Normalised values: 1Thresh -30 dB, 1Ratio 8:1, 1Attack 5 ms, 1Releas 80 ms; Oversmp 1X, 2X,
# 8X, 4X and 1X (Auto, 1X, 2X, 4X, 8X are 0, 0.25, 0.5, 0.75, 1).
params="1Thresh=0.444444,1Ratio=0.898841,1Attack=0.128972,1Releas=0.198796"
points="0=0.25,96000=0.5,288000=1,384000=0.75,480000=0.25"
length=576000

LD_LIBRARY_PATH=/usr/lib/ardour7 ZEM_VST3_TRACE= timeout 120 "$scanner" -f "$bundle" >"$work/scan.log" 2>&1
# One run of the session script: its steps; its output appended to export.log.
run_steps() {
  VST3_PATH=$(dirname "$bundle") timeout 600 ardour7-lua -- "$here/ardour-export-reopen.lua" "$1" "$work/session" \
    "$class_id" "$work/exports" "$signal" "$params" "$points" "$length" "$idle_ms" "$playhead" "$roll_ms" \
    >"$work/steps.log" 2>&1
  local status=$?
  cat "$work/steps.log" >>"$work/export.log"
  [ $status -eq 0 ] && grep -q STEPS-DONE "$work/steps.log"
}
# The whole session from scratch: Ardour 7.3's export crashes now and then inside its own code
# (also with no plug-in: "free(): invalid size"), so a run that ends early is tried again, three
# times at most.
run_session() {
  rm -rf "$work/session" "$work/exports/first/"* "$work/exports/second/"*
  case "$reopen" in
    same) run_steps both ;;
    *) run_steps first && run_steps second ;;
  esac
}
case "$reopen" in
  same | process) ;;
  *) echo "ZEM_EXPORT_REOPEN is process or same, not $reopen"; exit 2 ;;
esac
status=1
for attempt in 1 2 3; do
  if run_session; then
    status=0
    break
  fi
  echo "RETRY: the host ended early:"
  tail -n 2 "$work/export.log" | sed 's/^/  /'
  mv "$work/export.log" "$work/export-$attempt.log"
done
if [ -n "$logs" ]; then
  mkdir -p "$logs"
  cp "$work"/export*.log "$work/scan.log" "$logs/"
  cp -r "$work/exports" "$logs/"
  cp "$work/session/kesp.ardour" "$logs/" 2>/dev/null
fi
grep -E '^(AUTOMATION|IDLE|EXPORT )' "$work/export.log"
if [ $status -ne 0 ]; then
  tail -40 "$work/export.log"
  echo "FAILED: the session script did not finish"
  exit 1
fi

# With a call log: each export as the plug-in saw it (the blocks in offline mode), its blocks of
# another length than the period and the points where the host's Oversmp value changes, by block
# and offset and by the sample counted from the export's first block.
if [ -n "${ZEM_VST3_TRACE:-}" ] && [ -s "$ZEM_VST3_TRACE" ]; then
  oversmp_id=$(sed -n 's/^AUTOMATION Oversmp (index \([0-9]*\)).*/\1/p' "$work/export.log" | head -n 1)
  python3 - "$ZEM_VST3_TRACE" "${oversmp_id:-1}" <<'PY'
import sys
trace, oversmp = sys.argv[1], int(sys.argv[2])
export, period, last = None, 0, None
for line in open(trace):
    f = line.split()
    if len(f) < 7 or not f[3].startswith("block="):
        continue
    instance, block, event, a, b = f[2], int(f[3][6:]), f[4], int(f[5]), int(f[6])
    if event == "processMode":
        if a == 2:
            export, last = {"instance": instance, "first": block, "samples": 0, "odd": [], "steps": []}, None
        elif export is not None and instance == export["instance"]:
            print("TRACE export of %s from block %d: %d blocks, %d samples; blocks of other lengths: %s" % (
                instance, export["first"], block - export["first"], export["samples"],
                ", ".join("%d (block %d)" % (n, k - export["first"]) for k, n in export["odd"]) or "none"))
            for k, offset, value, at in export["steps"]:
                # A point past the block's last sample: the host's value for the next block's
                # start, the only point of a step that falls on a block's first sample.
                late = " (the block's end: heard a block late)" if k > 0 and offset >= period else ""
                print("TRACE   Oversmp %.4f at offset %d of block %d (sample %d)%s" % (value, offset, k, at, late))
            export = None
        continue
    if export is None or instance != export["instance"]:
        continue
    if event == "parameterPoint" and a == oversmp:
        offset, value = b // 10000000, (b % 10000000) / 1e6
        if value != last:
            export["steps"].append((block - export["first"], offset, value, export["samples"] + offset))
        last = value
    elif event == "process":
        period = max(period, a)
        if a != period:
            export["odd"].append((block, a))
        export["samples"] += a
PY
fi

python3 - "$work/exports" "$length" <<'PY'
import glob, os, struct, sys

def samples(path):
    data = open(path, "rb").read()
    at, fmt = 12, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            if fmt is None or fmt[0] not in (3, 0xFFFE) or fmt[5] != 32:
                sys.exit("FAILED: %s is not 32-bit float" % path)
            channels = fmt[1]
            values = struct.unpack("<%df" % (len(body) // 4), body[:len(body) // 4 * 4])
            return [values[c::channels] for c in range(channels)]
        at += 8 + size + (size & 1)
    sys.exit("FAILED: no data in %s" % path)

def export(label):
    found = glob.glob(os.path.join(sys.argv[1], label, "*.wav"))
    if len(found) != 1:
        sys.exit("FAILED: %d files in the export %s" % (len(found), label))
    return samples(found[0])

rate, length = 48000, int(sys.argv[2])
first, second = export("first"), export("second")
if len(first) != len(second) or any(len(a) != len(b) for a, b in zip(first, second)):
    sys.exit("FAILED: the exports' lengths differ")
loudest = max(max(abs(x) for x in channel) for channel in first)
print("exports of %d channels, %.3f s, peak %.3f" % (len(first), len(first[0]) / rate, loudest))
if loudest < 0.01:
    sys.exit("FAILED: the first export is silent")
def differences(a, b, shift):
    """The largest difference of b against a delayed by `shift` samples, its sample, and the
    samples where the difference passes 1e-6 and 0.001."""
    largest, where, over = 0.0, 0, {1e-6: [], 1e-3: []}
    for p, q in zip(a, b):
        for i in range(max(0, shift), min(len(p), len(q) + shift)):
            d = abs(p[i] - q[i - shift])
            if d > largest:
                largest, where = d, i
            for bound, found in over.items():
                if d > bound:
                    found.append(i)
    return largest, where, over

def report(largest, where, over):
    print("largest difference %.4g at %.4f s (sample %d)" % (largest, where / rate, where))
    for bound, found in sorted(over.items()):
        if found:
            print("over %g: from %.4f s to %.4f s (%.1f ms), %d samples" % (bound, min(found) / rate,
                  max(found) / rate, (max(found) - min(found) + 1) * 1000.0 / rate, len(set(found))))

# Where the signal starts in each export: the track plays it from the range's first sample.
onsets = [next(i for i, x in enumerate(e[0]) if abs(x) > 1e-6) for e in (first, second)]
print("the signal starts at sample %d of the first export, %d of the second" % tuple(onsets))
largest, where, over = differences(first, second, 0)
report(largest, where, over)
# A whole export shifted: the two compared again with the signal's starts aligned.
if largest > 1e-6 and onsets[0] != onsets[1]:
    print("aligned by their starts (the first export %d samples later):" % (onsets[0] - onsets[1]))
    report(*differences(first, second, onsets[0] - onsets[1]))
if largest > 1e-6:
    sys.exit("FAILED: the export after reopening differs from the first")
print("PASSED: the exports are the same")
PY
