#!/usr/bin/env bash
# Makes the manual's picture of the editor window, tools/manual/window.pdf: the tool
# zelvar_window_picture renders the real main view with its areas named, and jpeg-to-pdf.py puts
# that JPEG on a PDF page of its own, which groff's PDF output places into the manual.
#
# Usage: tools/manual/make-window-picture.sh
#   ZELVAR_WINDOW_PICTURE  the tool (default: the one the test build made, build/tests/tools/)
# Builds nothing: build the target zelvar_window_picture first (cmake --build build/tests --target zelvar_window_picture). Commit the new window.pdf.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="${ZELVAR_WINDOW_PICTURE:-${ZELVAR_BUILD_DIR:-$root/build}/tests/tools/zelvar_window_picture}"
[ -x "$tool" ] || { echo "make-window-picture: no tool at $tool" >&2; exit 1; }

# A scratch home: the editor installs its manual and reads its preferences there.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.config" "$scratch/tmp"

HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" TMPDIR="$scratch/tmp" "$tool" "$scratch/window.jpg" 1100
python3 "$here/jpeg-to-pdf.py" "$scratch/window.jpg" "$here/window.pdf"
echo "wrote $here/window.pdf"
