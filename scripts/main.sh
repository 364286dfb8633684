#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in bundle and kesp-render (not the
# tests or benchmarks), installs the bundle, makes the demo file and renders it through the
# plug-in, printing what changed.
#   scripts/main.sh             installs into a temporary HOME's ~/.vst3 (removed afterwards)
#   scripts/main.sh --install   installs into your own ~/.vst3, with the helpers the editor
#                               calls at run time (zenity, xdg-utils) when missing
# KESP_BUILD_JOBS=N limits the build to N jobs (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
install_for_real=0
for arg in "$@"; do
  case "$arg" in
    --install) install_for_real=1 ;;
    *) echo "usage: scripts/main.sh [--install]" >&2; exit 2 ;;
  esac
done

if [ "$install_for_real" = 1 ]; then
  bash "$root/scripts/install-deps.sh" --runtime
else
  bash "$root/scripts/install-deps.sh"
fi

build="$root/build/release"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
echo "== Building the plug-in bundle and kesp-render ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${KESP_BUILD_JOBS:-$(nproc)}" --target kesp_vst3 kesp-render
render="$build/tools/kesp-render/kesp-render"

echo "== Installing the bundle"
install_home=$HOME
if [ "$install_for_real" != 1 ]; then
  install_home=$(mktemp -d)
  trap 'rm -rf "$install_home"' EXIT
fi
HOME="$install_home" "$render" install --plugin "$build/Kesp Compressor.vst3"
bundle="$install_home/.vst3/Kesp Compressor.vst3"
if [ "$install_for_real" = 1 ]; then
  echo "It stays there: VST3 hosts (Ardour, Bitwig, Reaper, ...) find it in ~/.vst3 at their next scan."
else
  echo "That folder is a temporary HOME for this run only and is deleted when the script ends."
  echo "To install for good (into your own ~/.vst3): bash scripts/main.sh --install"
fi

demo="$root/build/demo"
mkdir -p "$demo"
echo "== Making the demo file"
"$render" --generate drums --force "$demo/demo.wav"

# The factory preset when the bank has it; the same kind of setting by hand otherwise.
settings=(--preset "Drum Slam")
if ! "$render" --plugin "$bundle" --list-presets 2>/dev/null | grep -q "Drum Slam"; then
  settings=(--param "1Thresh=-30" --param "1Ratio=8:1" --param "1Attack=1" --param "1Releas=60" --param "1OGain=2")
fi
echo "== Rendering it through Kesp Compressor: ${settings[*]}"
"$render" --plugin "$bundle" "${settings[@]}" --force "$demo/demo.wav" "$demo/demo-kesp.wav"
echo
echo "Before: $demo/demo.wav"
echo "After:  $demo/demo-kesp.wav"
cat <<'TEXT'

What the report's rows mean:
  Setting      each setting as the plug-in reads it back after the render applied it.
  Input/Output the files, their rate, channels and length.
  Latency      the plug-in's reported delay, taken out of the output so it lines up with the input.
  Tail         how long the output runs on after the input ends, as the plug-in reports it.
  Peak, RMS    per channel in dBFS, before and after, and their change.
  Gain change  output RMS over input RMS across the whole file, then the same ratio in each
               10 ms window where the input is not near silence (above -50 dBFS): "deepest" is
               the strongest reduction a listener meets (on the hits), "highest" the most the
               output rises above the input (between hits, where the gain recovers and the
               make-up gain lifts the quiet decay).
  Speed        seconds of audio rendered per second of wall time.
TEXT
