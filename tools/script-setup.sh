# Sourced by the build scripts with the package set they need ("run" or "test"): sets root (the
# checkout) and jobs, installs the Debian packages of that set and sets up the compiler cache.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$root/tools/install-dependencies.sh" "$1"

# The precompiled headers need the pch_defines and include_file_* sloppiness for their units to be cached.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
