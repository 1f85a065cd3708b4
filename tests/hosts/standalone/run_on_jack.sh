#!/bin/sh
# Runs the standalone program on JACK: starts a JACK server of its own on the dummy driver (no
# sound card needed), writes the program's settings (JACK in and out, input not muted) before it
# starts, starts it on a virtual display, and has the probe client play a sine into the program's
# inputs and measure its outputs: at its defaults the program passes the sine at unity gain. Then
# the program is asked to quit and must do so in order.
# Usage: run_on_jack.sh STANDALONE_PROGRAM PROBE SCRATCH_FOLDER
# Exits 77 (skipped) only when jackd or xvfb-run is not installed.

set -eu

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# On the virtual display: the program is a child of this shell, so it is stopped and waited for
# here, before xvfb-run takes the display down.
if [ "${1:-}" = "--on-display" ]; then
    program=$2
    probe=$3
    log=$4
    seconds_to_quit=15

    "$program" > "$log" 2>&1 &
    pid=$!

    status=0
    "$probe" "Zelvar EQ" 2 30 || status=$?

    # JUCE turns SIGINT into a quit request; the application then closes its device and exits.
    kill -INT "$pid" 2> /dev/null || true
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

    quit_status=0
    wait "$pid" || quit_status=$?
    [ "$status" -eq 0 ] || exit "$status"
    [ "$quit_status" -eq 0 ] || fail "the program exited with status $quit_status"
    echo "ok: the program quit with status 0"
    exit 0
fi

program=$1
probe=$2
scratch_base=$3
sample_rate=48000
period=256

for tool in jackd jack_wait xvfb-run; do
    if ! command -v "$tool" > /dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (Debian packages jackd2, xvfb and xauth)"
        exit 77
    fi
done

[ -x "$program" ] || fail "no standalone program at $program (build ZelvarEQ_Standalone first)"
[ -x "$probe" ] || fail "no probe client at $probe (build zelvar_jack_sine_probe first)"

scratch="$scratch_base/standalone-jack"
rm -rf "$scratch"
mkdir -p "$scratch/home/.config" "$scratch/tmp"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" TMPDIR="$scratch/tmp"

# A server name of this run's own, so that other JACK servers on the machine are left alone and
# the clients below find only this one.
export JACK_DEFAULT_SERVER="zelvar-test-$$"
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy --rate "$sample_rate" --period "$period" \
    > "$scratch/jackd.log" 2>&1 &
jack_pid=$!
trap 'kill "$jack_pid" 2> /dev/null || true; wait "$jack_pid" 2> /dev/null || true' EXIT

jack_wait --server "$JACK_DEFAULT_SERVER" --wait --timeout 10 > /dev/null \
    || { cat "$scratch/jackd.log"; fail "the JACK server did not start"; }
echo "ok: jackd runs on the dummy driver at $sample_rate Hz"

# The standalone wrapper reads its audio set-up from this file when it starts: the JACK device,
# wired to the server's own ports, and the input not muted (the wrapper mutes it by default).
cat > "$XDG_CONFIG_HOME/$(basename "$program").settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$sample_rate" audioDeviceBufferSize="$period"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

status=0
xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" --on-display "$program" "$probe" "$scratch/program.log" || status=$?

if [ "$status" -ne 0 ]; then
    echo "--- program log"; grep -v -i "xrun" "$scratch/program.log" | tail -40 || true
    echo "--- jackd log"; grep -v -i "xrun\|process error" "$scratch/jackd.log" | tail -40 || true
    [ "$status" -eq 1 ] && fail "the program on JACK does not pass the sine at unity gain"
    fail "the probe could not measure the program on JACK (status $status)"
fi

echo "PASSED: the standalone program on JACK passes a sine at unity gain"
