#!/bin/sh
# Starts the standalone program on a virtual X display with no sound card, checks that it is still
# running after a few seconds, then asks it to quit the way a terminal's Ctrl+C does and checks
# that it shuts down in order.
# Usage: run_standalone.sh STANDALONE_PROGRAM SCRATCH_FOLDER
# Exits 77 (skipped) only when xvfb-run is not installed.

set -eu

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

if [ "${1:-}" = "--on-display" ]; then
    program=$2
    settings=$3
    seconds_running=4
    seconds_to_quit=15

    "$program" &
    pid=$!
    sleep "$seconds_running"
    kill -0 "$pid" 2> /dev/null || { status=0; wait "$pid" || status=$?; fail "the program died within ${seconds_running} s (status $status)"; }
    echo "ok: the program is still running after ${seconds_running} s"

    # JUCE turns SIGINT into a quit request; the application then closes its window and exits.
    kill -INT "$pid"
    waited=0
    while kill -0 "$pid" 2> /dev/null && [ "$waited" -lt "$seconds_to_quit" ]; do
        sleep 1
        waited=$((waited + 1))
    done

    if kill -0 "$pid" 2> /dev/null; then
        kill -KILL "$pid"
        wait "$pid" || true
        fail "the program did not quit within ${seconds_to_quit} s of being asked"
    fi

    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "the program exited with status $status"
    echo "ok: the program quit with status 0"

    # The window stores its position when it is closed, so this shows the orderly shutdown ran.
    [ -f "$settings" ] || fail "no settings file at $settings after quitting"
    grep -q 'name="windowX"' "$settings" || fail "the settings file has no window position"
    echo "ok: the program saved its settings on the way out"
    exit 0
fi

program=$1
scratch_base=$2

if ! command -v xvfb-run > /dev/null 2>&1; then
    echo "SKIPPED: xvfb-run is not installed (Debian packages xvfb and xauth)"
    exit 77
fi

[ -x "$program" ] || fail "no standalone program at $program (build ZelvarEQ_Standalone first)"

scratch="$scratch_base/standalone"
rm -rf "$scratch"
mkdir -p "$scratch/home/.config" "$scratch/tmp"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" TMPDIR="$scratch/tmp"
settings="$XDG_CONFIG_HOME/$(basename "$program").settings"

xvfb-run -a -s "-screen 0 1600x1200x24" sh "$0" --on-display "$program" "$settings"
echo "PASSED: the standalone program runs headless and quits cleanly"
