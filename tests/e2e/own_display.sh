#!/usr/bin/env bash
# Runs a command on an X display of its own: a fresh virtual screen of the
# size the window runs expect. Runs on displays of their own can go side by
# side; each brings its own window manager and D-Bus session.
#   own_display.sh <command> [arguments...]
set -euo pipefail
dir=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
# The server writes the number of the display it took to the pipe once it
# accepts connections, so no two runs race for a number.
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$dir/number" >/dev/null 2>"$dir/server.log" &
server=$!
if ! read -r number <"$dir/number"; then
  echo "the virtual screen did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
DISPLAY=:$number "$@"
