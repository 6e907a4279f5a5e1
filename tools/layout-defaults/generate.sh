#!/bin/sh
# Regenerates the shipped default layouts from the built-in description.
# Run from anywhere after a debug configure: tools/layout-defaults/generate.sh
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build --preset debug --target layout-defaults >/dev/null
mkdir -p "$root/resources/defaults/layouts"
"$root/build/debug/bin/layout-defaults" "$root/resources/defaults/layouts"
