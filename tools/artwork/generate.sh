#!/bin/sh
# Regenerates the editor's PNG artwork (assets/images/) and the lettered scale-lock title
# (assets/icons/scale_lock_title.svg) from the vector descriptions in generate.py.
# Needs rsvg-convert from the Debian package librsvg2-bin, and python3. The build itself does
# not run this: the generated files are committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec python3 -B "$here/generate.py" "$here/../../assets"
