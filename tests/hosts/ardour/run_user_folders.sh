#!/bin/sh
# Copies the built plug-ins into the per-user folders the README names, the way a user installs
# them, and asks Ardour which it finds: the VST3 bundle in ~/.vst3/ with nothing set; the VST 2.4
# module in ~/.vst/ or ~/.lxvst/ only once LXVST_PATH or Ardour's Linux VST path names the folder.
# Usage: run_user_folders.sh VST3_BUNDLE VST2_MODULE SCRATCH_FOLDER
# Exits 77 (skipped) only when ardour7-lua is not installed.

set -eu

vst3_bundle=$1
vst2_module=$2
scratch_base=$3
script_folder=$(cd "$(dirname "$0")" && pwd)
ardour_lib=${ZELVAR_ARDOUR_LIB_DIR:-/usr/lib/ardour7}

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

# One case: VST3_FOLDER VST2_FOLDER (both under the home) LXVST_PATH PREFERENCE, then whether
# Ardour should find the VST3 and the VST 2.4 plug-in. "-" leaves a setting out.
try() {
    name=$1 vst3_folder=$2 vst2_folder=$3 lxvst_path=$4 preference=$5 expect_vst3=$6 expect_vst2=$7
    scratch="$scratch_base/ardour-folders/$name"
    home="$scratch/home"
    rm -rf "$scratch"
    mkdir -p "$home/.config/ardour7" "$scratch/cache" "$scratch/tmp" "$home/$vst3_folder" "$home/$vst2_folder"

    cp -R "$vst3_bundle" "$home/$vst3_folder/"
    cp "$vst2_module" "$home/$vst2_folder/"
    # Ardour ignores a scan cache entry that is not newer than its module (whole seconds).
    find "$home/$vst3_folder" "$home/$vst2_folder" -exec touch -h -d "@$(( $(date +%s) - 60 ))" {} +

    preference_option=""
    [ "$preference" = "-" ] || preference_option="<Option name=\"plugin-path-lxvst\" value=\"$home/$preference\"/>"
    cat > "$home/.config/ardour7/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    $preference_option
  </Config>
</Ardour>
CONFIG

    log="$scratch/find.log"
    (
        export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$scratch/cache" TMPDIR="$scratch/tmp"
        unset LXVST_PATH VST3_PATH
        [ "$lxvst_path" = "-" ] || export LXVST_PATH="$home/$lxvst_path"
        # The session tool does not scan; the scanners fill the cache it reads.
        LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f "$home/$vst3_folder/$(basename "$vst3_bundle")" > /dev/null 2>&1
        LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst-scanner" -f "$home/$vst2_folder/$(basename "$vst2_module")" > /dev/null 2>&1
        cd "$scratch" && "$ardour_lua" "$script_folder/find_plugins.lua" "$scratch/session" folders
    ) > "$log" 2>&1 || { cat "$log"; fail "$name: ardour7-lua failed"; }

    found_vst3=$(sed -n 's/^ZELVAR-FOUND VST3 //p' "$log")
    found_vst2=$(sed -n 's/^ZELVAR-FOUND VST2 //p' "$log")
    [ -n "$found_vst3" ] && [ -n "$found_vst2" ] || { cat "$log"; fail "$name: ardour7-lua stopped before its end"; }
    [ "$found_vst3" = "$expect_vst3" ] || fail "$name: Ardour finds the VST3 in ~/$vst3_folder: $found_vst3, expected $expect_vst3"
    [ "$found_vst2" = "$expect_vst2" ] || fail "$name: Ardour finds the VST 2.4 module in ~/$vst2_folder: $found_vst2, expected $expect_vst2"
    echo "ok: $name: VST3 in ~/$vst3_folder found: $found_vst3; VST 2.4 in ~/$vst2_folder found: $found_vst2"
}

#   name                  VST3 folder  VST2 folder  LXVST_PATH  preference  VST3  VST2
try nothing-set           .vst3        .vst         -           -           yes   no
try lxvst-path-vst        .vst3        .vst         .vst        -           yes   yes
try lxvst-path-lxvst      .vst3        .lxvst       .lxvst      -           yes   yes
try preference-vst        .vst3        .vst         -           .vst        yes   yes
try folders-no-host-reads plugins      plugins      -           -           no    no

echo "PASSED: Ardour finds the plug-ins in the folders the README names"
