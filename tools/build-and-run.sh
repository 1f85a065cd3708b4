#!/usr/bin/env bash
# Builds Zelvar EQ, copies the plug-in bundles into out/, and starts the standalone program.
# With no display, the program runs under a virtual X server (xvfb-run).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/script-setup.sh" run
build="${ZELVAR_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target ZelvarEQ_Standalone ZelvarEQ_VST3 ZelvarEQ_VST -j "$jobs"
cmake --install "$build" --prefix "$root/out"

echo
echo "Plug-ins ready to copy into a host's folder:"
echo "  VST3: $root/out/vst3/Zelvar EQ.vst3   (e.g. cp -r \"$root/out/vst3/Zelvar EQ.vst3\" ~/.vst3/)"
echo "  VST:  $root/out/vst/libZelvar EQ.so   (e.g. cp \"$root/out/vst/libZelvar EQ.so\" ~/.vst/)"
echo "Starting the standalone program: $root/out/bin/Zelvar EQ"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$root/out/bin/Zelvar EQ"
fi

echo "No display found: running it on a virtual X server (xvfb-run); nothing will be visible."
exec xvfb-run -a -s "-screen 0 1600x1200x24" "$root/out/bin/Zelvar EQ"
