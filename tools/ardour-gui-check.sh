#!/usr/bin/env bash
# Drives Debian's Ardour 7 GUI with the built Dromlith3 bundle as a mixing engineer would, on a
# private display (Xvfb + openbox), and checks that Ardour stays up: the plug-in window is closed
# with its title-bar button and reopened from the mixer strip ROUNDS times (the preset drop-down
# opened and a press outside it each time), then for HUNT_SECONDS the window is opened, its valve
# buttons T, P1 and P2 clicked 30 ms apart, the session saved with Ctrl+S and the window closed.
# Not part of CI: it takes minutes and depends on Ardour's window layout (see the offsets below).
#
#   bash tools/ardour-gui-check.sh [BUNDLE]      ROUNDS=200 HUNT_SECONDS=600 by default
#
# HOME is a fresh temporary folder with the bundle in its .vst3 (never the user's). Ardour runs on
# its Dummy backend. ARDOUR_GUI_CHECK_KEEP=1 keeps the folder (session, Ardour's log) afterwards.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bundle=${1:-${BUILD_DIR:-build-tests}/Dromlith3_artefacts/Release/VST3/Dromlith3.vst3}
[[ $bundle != /* ]] && bundle="$repo/$bundle"
rounds=${ROUNDS:-200}
hunt_seconds=${HUNT_SECONDS:-600}

if [ ! -f "$bundle/Contents/x86_64-linux/Dromlith3.so" ]; then
    echo "No Dromlith3 bundle at $bundle" >&2
    exit 2
fi

bash "$repo/tools/deps.sh" ardour xvfb openbox x11-utils xdotool || exit 2

work=$(mktemp -d /tmp/dromlith-ardour-gui-XXXXXX)
source "$repo/tools/ardour/private-home.sh"
ardour_private_home "$work" "$bundle"
mkdir -p "$XDG_CONFIG_HOME/ardour7"

ardour_pid=""
cleanup() {
    [ -n "$ardour_pid" ] && kill "$ardour_pid" 2> /dev/null
    declare -F stop_private_display > /dev/null && stop_private_display
    if [ "${ARDOUR_GUI_CHECK_KEEP:-0}" = 1 ]; then echo "Kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The scanner's cache, and a session with one track holding the plug-in (tools/ardour/session.lua).
LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
    ARDOUR_DLL_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Dromlith3.vst3" \
    > "$work/scan.log" 2>&1
(cd "$work" && timeout 120 ardour7-lua "$repo/tools/ardour/session.lua" create "$work/session" gui "$work/params.txt") \
    > "$work/create.log" 2>&1
if ! grep -q "^RESULT saved PASS" "$work/create.log"; then
    echo "FAIL setup: no session with the plug-in: $(tail -n 3 "$work/create.log" | tr '\n' '|')"
    exit 1
fi

# No first-run wizard; the Dummy backend shown and started without the Audio/MIDI Setup dialog.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

private_display_home="$HOME"
source "$repo/tools/private-display.sh"

(cd "$work" && exec ardour -n -a "$work/session/gui.ardour") > "$work/ardour.log" 2>&1 &
ardour_pid=$!

alive() { kill -0 "$ardour_pid" 2> /dev/null; }

fail() { # message
    echo "FAIL $1"
    if ! alive; then
        wait "$ardour_pid"
        echo "Ardour exited with status $?; its last lines:"
    fi
    grep -v "^ALSA lib" "$work/ardour.log" | tail -n 8
    exit 1
}

# Waits until COMMAND succeeds, up to SECONDS, while Ardour lives.
wait_for() { # seconds command...
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        alive || return 1
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}

main_window() { xdotool search --onlyvisible --name "^gui - Ardour$" 2> /dev/null | head -n 1; }
plugin_window() { xdotool search --onlyvisible --name "Dromlith3 \(by Brenvik\)" 2> /dev/null | head -n 1; }
plugin_shown() { [ -n "$(plugin_window)" ]; }
plugin_hidden() { [ -z "$(plugin_window)" ]; }
main_shown() { [ -n "$(main_window)" ]; }

# Positions as xdotool reports them for a window (its client area, moved by the frame's title bar).
origin() { # window -> "x y"
    xdotool getwindowgeometry "$1" | awk '/Position/ { split ($2, p, ","); print p[1], p[2] }'
}

# Clicks at OFFSET from window W's reported position. The offsets were measured on Ardour 7.3's
# default layout at 1920 x 1080 (main window with the mixer tab, plug-in window with its toolbar).
click_at() { # window dx dy [clicks]
    local x y
    read -r x y <<< "$(origin "$1")"
    xdotool mousemove $((x + $2)) $((y + $3)) click --repeat "${4:-1}" --delay 80 1
}

wait_for 120 main_shown || fail "Ardour's main window never appeared"
main=$(main_window)
click_at "$main" 1324 51 # the Mix tab
sleep 2

open_plugin() {
    click_at "$main" 329 186 2 # double-click on Dromlith3 in the strip's processor box
    wait_for 20 plugin_shown || fail "round $1: the plug-in window did not open"
}

close_plugin() {
    click_at "$(plugin_window)" 880 -31 # the title bar's close button
    wait_for 20 plugin_hidden || fail "round $1: the plug-in window did not close"
}

start=$SECONDS
for ((round = 1; round <= rounds; ++round)); do
    open_plugin "$round"
    sleep 0.3
    click_at "$(plugin_window)" 362 40 # the preset drop-down
    sleep 0.3
    click_at "$main" 801 580 # a press outside it, on the mixer's empty area
    sleep 0.2
    close_plugin "$round"
    alive || fail "round $round: Ardour died"
done
echo "PASS close and reopen: $rounds rounds in $((SECONDS - start)) s, Ardour up"

start=$SECONDS
hunts=0
while [ $((SECONDS - start)) -lt "$hunt_seconds" ]; do
    hunts=$((hunts + 1))
    open_plugin "hunt $hunts"
    plugin=$(plugin_window)
    for dx in 204 257 309; do # T, P1, P2
        click_at "$plugin" "$dx" 310
        sleep 0.03
    done
    xdotool key ctrl+s
    close_plugin "hunt $hunts"
    alive || fail "hunt $hunts: Ardour died"
done
echo "PASS hunt: $hunts rounds in $((SECONDS - start)) s, Ardour up"

if grep -q "X Window System error" "$work/ardour.log"; then
    fail "Ardour reported an X error"
fi
