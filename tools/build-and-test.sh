#!/usr/bin/env bash
# Builds Zelvar EQ with its tests and runs every test: the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the parameter hand-off under ThreadSanitizer, then the unit and host
# tests in a Release build (its summary last).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/script-setup.sh" test
build_root="${ZELVAR_BUILD_DIR:-$root/build}"
# Paths relative to the checkout, so the two build folders share cached objects.
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

unit_tests=(zelvar_processor_tests zelvar_dsp_tests zelvar_ui_tests zelvar_editor_tests)

existing_targets() {
    local build="$1"; shift
    local help target
    help="$(cmake --build "$build" --target help)"
    for target in "$@"; do
        if grep -qx "\.\.\. $target" <<< "$help"; then
            echo "$target"
        fi
    done
}

# The Release build first: the sanitizer build instruments only the product's own sources, so its
# JUCE objects and the tests' own units come from the compiler cache this build fills.
release="$build_root/tests"
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DZELVAR_BUILD_TESTS=ON -DZELVAR_BUILD_BENCH=ON > /dev/null
cmake --build "$release" -j "$jobs"

sanitize="$build_root/sanitize"
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=Release -DZELVAR_BUILD_TESTS=ON -DZELVAR_SANITIZE=ON -DZELVAR_BUILD_HOST_TESTS=OFF > /dev/null
mapfile -t sanitize_targets < <(existing_targets "$sanitize" "${unit_tests[@]}")
cmake --build "$sanitize" --target "${sanitize_targets[@]}" -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$sanitize" --output-on-failure -j "$jobs"

# The parameter hand-off is written by many threads at once, a host thread may restore a state while
# the message thread runs what the audio thread handed over, a host may release the instance on a
# thread of its own right after restores, a host may prepare the chain again while the editor's
# threads read it, and the audio thread loads a scale slot the message thread follows (renders
# with the message thread running beside the blocks): those tests also run under ThreadSanitizer.
tsan="$build_root/tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Release -DZELVAR_BUILD_TESTS=ON -DZELVAR_TSAN=ON -DZELVAR_BUILD_HOST_TESTS=OFF > /dev/null
cmake --build "$tsan" --target zelvar_processor_tests zelvar_editor_tests -j "$jobs"
TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp" \
    ctest --test-dir "$tsan" -R "^(ManagerFixture|ParameterHandOff|HostReprepare|StaleHandOff|TeardownRace|HostThread/StateAccessRace|StateAccessWait|LatestValue|Order/ASlotSwitchOnItsWay|Modes/RenderReproducibility)\." --output-on-failure -j "$jobs"

# Every test runs here: a host test or the walk-through skips (ctest reports "Skipped") when the
# machine lacks a display server, a window manager or Ardour, and a green run must not hide that.
release_log="$release/ctest-release.log"
ctest --test-dir "$release" --output-on-failure -j "$jobs" | tee "$release_log"
if grep -E '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$release_log"; then
    echo "build-and-test: the tests listed above did not run; every test must run in this build" >&2
    exit 1
fi
