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

trap 'declare -F stop_private_display > /dev/null && stop_private_display; rm -rf "$work"' EXIT
private_display_home="$work"
source tools/private-display.sh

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
