#!/usr/bin/env bash
# A walk by pointer, not a test of the suite (it is not registered in CTest): Ardour's GUI on a
# private X server with a window manager opens the plug-in's editor in its plug-in window, and
# the pointer goes through the editor's windows one by one, a screenshot of each kept in the
# output folder (to be looked at) and a line printed per step: the channel-routing window
# ("..." beside the Routing drop-down) and a channel moved to another group there, "Routing
# Presets" opened from it, the key filter's "Reset", a key filter band's point clicked (its
# coloured value box), the meter knobs of the Settings window dragged, and the colour editor's
# saturation/value square and hue strip clicked (the colour shown before and after each click).
# Coordinates are in the editor's points at scale 1.
# Usage: ardour-editor-windows.sh BUNDLE.vst3 CLASS-ID PROBE OUTPUT-FOLDER
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-common.sh"
read_editor_arguments "$@"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
mkdir -p "$output"

set_up_editor_host

shot() {
  "$probe" shot "$1" "$output/$2" || fail "no screenshot $2"
  echo "screenshot: $output/$2"
}
# Clicks at a place of a window and waits for the window it opens; prints its line.
open_from() {
  local window=$1 x=$2 y=$3 what=$4 before opened
  before=$("$probe" toplevels)
  "$probe" click "$window" "$x" "$y" || fail "the pointer could not click $what"
  opened=$(wait_new_window "$before" 5) || { shot root "windows-failed.png"; fail "$what opened no window"; }
  echo "$what: $opened" >&2
  echo "$opened"
}
# Whether a rectangle of a window changes after a click at a place of it (the pixels read
# before and after through screenshots).
region_sum() {
  "$probe" shot "$1" "$work/region.png" >/dev/null || return 1
  python3 - "$work/region.png" "$2" "$3" "$4" "$5" <<'PY'
import sys, zlib, struct
data = open(sys.argv[1], "rb").read()
pos, chunks, width, height = 8, b"", 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        channels = {2: 3, 6: 4}[colour]
    elif kind == b"IDAT":
        chunks += body
    pos += 12 + length
raw = zlib.decompress(chunks)
stride = width * channels
rows, prev = [], bytearray(stride)
i = 0
for _ in range(height):
    f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for k in range(stride):
        a = line[k - channels] if k >= channels else 0
        b = prev[k]; c = prev[k - channels] if k >= channels else 0
        if f == 1: line[k] = (line[k] + a) & 255
        elif f == 2: line[k] = (line[k] + b) & 255
        elif f == 3: line[k] = (line[k] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[k] = (line[k] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
x, y, w, h = map(int, sys.argv[2:6])
total = [0, 0, 0]
for yy in range(y, min(y + h, height)):
    for xx in range(x, min(x + w, width)):
        for c in range(3):
            total[c] += rows[yy][xx * channels + c]
n = max(1, w * h)
# The mean colour, and a digest of the pixels (a changed text keeps the mean nearly the same).
import hashlib
digest = hashlib.md5(b"".join(bytes(rows[yy][x * channels:(x + w) * channels]) for yy in range(y, min(y + h, height)))).hexdigest()[:8]
print("%d,%d,%d/%s" % (tuple(t // n for t in total) + (digest,)))
PY
}

ZEM_LOG_FILE=$work/zem.log PATH=/usr/bin:/bin ardour -n -a "$work/session/kesp.ardour" >"$work/ardour.log" 2>&1 &
host=$!
found=$("$probe" find $width $height "Kesp Compressor" 120) || fail "no editor window in the host's plug-in window"
read -r _ editor _ parent _ top <<<"$found"
echo "editor window $editor inside the host's window $parent (top $top, at ${SECONDS} s)"
"$probe" hover-at "$editor" 163 70 0 >/dev/null
shot "$top" windows-editor.png

step=${ZEM_WINDOWS_STEP:-all}
if [ -n "${ZEM_WINDOWS_HOLD:-}" ]; then
  # Exploring by hand: the ids go to a file, and the host runs until the file is removed.
  echo "editor=$editor top=$top host=$host DISPLAY=$DISPLAY work=$work" >"$ZEM_WINDOWS_HOLD"
  tenths=0
  while [ -e "$ZEM_WINDOWS_HOLD" ] && [ $tenths -lt 12000 ]; do sleep 0.1; tenths=$((tenths + 1)); done
  exit 0
fi

# The colour of a small rectangle of a window, as "r,g,b" (its mean).
colour_at() { region_sum "$@" || fail "the window $1 could not be read"; }
# Fails unless a rectangle of a window changed from what it showed before.
changed_since() {
  local before=$1 what=$2 now
  now=$(colour_at "${@:3}")
  echo "$what: $before -> $now"
  [ "$now" != "$before" ] || { shot root windows-failed.png; fail "$what: nothing changed"; }
}

# The channel-routing window ("..." beside the Routing drop-down, at 344,12): channel 3's group
# (its button at 257,156) picked from the list as the third group, "G-3"; "Routing Presets..."
# (73,265) opened from it and a routing added there by "+" (90,281) and named; the Routing
# drop-down (400,12) then lists it.
walk_routing() {
  local routing id before list presets drop
  routing=$(open_from "$editor" 344 12 "the channel-routing window") || exit 1
  id=$(field "$routing" id)
  shot "$id" windows-routing.png
  before=$(colour_at "$id" 230 146 56 20)
  list=$(open_from "$id" 257 156 "channel 3's group list") || exit 1
  shot "$(field "$list" id)" windows-routing-groups.png
  # The list's third line of eight.
  "$probe" click "$(field "$list" id)" 28 $(($(field "$list" height) * 5 / 16)) || fail "the pointer could not pick a group"
  "$probe" gone "$(field "$list" id)" 5 || fail "the group list stayed open after the choice"
  changed_since "$before" "channel 3's group button" "$id" 230 146 56 20
  shot "$id" windows-routing-changed.png
  presets=$(open_from "$id" 73 265 "Routing Presets") || exit 1
  shot "$(field "$presets" id)" windows-routing-presets.png
  "$probe" click "$(field "$presets" id)" 90 281 || fail "the pointer could not click +"
  # The new line's name box takes the keyboard once it is open.
  "$probe" focus "$(field "$presets" id)" inside 5 || fail "the new routing's name box took no keyboard"
  "$probe" keys w a l k Return || fail "the name could not be typed"
  shot "$(field "$presets" id)" windows-routing-presets-added.png
  close_window "$(field "$presets" id)"
  close_window "$id"
  drop=$(open_from "$editor" 400 12 "the Routing drop-down") || exit 1
  shot "$(field "$drop" id)" windows-routing-dropdown.png
  "$probe" click "$editor" 3 272 || fail "the pointer could not click the editor"
  "$probe" gone "$(field "$drop" id)" 5 || fail "the Routing drop-down stayed open"
}

# The key filter: the third band's point (247,366) dragged 40 points up, its coloured value box
# shown under the curve (300,404); "Reset" (565,299) puts the band back on the 0 dB line.
walk_key_filter() {
  local flat raised offset
  # The editor's place in the host's window: under Ardour's own bar.
  offset=$(($(field "$("$probe" toplevels | grep "^WINDOW $top ")" height) - height))
  flat=$(colour_at "$top" 237 $((offset + 316)) 20 14)
  "$probe" drag "$editor" 247 366 -40 >/dev/null || fail "the pointer could not drag the band"
  shot "$top" windows-key-filter-band.png
  changed_since "$flat" "the curve above the third band" "$top" 237 $((offset + 316)) 20 14
  raised=$(colour_at "$top" 237 $((offset + 316)) 20 14)
  "$probe" click "$editor" 565 299 || fail "the pointer could not click Reset"
  "$probe" hover-at "$editor" 163 70 0 >/dev/null
  shot "$top" windows-key-filter-reset.png
  changed_since "$raised" "the curve above the third band after Reset" "$top" 237 $((offset + 316)) 20 14
}

# Settings (538,39): each meter knob dragged (Integration, Release, Peak Hold at 68/180/283,283),
# its value label below it read before and after.
walk_settings() {
  local settings id x before
  settings=$(open_from "$editor" 538 39 "Settings") || exit 1
  id=$(field "$settings" id)
  shot "$id" windows-settings.png
  for x in 68 180 283; do
    before=$(colour_at "$id" $((x - 22)) 315 44 14)
    "$probe" drag "$id" "$x" 283 -50 >/dev/null || fail "the pointer could not drag the knob at $x"
    "$probe" hover-at "$id" 180 120 0 >/dev/null
    changed_since "$before" "the value of the meter knob at $x" "$id" $((x - 22)) 315 44 14
  done
  shot "$id" windows-settings-dragged.png
  close_window "$id"
}

# The colour editor (586,12): a click on the saturation/value square (450,100) and one on the hue
# strip (238,200), the "Web Color" value (528,55) read after each.
walk_colours() {
  local colours id before
  colours=$(open_from "$editor" 586 12 "the colour editor") || exit 1
  id=$(field "$colours" id)
  shot "$id" windows-colours.png
  before=$(colour_at "$id" 528 56 60 14)
  "$probe" click "$id" 450 100 || fail "the pointer could not click the square"
  changed_since "$before" "the web colour after a click on the square" "$id" 528 56 60 14
  shot "$id" windows-colours-square.png
  before=$(colour_at "$id" 528 56 60 14)
  "$probe" click "$id" 238 200 || fail "the pointer could not click the hue strip"
  changed_since "$before" "the web colour after a click on the hue strip" "$id" 528 56 60 14
  shot "$id" windows-colours-hue.png
  close_window "$id"
}

# Views drawn without a colour slot they name say so in the plug-in's log.
slot_faults() {
  local count
  count=$(grep -c "WRONG SLOT INDEX" "$work/zem.log")
  echo "after $1: $count \"WRONG SLOT INDEX\" lines in the plug-in's log"
}
case "$step" in
  all)
    slot_faults "opening the editor"
    walk_routing; slot_faults "the routing windows"
    walk_key_filter; slot_faults "the key filter"
    walk_settings; slot_faults "the settings window"
    walk_colours; slot_faults "the colour editor" ;;
  routing) walk_routing ;;
  key-filter) walk_key_filter ;;
  settings) walk_settings ;;
  colours) walk_colours ;;
  *) fail "no step $step" ;;
esac
shot root windows-screen.png
echo "DONE (in ${SECONDS} s)"
