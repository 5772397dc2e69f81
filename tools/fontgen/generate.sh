#!/usr/bin/env bash
# Regenerates src/glkit/TGui_FontData.cpp from the Liberation fonts (Debian
# package fonts-liberation2, installed by scripts/setup) with FreeType.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fonts=/usr/share/fonts/truetype/liberation2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++17 -O1 "$here/fontgen.cpp" $(pkg-config --cflags --libs freetype2) -o "$work/fontgen"
"$work/fontgen" "$fonts/LiberationSans-Regular.ttf" "$fonts/LiberationSerif-Regular.ttf" "$root/src/glkit/TGui_FontData.cpp"
