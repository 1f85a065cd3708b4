#!/bin/sh
# Runs a program on a virtual X display with openbox as its window manager (JUCE's popup menus
# and real windows need one) and passes its exit status on.
# Usage: run_on_display.sh [--without-glx] PROGRAM [ARGUMENTS...]
# With --without-glx the display offers no GLX, so no OpenGL context can be made on it.
# Exits 77 (skipped) when xvfb-run or openbox is not installed.

set -eu

if [ "${1:-}" = "--on-display" ]; then
    shift
    openbox > /dev/null 2>&1 &
    manager=$!
    sleep 1
    status=0
    "$@" || status=$?
    kill "$manager" 2> /dev/null || true
    wait "$manager" 2> /dev/null || true
    exit "$status"
fi

for tool in xvfb-run openbox; do
    if ! command -v "$tool" > /dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (Debian packages xvfb, xauth and openbox)"
        exit 77
    fi
done

server_options="-screen 0 1920x1080x24"

if [ "${1:-}" = "--without-glx" ]; then
    shift
    server_options="$server_options -extension GLX"
fi

exec xvfb-run -a -s "$server_options" sh "$0" --on-display "$@"
