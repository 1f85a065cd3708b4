#!/usr/bin/env bash
# Compiles each source given with clang as far as its LLVM code, with the plug-in's include
# directories and definitions from the response file. Code generation, not only parsing, is
# where clang checks that a function's instruction set covers the intrinsics it inlines.
# Usage: compile_with_clang.sh CLANG++ FLAGS.rsp SOURCE...
set -uo pipefail

clang="$1"
flags="$2"
shift 2

if [[ -z "$clang" || ! -x "$clang" ]]; then
    echo "clang++ not found: tools/install-dependencies.sh test installs it" >&2
    exit 1
fi

printf '%s\0' "$@" | xargs -0 -P 3 -I{} sh -c '"$0" -std=c++17 -O0 -emit-llvm -S -o /dev/null "@$1" "$2" || { echo "FAILED: $2" >&2; exit 1; }' \
    "$clang" "$flags" {}
status=$?

if (( status != 0 )); then
    echo "Some sources do not compile with $("$clang" --version | head -n 1)" >&2
    exit 1
fi

echo "$# sources compile with $("$clang" --version | head -n 1)"
