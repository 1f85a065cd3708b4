#!/usr/bin/env bash
# Checks that a plug-in module exports exactly the entry points given after its path: hosts find
# the module through these, and anything more (our classes, JUCE, the resource table) could clash
# with another plug-in loaded into the same process.
set -euo pipefail

module="$1"
shift

if [[ ! -f "$module" ]]; then
    echo "no module at $module" >&2
    exit 1
fi

expected="$(printf '%s\n' "$@" | sort)"
actual="$(nm -D --defined-only "$module" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' | sort)"

if [[ "$actual" != "$expected" ]]; then
    echo "$module exports:" >&2
    echo "$actual" >&2
    echo "expected exactly:" >&2
    echo "$expected" >&2
    exit 1
fi

# Every entry point is a function in the module's code.
while read -r _ kind name; do
    if [[ "$kind" != "T" ]]; then
        echo "$name is exported as '$kind', not as a function" >&2
        exit 1
    fi
done < <(nm -D --defined-only "$module")

echo "$module exports exactly: $(echo $expected)"
