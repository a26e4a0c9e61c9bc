#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Xvfb with a window manager, with HOME in a
# fresh temporary folder so that no test touches the real user's files.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh

build_dir=${BUILD_DIR:-build-tests}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build_dir" -j "$(nproc)"

test_home=$(mktemp -d /tmp/dromlith-home-XXXXXX)
# The editor's shared settings file goes here instead of /var (see editor/EditorSettings.h).
export DROMLITH3_SETTINGS_DIR="$test_home/common-settings"

# A display of our own: Xvfb plus openbox (JUCE's first window needs the atoms a window manager
# creates; on a bare Xvfb it dies with BadAtom).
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
    rm -rf "$test_home"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
    xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo > /dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }

HOME="$test_home" openbox > /dev/null 2>&1 &
wm_pid=$!
sleep 0.5

cd "$build_dir"
HOME="$test_home" ctest --output-on-failure -j "$(nproc)" --timeout 1500
