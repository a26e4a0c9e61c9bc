# Sourced by our scripts: starts a private Xvfb display with the openbox window manager and exports
# DISPLAY, and the window manager's process id as PRIVATE_DISPLAY_WM_PID. JUCE's first top-level
# window needs the atoms a window manager creates; on a bare Xvfb it dies with BadAtom. The caller
# sets private_display_home (openbox's HOME) before sourcing, and calls stop_private_display when
# done (for example from its EXIT trap).

display_number=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$(( display_number + 1 ))
done
export DISPLAY=":$display_number"

Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!

stop_private_display() {
    # A test may have left it stopped (SIGSTOP): it acts on no end signal until continued.
    [ -n "${wm_pid:-}" ] && kill -CONT "$wm_pid" 2> /dev/null && kill "$wm_pid" 2> /dev/null || true
    kill "$xvfb_pid" 2> /dev/null || true
}

for _ in $(seq 1 100); do
    xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo > /dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; stop_private_display; exit 1; }

HOME="$private_display_home" openbox > /dev/null 2>&1 &
wm_pid=$!
# Tests that stage the window manager's races hold it still by this id.
export PRIVATE_DISPLAY_WM_PID=$wm_pid

# Ready once openbox announces itself on the root window (its atoms exist then); a fixed pause
# was too short on a loaded machine.
for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
    sleep 0.05
done
