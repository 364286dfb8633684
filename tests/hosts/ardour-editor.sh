#!/usr/bin/env bash
# Ardour (its GUI, on a private X server) opens the plug-in's editor in its own plug-in window:
# a session holding the plug-in on a track is opened with the plug-in's window shown, as Ardour
# restores it. Checks: the editor is a window of its size (598 x 476) embedded into the host's window,
# created, attached with an X window id and driven by the host's run loop (the plug-in's log
# says so), it shows what it draws: the host's window shows the same panels and places in the
# editor's area as the editor's own picture under Xvfb (`editor-product.png`, the shipped editor
# as the test suite's CUserInterface.TheMainEditorShowsUnderXWhatItPaintsHeadless writes it, made
# here when missing or older than the bundle; a screenshot is kept), its gain-reduction meter moves while the host runs the track
# (the test sine before the plug-in, a threshold of -40 dB), the centre of every place differs
# from the window's background, it repaints under the pointer from its timers, hiding the host's
# window hides it, quitting the host removes it and lets go of the run loop, and the host ends
# cleanly; twice, so that it opens again. A window manager (openbox) runs, as on every desktop:
# every level of the preset drop-down is an undecorated menu the manager never frames, the
# error window the preset manager opens (no zenity on the host's PATH) is stacked above the
# manager and takes a click, the hint band goes back to the bottom once the pointer left it, and
# the settings, global settings and colour editor windows open without a "WRONG SLOT INDEX". The knobs draw (each knob's centre differs from the
# panel), hover under the pointer, and the threshold knob dragged 100 pixels up with relative
# pointer motion holds 0.21867 more of its range in the host: the session saved on Control+S,
# opened again by Ardour's Lua session tool, reads "1Thresh" that much higher. Installs Ardour
# when it is missing; skips (exit 77) where that is impossible.
# Usage: ardour-editor.sh BUNDLE.vst3 CLASS-ID PROBE OUTPUT-FOLDER
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-common.sh"
read_editor_arguments "$@"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
# The editor's main window as it paints under Xvfb outside any host, written by the test suite.
reference=$here/../../build/test-output/editor-product.png
tests_binary=$(dirname "$probe")/zem_tests

set_up_editor_host

# The picture the editor's area is compared with, made by the test suite's own Xvfb test when it
# is missing or older than the plug-in.
if [ ! -s "$reference" ] || [ "$bundle/Contents/x86_64-linux/Kesp Compressor.so" -nt "$reference" ]; then
  [ -x "$tests_binary" ] || fail "no picture of the editor ($reference) and no test suite to make it"
  "$tests_binary" --gtest_filter=CUserInterface.TheMainEditorShowsUnderXWhatItPaintsHeadless >"$work/reference.log" 2>&1 \
    || fail "the editor's picture under Xvfb could not be made"
fi

require_line() {
  grep -qF -- "$2" "$1" || fail "no \"$2\" in $(basename "$1")"
}

# The knobs draw: each knob's centre differs from the panel beside it; a pointer over a knob
# hovers it; a drag on the threshold knob reaches the host's parameter.
check_knobs() {
  local x y knob panel
  for y in 119 211; do
    for x in 61 162 263 364; do
      knob=$("$probe" pixel "$editor" $x $y) || fail "no pixel at $x,$y"
      panel=$("$probe" pixel "$editor" $((x + 50)) $((y - 30))) || fail "no pixel beside $x,$y"
      [ "$knob" != "$panel" ] || fail "the knob at $x,$y is not drawn ($knob, the panel $panel)"
    done
  done
  local hovered
  hovered=$("$probe" hover-at "$editor" 263 119 2) || fail "the pointer could not be moved over a knob"
  [ "$hovered" = "HOVER changed" ] || fail "a knob did not change under the pointer within 2 s"
  check_typed_value
  # 100 pixels up from the threshold knob's centre: 100 × 0.0021867 of the range more than the
  # typed value, read back by Ardour's Lua session tool once this host has saved and quit.
  local session=$work/session/kesp.ardour
  "$probe" drag "$editor" 61 119 -100 >/dev/null || fail "the pointer could not drag the threshold knob"
  save_session
  cp "$session" "$output/ardour-editor-session.ardour" 2>/dev/null
}

# Control+S on the host's main window; waits until the session file changed.
save_session() {
  local session=$work/session/kesp.ardour before main tenths=0
  before=$(md5sum <"$session")
  # The title marks the unsaved change.
  main=$("$probe" named "*kesp - Ardour" 5) || main=$("$probe" named "kesp - Ardour" 5) \
    || fail "no main window of the host to save from"
  "$probe" control-key "$main" s || fail "the host took no Control+S"
  while [ "$(md5sum <"$session")" = "$before" ]; do
    tenths=$((tenths + 1))
    [ $tenths -gt 200 ] && fail "the host did not save the session"
    sleep 0.1
  done
}

# A value typed into the threshold's readout: the editor holds the keyboard while the box is
# open, Enter gives it back to the host's window that had it, whose shortcut (space: the
# transport) then works at once. Under the window manager the click on the readout made the
# host's plug-in window the active one (Ardour relays its transport keys to the main window), so
# the keyboard is back on the plug-in window or on the main window, never left in the editor.
# Where the gain-reduction meter has come to rest with the transport stopped, it moves again once
# the space key has started it.
check_typed_value() {
  local main tenths=0 still
  main=$("$probe" named "kesp - Ardour" 5) || fail "no main window of the host"
  while :; do
    still=$("$probe" changes "$editor" "$top" 490 102 14 146 1) || fail "the meter could not be read"
    [ "$still" = "CHANGES unchanged" ] && break
    tenths=$((tenths + 10))
    [ $tenths -gt 300 ] && break
  done
  "$probe" focus "$main" inside 5 || fail "the host's window does not hold the keyboard before the edit"
  "$probe" click "$editor" 61 157 || fail "the pointer could not click the threshold's readout"
  "$probe" focus "$editor" inside 5 || fail "the threshold's readout took no keyboard"
  "$probe" keys minus 4 5 Return || fail "the keys could not be typed"
  "$probe" focus "$editor" outside 5 || fail "after Enter the keyboard stayed with the editor"
  local focused
  focused=$("$probe" focused) || fail "the keyboard's focus could not be read"
  case "$focused" in
    *" TOP $top "* | *" TOP $main "*) ;;
    *) fail "after Enter the keyboard is on none of the host's windows: $focused (plug-in window $top, main $main)" ;;
  esac
  "$probe" keys space || fail "the space key could not be typed"
  if [ "$still" = "CHANGES unchanged" ]; then
    local moving
    moving=$("$probe" changes "$editor" "$top" 490 102 14 146 5) || fail "the meter could not be read"
    [ "$moving" = "CHANGES changed" ] || fail "the space key after the edit did not start the host's transport"
    echo "after a typed value and Enter the space key started the host's transport"
    "$probe" keys space || fail "the space key could not be typed"
  else
    echo "the meter never came to rest with the transport stopped: the space key's effect is not checked"
  fi
  threshold_start=0.166667 # -45 dB on the threshold's range of -54 to 0 dB: after the drag the sine is still compressed
}

# The host's value of "1Thresh" after the typed value and the drag, from the saved session through Ardour's Lua.
check_dragged_threshold() {
  timeout 300 ardour7-lua -- "$here/ardour-editor.lua" "$work/session" "$class_id" read >"$work/read.log" 2>&1
  grep -q SESSION-DONE "$work/read.log" || fail "the reading script did not finish"
  local held expected
  read -r _ held < <(grep '^THRESH ' "$work/read.log")
  expected=$(python3 -c "import sys; print('%.6f' % (float(sys.argv[1]) + 100 * 0.0021867241))" "$threshold_start")
  echo "run 1: the host holds 1Thresh at $held after typing $threshold_start and the drag (expected $expected)"
  python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - float(sys.argv[2])) <= 0.001 else 1)" "$held" "$expected" \
    2>/dev/null || fail "the threshold dragged 100 pixels up from $threshold_start is $held in the host, not $expected"
}

# Every place of the editor painted: the centre of each (in points: title bar, button row, knobs,
# meters, key-filter plot and its preset button) differs from the window's plain background
# between the panels.
check_places() {
  local background centre x y
  background=$("$probe" pixel "$editor" 3 272) || fail "no pixel of the background"
  for centre in 100,9 280,12 586,12 499,12 548,12 52,39 109,39 143,39 182,39 220,39 250,39 269,39 298,39 \
      350,39 412,39 483,39 538,39 570,39 61,123 162,123 263,123 364,123 61,215 162,215 263,215 364,215 \
      449,169 497,169 545,169 300,361 513,285; do
    x=${centre%,*}
    y=${centre#*,}
    [ "$("$probe" pixel "$editor" "$x" "$y")" != "$background" ] || fail "the place at $x,$y shows the plain background"
  done
  echo "every place painted"
}

# The host's PATH without zenity: the editor's file panels cannot open, and say so in an error
# window.
mkdir -p "$work/bin"
find /usr/bin -mindepth 1 -maxdepth 1 ! -name zenity -exec ln -s -t "$work/bin" {} + \
  || fail "the host's PATH without zenity could not be made"

# A click on the editor's background closes every popup of the editor.
close_popups() {
  "$probe" click "$editor" 3 272 || fail "the pointer could not click the editor"
  local id
  for id in "$@"; do
    "$probe" gone "$id" 5 || fail "the window $id stayed open after a click outside it"
  done
}
shoot_screen() {
  "$probe" shot root "$output/$1" && echo "screenshot: $output/$1"
}

# Every level of the preset drop-down ("Default", at 52,39) is a menu: override-redirect (or
# typed a popup menu), never framed by the window manager, kept with the host's window.
check_menus() {
  local before first second
  before=$("$probe" toplevels)
  "$probe" click "$editor" 52 39 || fail "the pointer could not click the preset drop-down"
  first=$(wait_new_window "$before" 5) || fail "the preset drop-down did not open"
  # The pointer resting on "Factory ROM", its second line of two, opens the factory presets
  # beside it.
  local all
  all=$("$probe" toplevels)
  "$probe" hover-at "$(field "$first" id)" 20 $(($(field "$first" height) * 3 / 4)) 0 >/dev/null \
    || fail "the pointer could not be moved onto Factory ROM"
  second=$(wait_new_window "$all" 5) || { shoot_screen ardour-editor-menus.png; fail "Factory ROM opened no second level"; }
  echo "first level:  $first"
  echo "second level: $second"
  shoot_screen ardour-editor-menus.png
  local level
  for level in "$first" "$second"; do
    [ "$(field "$level" managed)" = 0 ] || fail "a level of the drop-down is framed by the window manager: $level"
    [ "$(field "$level" override)" = 1 ] || [ "$(field "$level" type)" = _NET_WM_WINDOW_TYPE_POPUP_MENU ] \
      || fail "a level of the drop-down is an ordinary window: $level"
    [ "$(field "$level" transient)" = "$top" ] || fail "a level of the drop-down is not kept with the host's window: $level"
    [ "$(field "$level" input)" = 0 ] || fail "a level of the drop-down would take the keyboard: $level"
  done
  close_popups "$(field "$second" id)" "$(field "$first" id)"
  echo "every level of the preset drop-down is a menu"
}

# A long factory preset chosen from the drop-down: "Vintage Bus Compressor", the ninth of the
# fourteen lines of "Factory ROM". Both levels close on the choice; the title row is kept as a
# picture (ardour-editor-title-row.png) of how the drop-down shows a name longer than itself.
choose_long_preset() {
  local before first second
  before=$("$probe" toplevels)
  "$probe" click "$editor" 52 39 || fail "the pointer could not click the preset drop-down"
  first=$(wait_new_window "$before" 5) || fail "the preset drop-down did not open"
  before=$("$probe" toplevels)
  "$probe" hover-at "$(field "$first" id)" 20 $(($(field "$first" height) * 3 / 4)) 0 >/dev/null \
    || fail "the pointer could not be moved onto Factory ROM"
  second=$(wait_new_window "$before" 5) || fail "Factory ROM opened no second level"
  "$probe" click "$(field "$second" id)" 40 $(($(field "$second" height) * 17 / 28)) \
    || fail "the pointer could not click Vintage Bus Compressor"
  "$probe" gone "$(field "$second" id)" 5 || fail "the factory presets stayed open after the choice"
  "$probe" gone "$(field "$first" id)" 5 || fail "the preset drop-down stayed open after the choice"
  # Away from the drop-down, so that the picture shows no hover.
  "$probe" hover-at "$editor" 163 70 0 >/dev/null || fail "the pointer could not be moved"
  "$probe" changes "$editor" "$top" 0 0 598 52 1 >/dev/null
  "$probe" shot "$top" "$work/chosen.png" || fail "no screenshot"
  local offset=$(($(field "$("$probe" toplevels | grep "^WINDOW $top ")" height) - height))
  convert "$work/chosen.png" -crop "598x52+0+$offset" +repage "$output/ardour-editor-title-row.png" 2>/dev/null \
    && echo "screenshot: $output/ardour-editor-title-row.png"
  # The host counts the choice as a change of its session: saved, it quits without asking.
  save_session
}

# The preset manager ("..." at 109,39) with no file panel: its presets' "Save" opens an error
# window above it, which takes the click on its "Close" button; the manager then closes as usual.
check_error_window() {
  local before manager error
  before=$("$probe" toplevels)
  "$probe" click "$editor" 109 39 || fail "the pointer could not click the preset manager's button"
  manager=$(wait_new_window "$before" 5) || fail "the preset manager did not open"
  echo "preset manager: $manager"
  local id width height
  id=$(field "$manager" id)
  width=$(field "$manager" width)
  height=$(field "$manager" height)
  before=$("$probe" toplevels)
  # The presets' "Save": the last button of the right column's bottom row.
  "$probe" click "$id" $((width - 30)) $((height - 20)) || fail "the pointer could not click Save"
  error=$(wait_new_window "$before" 5) || { shoot_screen ardour-editor-error.png; fail "Save without a file panel opened no error window"; }
  echo "error window: $error"
  shoot_screen ardour-editor-error.png
  "$probe" above "$(field "$error" id)" "$id" || fail "the error window lies under the preset manager"
  [ "$(field "$error" transient)" = "$id" ] || fail "the error window is not kept with the preset manager"
  # Its "Close" button, the last of its bottom row (90 x 24, 14 points in from the right and
  # the bottom edge).
  "$probe" click "$(field "$error" id)" $(($(field "$error" width) - 59)) $(($(field "$error" height) - 26)) \
    || fail "the pointer could not click the error window"
  "$probe" hidden "$(field "$error" id)" 5 || fail "the error window did not take the click on its Close button"
  # The manager lies over the editor now: it closes by the window manager's close button.
  close_window "$id"
  echo "the error window came above the preset manager and took the click"
}

# The hint band moves to the top while the pointer is over its place at the bottom (so that it
# never lies under the pointer), and back to the bottom once the pointer is over the compressor's
# panel: the title row (instance name, MONO, Copy, the colour button) shows again.
title_row() {
  local place row=""
  for place in 100,9 499,12 548,12 586,12; do
    row+="$("$probe" pixel "$editor" "${place%,*}" "${place#*,}");" || return 1
  done
  echo "$row"
}
# Waits seconds at most until the title row is (same) or is not (differs) as given.
wait_title_row() {
  local expected=$1 wanted=$2 seconds=$3 tenths=0 now
  while :; do
    now=$(title_row) || return 1
    if [ "$wanted" = same ]; then [ "$now" = "$expected" ] && return 0; else [ "$now" != "$expected" ] && return 0; fi
    tenths=$((tenths + 1))
    [ $tenths -gt $((seconds * 10)) ] && return 1
    sleep 0.1
  done
}
check_hint_band() {
  local shown
  "$probe" hover-at "$editor" 163 70 0 >/dev/null || fail "the pointer could not be moved"
  shown=$(title_row) || fail "the title row could not be read"
  # Over the band's place at the bottom edge.
  "$probe" hover-at "$editor" 300 470 0 >/dev/null || fail "the pointer could not be moved"
  if ! wait_title_row "$shown" differs 5; then
    "$probe" shot "$top" "$output/ardour-editor-hint-band.png"
    fail "the hint band did not move to the top under the pointer (ardour-editor-hint-band.png)"
  fi
  "$probe" hover-at "$editor" 163 70 0 >/dev/null || fail "the pointer could not be moved"
  if ! wait_title_row "$shown" same 5; then
    "$probe" shot "$top" "$output/ardour-editor-hint-band.png"
    fail "the hint band stayed over the title row after the pointer left it (ardour-editor-hint-band.png)"
  fi
  echo "the hint band went to the top under the pointer and back to the bottom after it left"
}

# Settings (the gear at 538,39), its last button "Global Settings…", and the colour editor (the
# box at 586,12), opened through their buttons: none lacks a colour slot.
check_settings_windows() {
  local log=$1 before settings global colours
  before=$("$probe" toplevels)
  "$probe" click "$editor" 538 39 || fail "the pointer could not click Settings"
  settings=$(wait_new_window "$before" 5) || fail "the settings window did not open"
  before=$("$probe" toplevels)
  "$probe" click "$(field "$settings" id)" $(($(field "$settings" width) / 2)) 218 \
    || fail "the pointer could not click Global Settings"
  global=$(wait_new_window "$before" 5) || { shoot_screen ardour-editor-settings.png; fail "Global Settings did not open"; }
  echo "global settings: $global"
  close_window "$(field "$global" id)"
  "$probe" hidden "$(field "$settings" id)" 0 || close_window "$(field "$settings" id)"
  before=$("$probe" toplevels)
  "$probe" click "$editor" 586 12 || fail "the pointer could not click the colour editor's button"
  colours=$(wait_new_window "$before" 5) || fail "the colour editor did not open"
  echo "colour editor: $colours"
  close_window "$(field "$colours" id)"
  if grep -q "WRONG SLOT INDEX" "$log"; then
    fail "$(grep -c "WRONG SLOT INDEX" "$log") \"WRONG SLOT INDEX\" lines after the settings windows and the colour editor opened"
  fi
  echo "the settings windows and the colour editor lack no colour slot"
}

run_host() {
  local run=$1 log=$work/zem-$1.log
  ZEM_LOG_FILE=$log PATH=$work/bin ardour -n -a "$work/session/kesp.ardour" >"$work/ardour-$run.log" 2>&1 &
  host=$!
  local found
  found=$("$probe" find $width $height "Kesp Compressor" 120) || fail "run $run: no editor window of ${width}x$height in the host's plug-in window"
  read -r _ editor _ parent _ top <<<"$found"
  echo "run $run: editor window $editor inside the host's window $parent (at ${SECONDS} s)"
  require_line "$log" "Editor view created: editor"
  require_line "$log" "Editor attached: X11EmbedWindowID $(printf '0x%x' "$parent")"
  require_line "$log" "Open window on:"
  require_line "$log" "First render time:"
  require_line "$log" "Host run loop: "
  if grep -q "Color not found" "$log"; then fail "run $run: a colour is missing"; fi
  # In a host the editor always has its instance: its parameter connection is made.
  if grep -q "stays unconnected" "$log"; then fail "run $run: the editor did not reach its instance"; fi
  # The host runs the track (its transport started from the keyboard on the first run): the
  # test sine through the plug-in lights the meters.
  local main
  main=$("$probe" named "kesp - Ardour" 10) || fail "run $run: no main window of the host"
  [ "$run" = 1 ] && { "$probe" key "$main" space || fail "run $run: the host took no key"; }
  # What the host shows in the editor's area settles within seconds: compared until it
  # agrees, for 30 seconds at most (a picture still being written is read again).
  local compared status tenths=0
  while :; do
    compared=$("$probe" compare "$editor" "$top" "$reference")
    status=$?
    [ $status -eq 0 ] && break
    tenths=$((tenths + 5))
    [ $tenths -gt 300 ] && break
    sleep 0.5
  done
  echo "run $run: $compared"
  local shot=$output/ardour-editor.png
  [ "$run" = 1 ] || shot=$output/ardour-editor-reopened.png
  mkdir -p "$output"
  "$probe" shot "$top" "$shot" || fail "no screenshot"
  echo "screenshot: $shot"
  [ $status -eq 0 ] || fail "run $run: the editor's area does not show the editor's panels and places: $compared"
  # The gain-reduction meter (its place in the editor at 490,102, 14 x 146) moves with the audio.
  local moving
  moving=$("$probe" changes "$editor" "$top" 490 102 14 146 2) || fail "run $run: the meter could not be read"
  echo "run $run: gain-reduction meter $moving"
  [ "$moving" = "CHANGES changed" ] || fail "run $run: the gain-reduction meter did not move with the audio"
  [ "$run" = 1 ] && { "$probe" key "$main" space || fail "run $run: the host took no key"; }
  check_places
  [ "$run" = 1 ] && check_knobs
  [ "$run" = 2 ] && choose_long_preset
  if [ "$run" = 1 ]; then
    check_menus
    check_error_window
    check_hint_band
    check_settings_windows "$log"
  fi
  # Frames come from the host's loop: the pointer along the title bar ends on the colour
  # editor's button, whose hover colour fades in through the editor's timers.
  local hovered
  hovered=$("$probe" hover "$editor" 12 10) || fail "run $run: the pointer could not be moved"
  echo "run $run: $hovered"
  [ "$hovered" = "HOVER changed" ] || fail "run $run: the editor did not repaint under the pointer"
  # Closing the host's plug-in window hides it, and the editor with it.
  "$probe" close "$top" || fail "run $run: the host's window did not take the close"
  "$probe" hidden "$editor" 10 || fail "run $run: the editor stayed visible"
  # Quitting the host removes the editor and lets go of the host's run loop.
  "$probe" control-key "$main" q || fail "run $run: the host took no key"
  local tenths=0
  while kill -0 "$host" 2>/dev/null; do
    tenths=$((tenths + 1))
    [ $tenths -gt 600 ] && fail "run $run: the host did not quit"
    sleep 0.1
  done
  wait "$host"
  local status=$?
  host=
  [ $status -eq 0 ] || fail "run $run: the host ended with status $status"
  require_line "$log" "Editor removed"
  require_line "$log" "Host run loop: handlers unregistered"
  require_line "$log" "Finalizing application..."
  # Nothing the editor drew in the host's window missed a colour or a colour slot.
  if grep -q "Color not found" "$log"; then fail "run $run: a colour is missing"; fi
  if grep -q "WRONG SLOT INDEX" "$log"; then fail "run $run: a view lacks a colour slot"; fi
}

run_host 1
check_dragged_threshold
# The session opens with the editor again in a new host.
run_host 2
echo "PASSED (in ${SECONDS} s)"
