#!/usr/bin/env bash
# Builds the plug-in (Release), installs the bundle into ~/.vst3, then loads the installed bundle
# with our command-line host, prints what a host sees and renders a short test signal through it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh

build_dir=${BUILD_DIR:-build-release}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDROMLITH_BUILD_TESTS=OFF -DDROMLITH_BUILD_BENCHMARKS=OFF > /dev/null
# The compiler's own lines go to a log; the terminal shows each finished target, and on a failure
# the errors.
log="$build_dir/install-build.log"
echo "Building the plug-in and the host (log: $log)"
if ! cmake --build "$build_dir" --target Dromlith3_VST3 DromlithHost -j "$(nproc)" 2>&1 \
        | tee "$log" | grep --line-buffered -E '^\[ *[0-9]+%\] Built target'; then
    grep -E -A5 'error:|Error [0-9]+' "$log" | head -80
    echo "The build failed; the whole output is in $log" >&2
    exit 1
fi
warnings=$(grep -c 'warning:' "$log" || true)
[ "$warnings" -gt 0 ] && echo "The build gave $warnings compiler warnings (see $log)"

bundle="$build_dir/Dromlith3_artefacts/Release/VST3/Dromlith3.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Dromlith3.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Dromlith3.vst3"

host="$build_dir/DromlithHost_artefacts/Release/DromlithHost"
"$host" --plugin "$HOME/.vst3/Dromlith3.vst3" --info

out="$HOME/Dromlith3-demo.wav"
"$host" --plugin "$HOME/.vst3/Dromlith3.vst3" --render "$out" --signal sine --frequency 220 --level 0.5 --seconds 2 --rate 48000
echo "Wrote a 2 s, 220 Hz sine rendered through Dromlith3 to $out"
