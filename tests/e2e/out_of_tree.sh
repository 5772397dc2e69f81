#!/usr/bin/env bash
# The program outside its source tree, as a build configured in another
# folder (cmake -S . -B ../build) or a copy of the executable has it: nothing
# above its own folder or the working folder holds Data/anchor.dat, so it
# must find its installation where the build was configured, open its window
# and quit through the exit question (tests/e2e/session.sh) like a program
# built inside the tree.
#   out_of_tree.sh <tarvix executable> <source folder> <folder for screenshots>
set -uo pipefail
program=$1
source=$(cd "$2" && pwd -P)
shots=$3
mkdir -p "$shots"
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
outside=$(cd "$outside" && pwd -P)
case "$outside/" in
  "$source"/*) echo "FAILED: the temporary folder $outside is inside the source tree"; exit 1 ;;
esac
folder=$outside
while [ "$folder" != / ]; do
  if [ -f "$folder/Data/anchor.dat" ]; then
    echo "FAILED: $folder holds Data/anchor.dat above the copied program"
    exit 1
  fi
  folder=$(dirname "$folder")
done
mkdir -p "$outside/build"
cp "$program" "$outside/build/tarvix" || { echo "FAILED: cannot copy $program"; exit 1; }
bash "$(dirname "$0")/session.sh" "$outside/build/tarvix" "$shots"
