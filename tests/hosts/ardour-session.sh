#!/usr/bin/env bash
# Ardour runs the plug-in in a session, headless: a test sine into the plug-in with parameters set,
# bounced, saved, reopened and bounced again. Both renders must be equal and at the level the
# parameters give. The track is a mono one (one input, two outputs): where kesp-render lies in the
# bundle's build tree (the product's bundle), both outputs must carry the compressed signal, equal
# to kesp-render's render of the same mono sine. A plug-in with oversampling is then set to 1X and
# 8X and to a program with 4X, with no editor ever opened: each setting must be in the sound
# rendered 100 ms later, the program's once the host reads it, and two renders of one setting must
# be equal; a program chosen from the host's presets must be in the values the host reads within
# 5 s. Installs Ardour when it is missing; skips (exit 77) where that is impossible.
# Usage: ardour-session.sh BUNDLE.vst3 CLASS-ID INDEX=VALUE[,INDEX=VALUE...] EXPECTED-GAIN-DB
set -uo pipefail

bundle=$1
class_id=$2
params=$3
expected_db=$4
scanner=/usr/lib/ardour7/ardour-vst3-scanner
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-common.sh"

if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null; then
  if ! "$here/../../scripts/install-deps.sh" --hosts >/dev/null 2>&1 || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour is not installed and cannot be installed here"
    exit 77
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
make_ardour_home "$home"
# The session finds the plug-in through the scanner's cache and the search path.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$bundle" >"$work/scan.log" 2>&1
VST3_PATH=$(dirname "$bundle") timeout 300 ardour7-lua -- "$here/ardour-session.lua" "$work/session" "$class_id" \
  "$params" >"$work/session.log" 2>&1
status=$?
if [ $status -ne 0 ] || ! grep -q SESSION-DONE "$work/session.log"; then
  cat "$work/scan.log" "$work/session.log"
  echo "FAILED: the session script did not finish (status $status)"
  exit 1
fi
grep '^PROGRAM ' "$work/session.log"
if grep -q OVERSAMPLING-DONE "$work/session.log" && ! grep -q PROGRAM-VALUES-DONE "$work/session.log"; then
  cat "$work/session.log"
  echo "FAILED: the host's values after the program \"Drum Slam\" were not checked"
  exit 1
fi

# The same mono sine and settings through kesp-render, when the bundle's tree has it.
renderer="$(dirname "$bundle")/tools/kesp-render/kesp-render"
reference=""
if [ -x "$renderer" ]; then
  python3 - "$work/sine.wav" <<'PY'
import math, struct, sys
n, rate = 96000, 48000
data = struct.pack("<%df" % n, *[0.25 * math.sin((i % 64) * 2 * math.pi / 64) for i in range(n)])
fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
with open(sys.argv[1], "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
    out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
PY
  args=()
  IFS=',' read -ra pairs <<<"$params"
  for pair in "${pairs[@]}"; do
    args+=(--param "${pair%%=*}=n:${pair#*=}")
  done
  if ! "$renderer" --plugin "$bundle" "${args[@]}" --bits float --no-dither "$work/sine.wav" "$work/kesp.wav" \
      >"$work/render.log" 2>&1; then
    cat "$work/render.log"
    echo "FAILED: kesp-render could not render the mono sine"
    exit 1
  fi
  reference=$work/kesp.wav
fi

python3 - "$work/session" "$expected_db" "$reference" <<'PY'
import glob, math, os, struct, sys

def samples(path):
    data = open(path, "rb").read()
    at = 12
    fmt = None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            if fmt is None or fmt[5] != 32:
                sys.exit("FAILED: %s is not 32-bit float" % path)
            return struct.unpack("<%df" % (len(body) // 4), body[:len(body) // 4 * 4])
        at += 8 + size + (size & 1)
    sys.exit("FAILED: no data in %s" % path)

folder, expected_db = sys.argv[1], float(sys.argv[2])
def render(label):
    found = sorted(glob.glob(os.path.join(folder, "interchange", "*", "audiofiles", label + "%*.wav")))
    if len(found) != 2:
        sys.exit("FAILED: %d files for %s" % (len(found), label))
    return [samples(path) for path in found]

first, second = render("first"), render("second")
# Ardour hands the parameter over at the start of the first or of a later block of its own
# choosing (it differs from run to run), so the first 0.1 s may differ; the rest must be equal,
# but for the anti-denormal noise each plug-in instance draws from its own sequence: it is far
# below 2^-40 of full scale, yet it may tip the rounding of a 32-bit sample, so the renders
# agree to better than -120 dB of full scale.
settle = 4800
for a, b in zip(first, second):
    if len(a) != len(b) or any(abs(x - y) > 1e-6 for x, y in zip(a[settle:], b[settle:])):
        sys.exit("FAILED: the reopened session renders differently")
# The steady second half against a quarter-scale sine.
tail = first[0][len(first[0]) // 2:]
rms = math.sqrt(sum(x * x for x in tail) / len(tail))
level_db = 20 * math.log10(rms / (0.25 / math.sqrt(2)))
print("rendered gain %.4f dB, expected %.4f dB" % (level_db, expected_db))
if abs(level_db - expected_db) > 0.01:
    sys.exit("FAILED: level off by more than 0.01 dB")
# The mono track: both outputs carry the compressed signal, as kesp-render renders the mono file.
if len(sys.argv) > 3 and sys.argv[3]:
    mono = samples(sys.argv[3])
    for name, channel in zip("LR", first):
        n = min(len(channel), len(mono))
        worst = max(abs(x - y) for x, y in zip(channel[settle:n], mono[settle:n]))
        print("output %s against kesp-render: largest difference %.3g" % (name, worst))
        if n < len(mono) // 2 or worst > 1e-6:
            sys.exit("FAILED: output %s of the mono track is not the compressed signal" % name)

def largest_difference(a, b, start):
    return max(max(abs(x - y) for x, y in zip(p[start:], q[start:])) for p, q in zip(a, b))

if glob.glob(os.path.join(folder, "interchange", "*", "audiofiles", "os1x%*.wav")):
    one, eight, eight_again = render("os1x"), render("os8x"), render("os8x-again")
    program, program_4x = render("program"), render("program-4x")
    print("8X against 1X %.3g, 8X twice %.3g, program against its 4X set by hand %.3g" % (
        largest_difference(one, eight, settle), largest_difference(eight, eight_again, 0),
        largest_difference(program, program_4x, 0)))
    # 8X set 100 ms before the render: the whole render is at 8X, the same as a second one, and
    # not the 1X sound.
    if largest_difference(eight, eight_again, 0) > 1e-6:
        sys.exit("FAILED: two renders at 8X differ")
    if largest_difference(one, eight, settle) < 1e-4:
        sys.exit("FAILED: 8X sounds as 1X: the oversampling change did not take effect")
    # The program's own 4X: setting 4X by hand afterwards changes nothing.
    if largest_difference(program, program_4x, 0) > 1e-6:
        sys.exit("FAILED: the program's oversampling did not take effect")
    print("oversampling changes took effect without an editor")
print("PASSED")
PY
