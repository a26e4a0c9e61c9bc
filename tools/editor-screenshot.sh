#!/usr/bin/env bash
# Opens the built plug-in's editor with our command-line host, in a window on a private Xvfb display
# with openbox, at the default "sizeRatio" 0.35 (SIZE_RATIO changes it), and saves what the X server
# shows of it to docs/editor.png, and a crop of the small-knob row at twice its size (every screen
# pixel drawn as 2 x 2) to docs/editor-small-knobs-2x.png.
# The plug-in's view is a separate X window embedded into the host's, so the picture is taken from
# the X server (ImageMagick's import), not from a JUCE snapshot of the host's window.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-release}
out=${1:-docs/editor.png}
crop_out=${2:-docs/editor-small-knobs-2x.png}
ratio=${SIZE_RATIO:-0.35}

# An existing build folder (a test build, say) is used as it is configured.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDROMLITH_BUILD_TESTS=OFF -DDROMLITH_BUILD_BENCHMARKS=OFF > /dev/null
fi
cmake --build "$build_dir" --target Dromlith3_VST3 DromlithHost -j "${JOBS:-3}"

work=$(mktemp -d /tmp/dromlith-shot-XXXXXX)

trap 'declare -F stop_private_display > /dev/null && stop_private_display; rm -rf "$work"' EXIT
private_display_home="$work"
source tools/private-display.sh

# A private HOME and settings folder holding "sizeRatio": at 0.35 the editor opens at 892 x 359.
mkdir -p "$work/settings"
cat > "$work/settings/Dromlith3.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="sizeRatio" val="$ratio"/>
</PROPERTIES>
XML

HOME="$work" DROMLITH3_SETTINGS_DIR="$work/settings" \
    "$build_dir/DromlithHost_artefacts/Release/DromlithHost" \
    --plugin "$build_dir/Dromlith3_artefacts/Release/VST3/Dromlith3.vst3" \
    --editor-screenshot "$out" --editor-ms 2000

# The small-knob row (design x 1480 to 2260, y 800 to 1028), each screen pixel as 2 x 2.
width=$(identify -format '%w' "$out")
awk -v w="$width" 'BEGIN { r = w / 2551; printf "%d %d %d %d\n", 780 * r, 228 * r, 1480 * r, 800 * r }' |
    { read -r cw ch cx cy; convert "$out" -crop "${cw}x${ch}+${cx}+${cy}" +repage -filter point -resize 200% "$crop_out"; }
