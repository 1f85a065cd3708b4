#!/bin/sh
# Loads the built VST3 and VST 2.4 plug-ins in Ardour's headless Lua session tool on the dummy
# backend: scan, create a session with both plug-ins, run, save, check the session file, reload.
# With "layouts" it runs both plug-ins on every kind of track instead (track_layouts.lua).
# Usage: run_ardour_session.sh VST3_BUNDLE VST2_MODULE SCRATCH_FOLDER [layouts]
# Exits 77 (skipped) only when ardour7-lua is not installed.

set -eu

vst3_bundle=$1
vst2_module=$2
scratch_base=$3
mode=${4:-session}
script_folder=$(cd "$(dirname "$0")" && pwd)
ardour_lib=${ZELVAR_ARDOUR_LIB_DIR:-/usr/lib/ardour7}
saved_value=0.3

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

ardour_lua=$(command -v ardour7-lua || true)
if [ -z "$ardour_lua" ]; then
    echo "SKIPPED: ardour7-lua is not installed (Debian package ardour)"
    exit 77
fi

[ -d "$vst3_bundle" ] || fail "no VST3 bundle at $vst3_bundle (build ZelvarEQ_VST3 first)"
[ -f "$vst2_module" ] || fail "no VST 2.4 module at $vst2_module (build ZelvarEQ_VST first)"
for scanner in ardour-vst3-scanner ardour-vst-scanner; do
    [ -x "$ardour_lib/$scanner" ] || fail "no $scanner in $ardour_lib"
done

scratch="$scratch_base/ardour-$mode"
rm -rf "$scratch"
mkdir -p "$scratch/home/.config/ardour7" "$scratch/cache" "$scratch/tmp" "$scratch/vst3" "$scratch/vst"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/cache" TMPDIR="$scratch/tmp"

# Ardour scans folders, so each format gets a folder holding only our copy.
cp -R "$vst3_bundle" "$scratch/vst3/"
cp "$vst2_module" "$scratch/vst/"
vst3_copy="$scratch/vst3/$(basename "$vst3_bundle")"
vst2_copy="$scratch/vst/$(basename "$vst2_module")"

# Ardour stamps its scan cache in whole seconds and ignores an entry that is not newer than the
# module, so a module copied within the same second as its scan would count as never scanned.
a_minute_ago="@$(( $(date +%s) - 60 ))"
find "$scratch/vst3" "$scratch/vst" -exec touch -h -d "$a_minute_ago" {} +

cat > "$XDG_CONFIG_HOME/ardour7/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$scratch/vst3"/>
    <Option name="plugin-path-lxvst" value="$scratch/vst"/>
  </Config>
</Ardour>
CONFIG

# The session tool does not scan, and a plug-in missing from the cache is unknown to it.
LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f "$vst3_copy" || fail "the VST3 scanner rejected $vst3_copy"
LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst-scanner" -f "$vst2_copy" || fail "the VST 2.4 scanner rejected $vst2_copy"
ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i > /dev/null 2>&1 || fail "the VST3 scanner wrote no cache entry"
ls "$XDG_CACHE_HOME"/ardour7/vst/*.v2i > /dev/null 2>&1 || fail "the VST 2.4 scanner wrote no cache entry"

session_folder="$scratch/session"
session_name=zelvar
session_file="$session_folder/$session_name.ardour"

run_lua() {
    marker=$1
    shift
    log="$scratch/$marker.log"
    status=0
    (cd "$scratch" && "$ardour_lua" "$@") > "$log" 2>&1 || status=$?
    cat "$log"
    [ "$status" -eq 0 ] || fail "ardour7-lua $1 exited with $status"
    grep -q "ZELVAR-ARDOUR-$marker" "$log" || fail "ardour7-lua $1 stopped before its end"
}

if [ "$mode" = layouts ]; then
    run_lua LAYOUTS "$script_folder/track_layouts.lua" "$script_folder/common.lua" "$session_folder" "$session_name"
    echo "PASSED: every kind of Ardour track passes the tone through both plug-ins"
    exit 0
fi

run_lua CREATED "$script_folder/create_session.lua" "$script_folder/common.lua" "$session_folder" "$session_name" "$saved_value"

[ -f "$session_file" ] || fail "no session file at $session_file"
for format in vst3 lxvst; do
    grep -Eq "<Processor [^>]*name=\"Zelvar EQ\"[^>]*type=\"$format\"" "$session_file" \
        || fail "the session file holds no $format Zelvar EQ processor"
    grep -q "<$format " "$session_file" || fail "the session file holds no $format plug-in state"
    echo "ok: the session file holds the $format Zelvar EQ processor"
done
[ "$(grep -c '<chunk' "$session_file")" -ge 2 ] || fail "the session file holds fewer than two plug-in chunks"
echo "ok: the session file holds both plug-in states"

run_lua RELOADED "$script_folder/reload_session.lua" "$script_folder/common.lua" "$session_folder" "$session_name" "$saved_value"

echo "PASSED: Ardour loads, runs, saves and reloads both plug-ins"
