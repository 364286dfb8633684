#!/usr/bin/env bash
# A measurement, not a test of the suite: in Ardour 7.3, a track "Voice" keys the compressor on a
# track "Music" through the plug-in's side-chain input, with the key source Int and Ext; the
# Music track's output peak is printed for both, and Ext must duck it by 3 dB or more.
# Ardour 7.3's Lua cannot give a plug-in a side-chain input (the mixer's "Pin Connections…"
# window does): it goes into the saved session the way Ardour itself writes it, the insert's
# "sidechain" processor with its pins on the plug-in's inputs 3 and 4. The key source Ext is
# picked by a click on the editor's key source button inside Ardour's own plug-in window (on a
# private X server with a window manager, the session saved with Control+S) when the editor
# probe is given; without it, it is written into the plug-in's component state.
# Usage: ardour-sidechain.sh BUNDLE.vst3 CLASS-ID [PROBE]
set -uo pipefail

bundle=$(realpath "$1")
class_id=$2
probe=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ardour-common.sh"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
require_ardour_lua

work=$(mktemp -d)
xvfb= wm= host=
trap 'kill $host $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
home=$work/home
make_ardour_home "$home"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f "$bundle" >"$work/scan.log" 2>&1
export VST3_PATH
VST3_PATH=$(dirname "$bundle")
if ! timeout 120 ardour7-lua -- "$here/ardour-sidechain.lua" create "$work/int" "$class_id" >"$work/create.log" 2>&1 ||
    ! grep -q CREATE-DONE "$work/create.log"; then
  cat "$work/scan.log" "$work/create.log"
  echo "FAILED: the session could not be made"
  exit 1
fi
cp -r "$work/int" "$work/ext"

read -r _ route processor < <(grep '^IDS ' "$work/create.log")
python3 - "$work/int/sidechain.ardour" "$work/ext/sidechain.ardour" "$([ -n "$probe" ] && echo P-$route-$processor)" <<'PY'
import base64, re, struct, sys, zlib

INSERT = r'<Processor id="\d+" name="Kesp Compressor"[^>]*type="vst3"[^>]*>'
SIDECHAIN = '''<Processor id="900001" name="Music/Kesp Compressor" active="1" user-latency="0" use-user-latency="0" own-input="1" own-output="0" type="sidechain">
          <IO name="Music/Kesp Compressor" id="900002" direction="Input" default-type="audio" user-latency="0">
            <Port type="audio" name="Music/Kesp Compressor/audio_in 1"><Connection other="Voice/audio_out 1"/></Port>
            <Port type="audio" name="Music/Kesp Compressor/audio_in 2"><Connection other="Voice/audio_out 2"/></Port>
          </IO>
        </Processor>
        '''

def with_sidechain(xml):
    insert = re.search(INSERT, xml)
    head, tail = xml[:insert.end()], xml[insert.end():]
    tail = tail.replace('<ConfiguredInput>\n          <Channels type="audio" count="2"/>',
                        '<ConfiguredInput>\n          <Channels type="audio" count="4"/>', 1)
    tail = tail.replace('<Channelmap type="audio" from="1" to="1"/>\n        </InputMap-0>',
                        '<Channelmap type="audio" from="1" to="1"/>\n          <Channelmap type="audio" from="2" to="2"/>\n'
                        '          <Channelmap type="audio" from="3" to="3"/>\n        </InputMap-0>', 1)
    return head + '\n        ' + SIDECHAIN + tail.lstrip()

# The component state: a block "aprs" (id, inflated size, Adler-32 of the size; zlib data) of
# the preset record, in which the value "modKespCompressor.keysrc" holds its name, a storage
# header (version, element size 1, type 0 = real, group count) and per group a count and doubles.
def key_source_ext(state):
    ident, size, _ = struct.unpack_from('<III', state, 0)
    record = bytearray(zlib.decompress(state[12:]))
    key = b'modKespCompressor.keysrc'
    at = record.find(key)
    changed = 0
    while at >= 0:
        p = at + len(key) + 4
        p += 4 + struct.unpack_from('<I', record, p)[0]
        _, element_size, data_type, groups = struct.unpack_from('<iiii', record, p)
        assert element_size == 1 and data_type == 0
        p += 16
        for _ in range(groups):
            count = struct.unpack_from('<i', record, p)[0]
            p += 4
            for _ in range(count):
                struct.pack_into('<d', record, p, 1.0)
                p += 8
        changed += 1
        at = record.find(key, p)
    assert changed > 0, 'no key source in the state'
    head = struct.pack('<II', ident, len(record))
    return head + struct.pack('<I', zlib.adler32(head[4:8], 1)) + zlib.compress(bytes(record))

# Ardour's chunk: "VST3", version, class id (32 characters), offset of the list; the data; "List",
# count, entries (id, offset, size): "Comp" is the component's state.
def chunk_with_ext(chunk):
    raw = base64.b64decode(chunk)
    list_at = struct.unpack_from('<q', raw, 40)[0]
    count = struct.unpack_from('<i', raw, list_at + 4)[0]
    entries = []
    for i in range(count):
        ident, offset, size = struct.unpack_from('<4sqq', raw, list_at + 8 + 20 * i)
        data = raw[offset:offset + size]
        entries.append((ident, key_source_ext(data) if ident == b'Comp' else data))
    out = bytearray(raw[:48])
    table = []
    for ident, data in entries:
        table.append((ident, len(out), len(data)))
        out += data
    struct.pack_into('<q', out, 40, len(out))
    out += b'List' + struct.pack('<i', len(table))
    for ident, offset, size in table:
        out += struct.pack('<4sqq', ident, offset, size)
    return base64.b64encode(bytes(out)).decode()

# With the name of the plug-in's window, the editor picks Ext in the Ext session (opened with that
# window shown, marked below); without it the state says Ext.
window = sys.argv[3]
for path, ext in ((sys.argv[1], False), (sys.argv[2], True)):
    xml = with_sidechain(open(path).read())
    if ext and not window:
        found = re.search(INSERT + r'.*?<chunk>\s*([^<\s]*)\s*</chunk>', xml, re.S)
        xml = xml[:found.start(1)] + chunk_with_ext(found.group(1)) + xml[found.end(1):]
    open(path, 'w').write(xml)
PY
[ $? -eq 0 ] || { echo "FAILED: the sessions could not be given the side-chain"; exit 1; }
if [ -n "$probe" ]; then
  show_window_on_load "$work/ext/sidechain.ardour" "P-$route-$processor" \
    || { echo "FAILED: the sessions could not be given the side-chain"; exit 1; }
fi

# Ardour's GUI on an X server of its own with a window manager: the editor's key source button
# (its centre at 34,299 in the editor) clicked from Int to Ext, the session saved, Ardour quit.
pick_ext_in_the_editor() {
  command -v Xvfb >/dev/null && command -v openbox >/dev/null && command -v ardour >/dev/null \
    || { echo "no Xvfb, openbox or Ardour's GUI"; return 1; }
  # Without the X server within 10 s the host's editor is not found below.
  start_x_server
  local tenths=0
  start_window_manager || { echo "the window manager did not start"; return 1; }
  write_ardour_config "$home"
  ardour -n -a "$work/ext/sidechain.ardour" >"$work/ardour.log" 2>&1 &
  host=$!
  local found editor main before
  found=$("$probe" find 598 476 "Kesp Compressor" 120) || { echo "no editor in the host's plug-in window"; return 1; }
  read -r _ editor _ <<<"$found"
  main=$("$probe" named "sidechain - Ardour" 10) || { echo "no main window of the host"; return 1; }
  before=$(md5sum <"$work/ext/sidechain.ardour")
  "$probe" click "$editor" 34 299 || { echo "the pointer could not click the key source"; return 1; }
  sleep 1
  main=$("$probe" named "*sidechain - Ardour" 5) || main=$("$probe" named "sidechain - Ardour" 5)
  "$probe" control-key "$main" s || { echo "the host took no Control+S"; return 1; }
  tenths=0
  while [ "$(md5sum <"$work/ext/sidechain.ardour")" = "$before" ] && [ $tenths -lt 200 ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  [ $tenths -lt 200 ] || { echo "the host did not save the session"; return 1; }
  "$probe" control-key "$main" q
  tenths=0
  while kill -0 "$host" 2>/dev/null && [ $tenths -lt 600 ]; do sleep 0.1; tenths=$((tenths + 1)); done
  kill "$host" "$wm" "$xvfb" 2>/dev/null
  wait 2>/dev/null
  host= wm= xvfb=
  echo "the editor's key source clicked to Ext and the session saved"
}
if [ -n "$probe" ] && ! pick_ext_in_the_editor; then
  tail -n 20 "$work/ardour.log" 2>/dev/null
  echo "FAILED: Ext could not be picked in the editor"
  exit 1
fi

declare -A level
for source in int ext; do
  timeout 120 ardour7-lua -- "$here/ardour-sidechain.lua" measure "$work/$source" >"$work/$source.log" 2>&1
  level[$source]=$(awk '$1 == "LEVEL" && $2 == "Music" { print $3 }' "$work/$source.log")
  if [ -z "${level[$source]}" ]; then
    cat "$work/$source.log"
    echo "FAILED: no level of the Music track with the key source $source"
    exit 1
  fi
done
printf 'Music track peak, keyed by Voice through the side-chain input: Int %.2f dBFS, Ext %.2f dBFS\n' \
  "${level[int]}" "${level[ext]}"
if ! awk -v a="${level[int]}" -v b="${level[ext]}" 'BEGIN { exit !(b < a - 3.0) }'; then
  echo "FAILED: the key source Ext did not duck the track"
  exit 1
fi
echo "DUCKED"
