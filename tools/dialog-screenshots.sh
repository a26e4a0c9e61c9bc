#!/usr/bin/env bash
# Pictures of the save, delete and About dialogs and of the preset drop-down over the real editor:
# opens the built plug-in's editor with our command-line host on a private Xvfb display with
# openbox, at the default "sizeRatio" 0.35, clicks the button with xdotool and saves what the X
# server shows (ImageMagick's import) to docs/dialog-save.png, docs/dialog-delete.png,
# docs/dialog-about.png and docs/preset-dropdown.png. The host is started afresh for each picture.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-release}
out_dir=${1:-docs}

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDROMLITH_BUILD_TESTS=OFF -DDROMLITH_BUILD_BENCHMARKS=OFF > /dev/null
fi
cmake --build "$build_dir" --target Dromlith3_VST3 DromlithHost -j "${JOBS:-3}"

work=$(mktemp -d /tmp/dromlith-dialogs-XXXXXX)
host_pid=
trap '[ -n "$host_pid" ] && kill "$host_pid" 2> /dev/null; declare -F stop_private_display > /dev/null && stop_private_display; rm -rf "$work"' EXIT
private_display_home="$work"
source tools/private-display.sh

mkdir -p "$work/settings"
cat > "$work/settings/Dromlith3.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="sizeRatio" val="0.35"/>
</PROPERTIES>
XML

# The top-level windows on the display, one "id size+x+y" a line.
top_windows() {
    xwininfo -root -children 2> /dev/null | awk '$1 ~ /^0x/ { print $1, $(NF - 1) }'
}

# The geometry "WxH+X+Y" of the editor's own X window: the innermost one named after the plug-in.
editor_geometry() {
    xwininfo -root -tree 2> /dev/null |
        awk '/"Dromlith3"/ { n = match ($0, /[^ ]/); if (n > depth) { depth = n; g = $(NF - 1) " " $NF } } END { print g }'
}

# Opens the editor, clicks design point (x, y) of the 2551 x 1028 grid, waits for the new window the
# click opens (of the size WxH when given) and saves the screen round the editor to the file. Fails
# when the click opens nothing, so a picture never shows the bare editor.
shot() {
    local design_x=$1 design_y=$2 file=$3 expected_size=${4:-} geometry= previous= stable=0

    HOME="$work" DROMLITH3_SETTINGS_DIR="$work/settings" \
        "$build_dir/DromlithHost_artefacts/Release/DromlithHost" \
        --plugin "$build_dir/Dromlith3_artefacts/Release/VST3/Dromlith3.vst3" \
        --editor-screenshot "$work/unused.png" --editor-ms 60000 > "$work/host.log" 2>&1 &
    host_pid=$!

    # Wait until the window manager has placed the editor: the same geometry three times running.
    for _ in $(seq 1 300); do
        geometry=$(editor_geometry)
        if [ -n "$geometry" ] && [ "$geometry" = "$previous" ]; then
            stable=$(( stable + 1 ))
            [ "$stable" -ge 3 ] && break
        else
            stable=0
        fi
        previous=$geometry
        sleep 0.2
    done
    [ "$stable" -ge 3 ] || { echo "the editor did not open (or never settled)" >&2; exit 1; }
    sleep 0.5

    local size=${geometry%% *} position=${geometry#* }
    local w=${size%%x*} h=${size#*x}
    h=${h%%+*}
    position=${position#+}
    local x0=${position%%+*} y0=${position#*+}

    local before opened=
    before=$(top_windows)
    xdotool mousemove $(( x0 + design_x * w / 2551 )) $(( y0 + design_y * w / 2551 )) click 1

    for _ in $(seq 1 50); do
        opened=$(top_windows | grep -vxF "$before" | awk -v want="$expected_size" 'want == "" || index ($2, want "+") == 1 { print; exit }' || true)
        [ -n "$opened" ] && break
        sleep 0.1
    done
    [ -n "$opened" ] || { echo "$file: the click opened no window${expected_size:+ of $expected_size}; no picture taken" >&2; exit 1; }
    sleep 1

    import -window root -crop "$(( w + 40 ))x$(( h + 40 ))+$(( x0 - 20 ))+$(( y0 - 20 ))" +repage "$out_dir/$file"
    echo "$out_dir/$file"

    kill "$host_pid" 2> /dev/null || true
    wait "$host_pid" 2> /dev/null || true
    host_pid=
}

# Every styled dialog here is 380 x 260.
shot 1805 74 dialog-save.png 380x260      # the save button
shot 1897 74 dialog-delete.png 380x260    # the delete button
shot 101 82 dialog-about.png 380x260      # the maker's logo
shot 1046 77 preset-dropdown.png          # the preset name
