#!/usr/bin/env bash
# A user's walk-through of the built standalone program in a real window: starts it on a virtual
# 1920 x 1080 X server with openbox, drives it with xdotool, saves one screenshot per step and checks
# each step by what it shows and, after quitting, by the state the program saved.
#
# Usage: tools/walkthrough/walkthrough.sh [SCREENSHOT_FOLDER]   (default build/walkthrough)
#   ZELVAR_STANDALONE  the standalone program (default: the one the test build made)
#   ZELVAR_STATE_DUMP  the state reader tool  (default: the one the test build made)
# Builds nothing: run tools/build-and-test.sh (or build the targets) first.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$(realpath -m "${1:-$root/build/walkthrough}")"
build="${ZELVAR_BUILD_DIR:-$root/build}/tests"
standalone="${ZELVAR_STANDALONE:-$build/ZelvarEQ_artefacts/Release/Standalone/Zelvar EQ}"
state_dump="${ZELVAR_STATE_DUMP:-$build/tools/zelvar_state_dump}"

for tool in xvfb-run openbox xdotool import convert python3; do
    command -v "$tool" > /dev/null || { echo "walkthrough: $tool is missing (tools/install-dependencies.sh test)" >&2; exit 1; }
done
[ -x "$standalone" ] || { echo "walkthrough: no standalone program at $standalone" >&2; exit 1; }
[ -x "$state_dump" ] || { echo "walkthrough: no state reader at $state_dump" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"

exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    python3 "$root/tools/walkthrough/driver.py" "$standalone" "$state_dump" "$out"
