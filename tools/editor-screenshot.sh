#!/usr/bin/env bash
# Opens the built plug-in's editor with our command-line host, in a window on a private Xvfb display
# with openbox, at "sizeRatio" 0.5, and saves what the X server shows of it to docs/editor.png.
# The plug-in's view is a separate X window embedded into the host's, so the picture is taken from
# the X server (ImageMagick's import), not from a JUCE snapshot of the host's window.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-release}
out=${1:-docs/editor.png}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDROMLITH_BUILD_TESTS=OFF -DDROMLITH_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build_dir" --target Dromlith3_VST3 DromlithHost -j 4

work=$(mktemp -d /tmp/dromlith-shot-XXXXXX)

display_number=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$(( display_number + 1 ))
done
export DISPLAY=":$display_number"

Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2> /dev/null || true
    kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
    xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done

HOME="$work" openbox > /dev/null 2>&1 &
wm_pid=$!
sleep 0.5

# A private HOME and settings folder holding "sizeRatio" 0.5: the editor opens at 1275 x 514.
mkdir -p "$work/settings"
cat > "$work/settings/Dromlith3.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="sizeRatio" val="0.5"/>
</PROPERTIES>
XML

HOME="$work" DROMLITH3_SETTINGS_DIR="$work/settings" \
    "$build_dir/DromlithHost_artefacts/Release/DromlithHost" \
    --plugin "$build_dir/Dromlith3_artefacts/Release/VST3/Dromlith3.vst3" \
    --editor-screenshot "$out" --editor-ms 2000
