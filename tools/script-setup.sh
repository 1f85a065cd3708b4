# Sourced by the build scripts with the package set they need ("run" or "test"): sets root (the
# checkout) and jobs, installs the Debian packages of that set and sets up the compiler cache.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$root/tools/install-dependencies.sh" "$1"

export CCACHE_SLOPPINESS=time_macros
