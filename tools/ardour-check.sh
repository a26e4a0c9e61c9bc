#!/usr/bin/env bash
# Checks the built Dromlith3 bundle in a real DAW, Debian's Ardour 7, headless through ardour7-lua on
# Ardour's Dummy audio backend (no sound server to start): the plug-in is found and instantiated,
# its parameters survive a session save and reload, a session whose saved plug-in state is damaged
# still loads and plays, and a sine played through it comes out finite and changed. Each check prints a PASS
# or FAIL line; the script exits non-zero on any FAIL. Not part of CI.
#
#   bash tools/ardour-check.sh [BUNDLE]
#
# BUNDLE defaults to $BUILD_DIR/Dromlith3_artefacts/Release/VST3/Dromlith3.vst3 (BUILD_DIR defaults
# to build-tests). HOME is a fresh temporary folder and the bundle is copied into its .vst3, so
# neither Ardour nor the plug-in touches the user's files. Every Ardour run is bounded by
# ARDOUR_CHECK_TIMEOUT seconds (60). ARDOUR_CHECK_KEEP=1 keeps the temporary folder (sessions,
# logs) for a look afterwards.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-build-tests}
bundle=${1:-$build_dir/Dromlith3_artefacts/Release/VST3/Dromlith3.vst3}
# A relative path is taken from the current folder, or else from the repository's.
if [[ $bundle != /* ]]; then
    if [ -e "$bundle" ]; then bundle="$PWD/$bundle"; else bundle="$repo/$bundle"; fi
fi
step_timeout=${ARDOUR_CHECK_TIMEOUT:-60}
ardour_lib=/usr/lib/ardour7

if [ ! -f "$bundle/Contents/x86_64-linux/Dromlith3.so" ]; then
    echo "No Dromlith3 bundle at $bundle" >&2
    exit 2
fi

# Ardour 7 (ardour7-lua, its VST3 scanner and the Dummy backend) and python3 for the helpers.
bash "$repo/tools/deps.sh" ardour python3 || exit 2

work=$(mktemp -d /tmp/dromlith-ardour-XXXXXX)
if [ "${ARDOUR_CHECK_KEEP:-0}" = 1 ]; then
    trap 'echo "Kept $work"' EXIT
else
    trap 'rm -rf "$work"' EXIT
fi
source "$repo/tools/ardour/private-home.sh"
ardour_private_home "$work" "$bundle"
mkdir -p "$work/logs"

# The probe that measures audio before and after the plug-in, as a user Lua DSP script.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$repo/tools/ardour/probe.lua" "$XDG_CONFIG_HOME/ardour7/scripts/dromlith3_check_probe.lua"

failures=0
report() { # PASS|FAIL check detail
    echo "$1 $2: $3"
    [ "$1" = PASS ] || failures=$((failures + 1))
}

describe_exit() { # status
    case $1 in
        0) echo "exited normally" ;;
        124|137) echo "hung: killed after ${step_timeout} s" ;;
        *) if [ "$1" -gt 128 ]; then echo "crashed ($(kill -l $(($1 - 128)) 2>/dev/null || echo "signal $(($1 - 128))"))"
           else echo "exited with status $1"; fi ;;
    esac
}

# Runs COMMAND bounded in time, its output line-buffered into LOG so that a crash loses none; an
# inner shell takes the crash report, which would otherwise land on this script's stderr.
step_status=0
bounded() { # LOG COMMAND...
    local log=$1
    shift
    bash -c 'cd "$1" && shift && timeout -k 10 "$@"; exit $?' bounded "$work" "$step_timeout" stdbuf -oL -eL "$@" \
        > "$log" 2>&1 < /dev/null
    step_status=$?
}

# Runs one step of tools/ardour/session.lua in its own ardour7-lua process; output in logs/LOG.log.
run_step() { # LOG step args...
    local log="$work/logs/$1.log"
    shift
    bounded "$log" ardour7-lua "$repo/tools/ardour/session.lua" "$@"
}

# Reports check CHECK from the RESULT line that step LOG printed, or from how its process ended.
judge() { # LOG CHECK [NAME]
    local log="$work/logs/$1.log" name=${3:-$2} line verdict detail
    line=$(grep -m1 "^RESULT $2 " "$log")
    if [ -z "$line" ]; then
        report FAIL "$name" "no result: ardour7-lua $(describe_exit $step_status); last lines: $(grep -v '^RESULT' "$log" | tail -n 3 | tr '\n' '|')"
        return 1
    fi
    read -r _ _ verdict detail <<< "$line"
    if [ "$verdict" = PASS ] && [ $step_status -ne 0 ]; then
        report FAIL "$name" "$detail; then ardour7-lua $(describe_exit $step_status)"
        return 1
    fi
    report "$verdict" "$name" "$detail"
    [ "$verdict" = PASS ]
}

start=$(date +%s)
echo "Checking $bundle in $(ardour7-lua --version 2>/dev/null | head -n 1)"

# 1. Ardour's own scanner indexes the bundle (a cache file Ardour reads), then a session takes it.
scan_log="$work/logs/scan.log"
LD_LIBRARY_PATH="$ardour_lib" ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
    ARDOUR_DLL_PATH="$ardour_lib" bounded "$scan_log" "$ardour_lib/ardour-vst3-scanner" -f -v "$HOME/.vst3/Dromlith3.vst3"
if [ $step_status -eq 0 ] && grep -q "Found Plugin: Dromlith3" "$scan_log"; then
    report PASS scan "ardour-vst3-scanner found Dromlith3 ($(grep -o 'uid="[^"]*"' "$scan_log" | head -n 1))"
else
    report FAIL scan "ardour-vst3-scanner $(describe_exit $step_status); $(tail -n 3 "$scan_log" | tr '\n' '|')"
fi

session="$work/sessions/saved"
params="$work/params.txt"
mkdir -p "$work/sessions"
run_step create create "$session" check "$params"
if ! judge create instantiate || ! judge create set "set parameters" || ! judge create saved save; then
    echo "$failures check(s) failed; the plug-in could not be set up, later checks not run ($(($(date +%s) - start)) s)"
    exit 1
fi

# 2. Save and reload.
run_step reload reload "$session" check "$params"
judge reload reload "save and reload"

# 3. Damaged plug-in states in the saved session file: Ardour must come back with the session and
#    the plug-in, whose output must stay finite.
for case in $(python3 "$repo/tools/ardour/damage_state.py" --list); do
    copy="$work/sessions/damaged-$case"
    cp -r "$session" "$copy"
    if ! python3 "$repo/tools/ardour/damage_state.py" "$copy/check.ardour" "$case" 2> "$work/logs/damage-$case.log"; then
        report FAIL "damaged state $case" "could not damage the session: $(cat "$work/logs/damage-$case.log")"
        continue
    fi
    run_step "damaged-$case" damaged "$copy" check
    judge "damaged-$case" damaged "damaged state $case"
done

# 4. A sine played through the plug-in in the running engine, measured before and after it.
run_step play play "$session" check
judge play audio "audio"

elapsed=$(($(date +%s) - start))
if [ $failures -eq 0 ]; then
    echo "All checks passed in Ardour ($elapsed s)"
else
    echo "$failures check(s) failed ($elapsed s)"
    exit 1
fi
