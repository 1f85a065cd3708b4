#!/bin/sh
# Starts the standalone program on a virtual X display with no sound card and a window manager,
# checks that it is still running after a few seconds and that its editor is on the screen (a
# screenshot of the whole display, kept in the scratch folder, shows the frame, the logo and the
# graph's grid), then asks it to quit the way a terminal's Ctrl+C does and checks that it shuts
# down in order.
# Which renderer draws (on Xvfb's software rasteriser the editor takes no OpenGL context) is
# checked by the renderer host tests (tests/hosts/renderer), which ask the editor itself.
# Usage: run_standalone.sh STANDALONE_PROGRAM SCRATCH_FOLDER [software]
# With "software" the display has no GLX, and the program must never have loaded a GL driver.
# Exits 77 (skipped) only when xvfb-run is not installed.

set -eu

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

if [ "${1:-}" = "--on-display" ]; then
    program=$2
    settings=$3
    shot=$4
    context=$5
    checker=$6
    seconds_running=6
    seconds_to_quit=15

    manager=""
    if command -v openbox > /dev/null 2>&1; then
        openbox > /dev/null 2>&1 &
        manager=$!
        sleep 1
    fi

    "$program" &
    pid=$!
    sleep "$seconds_running"
    kill -0 "$pid" 2> /dev/null || { status=0; wait "$pid" || status=$?; fail "the program died within ${seconds_running} s (status $status)"; }
    echo "ok: the program is still running after ${seconds_running} s"

    if command -v import > /dev/null 2>&1 && command -v python3 > /dev/null 2>&1; then
        import -window root "$shot" || fail "no screenshot"
        convert "$shot" "ppm:$shot.ppm" || fail "the screenshot does not convert"
        python3 "$checker" "$shot.ppm" || fail "the screenshot does not show the editor (see $shot)"
        rm -f "$shot.ppm"
        echo "ok: the editor is on the screen ($shot)"

        # A driver that was loaded may be unloaded again with its last context, so only its
        # absence where it must never have been says something.
        if [ "$context" = none ]; then
            if grep -q -E "swrast_dri|libgallium|llvmpipe" "/proc/$pid/maps"; then
                fail "the GL driver is loaded although the display has no GLX"
            fi
            echo "ok: the program made no OpenGL context (no GL driver is loaded)"
        fi
    else
        echo "note: ImageMagick or python3 missing, the screenshot is not checked"
    fi

    # JUCE turns SIGINT into a quit request; the application then closes its window and exits.
    kill -INT "$pid"
    waited=0
    while kill -0 "$pid" 2> /dev/null && [ "$waited" -lt "$seconds_to_quit" ]; do
        sleep 1
        waited=$((waited + 1))
    done

    [ -z "$manager" ] || kill "$manager" 2> /dev/null || true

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
# Without GLX the program must not make an OpenGL context.
context=any
variant=opengl
server_options="-screen 0 1920x1080x24"

if [ "${3:-}" = "software" ]; then
    context=none
    variant=software
    server_options="$server_options -extension GLX"
fi

if ! command -v xvfb-run > /dev/null 2>&1; then
    echo "SKIPPED: xvfb-run is not installed (Debian packages xvfb and xauth)"
    exit 77
fi

[ -x "$program" ] || fail "no standalone program at $program (build ZelvarEQ_Standalone first)"

scratch="$scratch_base/standalone-$variant"
rm -rf "$scratch"
mkdir -p "$scratch/home/.config" "$scratch/tmp"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" TMPDIR="$scratch/tmp"
settings="$XDG_CONFIG_HOME/$(basename "$program").settings"

xvfb-run -a -s "$server_options" sh "$0" --on-display "$program" "$settings" "$scratch/editor.png" "$context" \
    "$(dirname "$0")/check_screenshot.py"
echo "PASSED: the standalone program shows its editor ($variant) and quits cleanly"
