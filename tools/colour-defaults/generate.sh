#!/bin/sh
# Regenerates the shipped colour defaults file from the built-in display-item table.
# Run from anywhere after a debug configure: tools/colour-defaults/generate.sh
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build --preset debug --target colour-defaults >/dev/null
mkdir -p "$root/resources/defaults/colours"
"$root/build/debug/bin/colour-defaults" "$root/resources/defaults/colours/ColourSchemeDefault.xml"
