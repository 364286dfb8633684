# shellcheck shell=bash
# Set-up shared by the scripts that drive Debian's Ardour 7.3: sourced by them, never run on its
# own. The functions read the caller's variables: scanner (Ardour's VST3 scanner), here (the
# scripts' folder), work (the run's temporary folder), probe (the editor probe), bundle and
# class_id (the plug-in), host, wm and xvfb (the ids of the processes started, empty when none
# runs).

# The editor scripts' arguments (BUNDLE.vst3 CLASS-ID PROBE OUTPUT-FOLDER) and the editor's size in
# points.
read_editor_arguments() {
  # Absolute: the scanner's cache is keyed by the path as Ardour finds it on its search path.
  bundle=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  class_id=$2
  probe=$3
  output=$4
  width=598
  height=476
}

# Without Ardour's Lua session tool the script has nothing to drive: skipped.
require_ardour_lua() {
  if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null; then
    echo "Ardour 7 is not installed (scripts/install-deps.sh --hosts)"
    exit 77
  fi
}

# Ardour's GUI on an X server of our own: installed when it is missing; skipped where that is
# impossible or where there is no Xvfb.
require_ardour_gui() {
  if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null || ! command -v ardour >/dev/null; then
    if ! "$here/../../scripts/install-deps.sh" --hosts >/dev/null 2>&1 || [ ! -x "$scanner" ]; then
      echo "SKIPPED: Ardour is not installed and cannot be installed here"
      exit 77
    fi
  fi
  if ! command -v Xvfb >/dev/null; then
    echo "SKIPPED: no Xvfb"
    exit 77
  fi
}

# The exit trap: the host, the window manager and the X server ended, the temporary folder gone.
cleanup() {
  [ -n "$host" ] && kill "$host" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.log; do
    echo "---- $(basename "$log")"
    tail -n 40 "$log"
  done
  exit 1
}
# Waits for a file to hold something, for seconds at most.
wait_for_file() {
  local file=$1 seconds=$2 tenths=0
  while [ ! -s "$file" ]; do
    tenths=$((tenths + 1))
    [ $tenths -gt $((seconds * 10)) ] && return 1
    sleep 0.1
  done
}

# An X server of our own: the display number comes on descriptor 3 once it accepts clients.
# DISPLAY is set even when it did not come within 10 s; the status says whether it came.
start_x_server() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  local started=0
  wait_for_file "$work/display" 10 || started=1
  export DISPLAY=":$(head -n 1 "$work/display")"
  return $started
}

# A window manager with a configuration of its own: a click raises the window it lands on and
# goes on to it (a binding of the whole frame would keep it from the window). Fails unless the
# probe sees it manage the screen within 10 s.
start_window_manager() {
  mkdir -p "$work/openbox"
  cat >"$work/openbox/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <mouse>
    <context name="Client"><mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind></context>
  </mouse>
</openbox_config>
XML
  HOME=$work/openbox XDG_CONFIG_HOME=$work/openbox openbox --sm-disable --config-file "$work/openbox/rc.xml" \
    >"$work/openbox.log" 2>&1 &
  wm=$!
  "$probe" wm 10
}

# A home of Ardour's own for the host and its tools, with the test sine (and the further Lua
# scripts named) among its scripts; HOME and the XDG folders point at it.
make_ardour_home() {
  local home=$1
  shift
  mkdir -p "$home/.config/ardour7/scripts"
  cp "$here/zem-test-sine.lua" "$@" "$home/.config/ardour7/scripts/"
  export HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config
}

# ZEM_FILTER_PHASE=lin (or min) stores that phase of the oversampling filters as the plug-in's
# per-user setting in the home given, as the editor's Settings window stores it; unset, nothing is
# stored. The per-user item "lp-oversampling-enable": a block "dstr" (type, size of the data,
# Adler-32 of the size field; little-endian) holding the zlib-compressed text "0" or "1" behind its
# length. Fails for another value.
store_filter_phase() {
  local home=$1
  case "${ZEM_FILTER_PHASE:-}" in
    "") return 0 ;;
    min | lin) ;;
    *) echo "ZEM_FILTER_PHASE is min or lin, not ${ZEM_FILTER_PHASE}"; return 1 ;;
  esac
  python3 - "$home/.config/Tembrix/Audio Plug-Ins/Kesp Compressor" "${ZEM_FILTER_PHASE}" <<'PY' || return 1
import os, struct, sys, zlib
folder, phase = sys.argv[1], sys.argv[2]
text = b"1" if phase == "lin" else b"0"
data = struct.pack("<I", len(text)) + text
size = struct.pack("<I", len(data))
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "lp-oversampling-enable"), "wb") as out:
    out.write(b"dstr" + size + struct.pack("<I", zlib.adler32(size)) + zlib.compress(data))
PY
  echo "PHASE ${ZEM_FILTER_PHASE}"
}

# Ardour's GUI past the first-run wizard, the audio engine started at once on the dummy backend.
write_ardour_config() {
  local home=$1
  touch "$home/.config/ardour7/.a7"
  cat >"$home/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
}

# Marks a plug-in's window (P-ROUTE-PROCESSOR) as open in a saved session: Ardour shows it again
# on loading.
show_window_on_load() {
  python3 - "$1" "$2" <<'PY'
import sys
path, name = sys.argv[1], sys.argv[2]
text = open(path).read()
window = '<Window name="%s" visible="1" x-off="40" y-off="40" x-size="-1" y-size="-1" custom-ui="1"/>' % name
if "<UI>" in text:
    text = text.replace("<UI>", "<UI>" + window, 1)
elif "<Extra>" in text:
    text = text.replace("<Extra>", "<Extra><UI>" + window + "</UI>", 1)
else:
    text = text.replace("</Session>", "<Extra><UI>" + window + "</UI></Extra></Session>", 1)
open(path, "w").write(text)
PY
}

# The lines of `probe toplevels` of windows that were not in the first list.
new_windows() {
  "$probe" toplevels | awk -v known="$(awk '{print $2}' <<<"$1")" \
    'BEGIN { n = split(known, ids, "\n"); for (i = 1; i <= n; i++) seen[ids[i]] = 1 } !($2 in seen)'
}
# Waits for a top-level window that was not in the list; prints its line.
wait_new_window() {
  local before=$1 seconds=$2 tenths=0 found
  while :; do
    found=$(new_windows "$before" | grep -v ' override=0 managed=0 ' | tail -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    tenths=$((tenths + 1))
    [ $tenths -gt $((seconds * 10)) ] && return 1
    sleep 0.1
  done
}
# A field of a `probe toplevels` line: id x y width height, or a named one (override, type...).
field() {
  local line=$1 name=$2
  case "$name" in
    id) awk '{print $2}' <<<"$line" ;;
    width) awk '{print $5}' <<<"$line" ;;
    height) awk '{print $6}' <<<"$line" ;;
    *) tr ' ' '\n' <<<"$line" | sed -n "s/^$name=//p" ;;
  esac
}
# Closes one of the editor's windows as the window manager's close button does, and waits until
# it is no longer shown.
close_window() {
  "$probe" close "$1" || fail "the window $1 took no close"
  "$probe" hidden "$1" 5 || fail "the window $1 stayed open after its close"
}

# The session the editor scripts open: the bundle alone on the host's search path (the build tree
# beside it holds test bundles of the same class), scanned under the path the host finds it by;
# a track with the test sine before the plug-in made by ardour-editor.lua, and the plug-in's
# window marked as open in it. Sets bundle, route, processor and threshold_start (the host's
# value of "1Thresh").
make_editor_session() {
  export VST3_PATH=$work/vst3
  mkdir -p "$VST3_PATH"
  ln -s "$bundle" "$VST3_PATH/$(basename "$bundle")"
  bundle=$VST3_PATH/$(basename "$bundle")

  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$bundle" >"$work/scan.log" 2>&1
  timeout 300 ardour7-lua -- "$here/ardour-editor.lua" "$work/session" "$class_id" >"$work/session.log" 2>&1
  grep -q SESSION-DONE "$work/session.log" || fail "the session script did not finish"
  echo "the host scanned the plug-in and made the session (at ${SECONDS} s)"
  read -r _ route processor < <(grep '^IDS ' "$work/session.log")
  read -r _ threshold_start < <(grep '^THRESH ' "$work/session.log")
  [ -n "$threshold_start" ] || fail "the host gave no value of 1Thresh"
  show_window_on_load "$work/session/kesp.ardour" "P-$route-$processor" || fail "the session file could not be changed"
}

# What both editor scripts run before the host: the checks, a temporary folder (ended with what
# runs by the exit trap), the X server and the window manager, a user of Ardour's own (past the
# first-run wizard, the audio engine started at once on the dummy backend) and the session.
set_up_editor_host() {
  require_ardour_gui

  work=$(mktemp -d)
  xvfb=
  host=
  wm=
  trap cleanup EXIT

  start_x_server || fail "the X server did not start"
  command -v openbox >/dev/null || fail "no window manager (openbox)"
  start_window_manager || fail "the window manager did not start"

  home=$work/home
  make_ardour_home "$home"
  write_ardour_config "$home"
  make_editor_session
}
