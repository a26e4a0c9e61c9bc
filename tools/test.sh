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

# A display of our own, Xvfb with a window manager.
trap 'declare -F stop_private_display > /dev/null && stop_private_display; rm -rf "$test_home"' EXIT
private_display_home="$test_home"
source tools/private-display.sh

cd "$build_dir"
HOME="$test_home" ctest --output-on-failure -j "$(nproc)" --timeout 1500
