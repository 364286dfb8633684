#!/usr/bin/env bash
# Makes docs/editor.png anew: builds the test program in the plain tree (build/test, the flags
# of scripts/test.sh), runs the editor's run-through under a private Xvfb ("Drum Slam" with live
# meters and spectrum) and copies the window's picture into docs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
ZEM_BUILD_TARGET=zem_tests bash "$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DZEM_WERROR=ON
picture="$root/build/test-output/editor-x.png"
rm -f "$picture"
"$root/build/test/tests/zem_tests" --gtest_filter=CUserInterfaceRunThrough.UnderXDrumSlamPlaysWithLiveMetersAndSpectrum
if [ ! -s "$picture" ]; then
  echo "no picture: the test skipped (is Xvfb installed?)" >&2
  exit 1
fi
mkdir -p "$root/docs"
cp "$picture" "$root/docs/editor.png"
echo "Wrote $root/docs/editor.png"
