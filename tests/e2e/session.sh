#!/usr/bin/env bash
# A session as a user has it, against the built program on a display of its
# own (the one ctest allotted, else DISPLAY), under a small window manager:
# started from a folder that is not its installation (as a desktop launcher
# starts it), the window opens, the close box asks the exit question, Yes
# ends the program with status 0 within seconds. Screenshots of a failure
# are kept in the build folder.
#   session.sh <tarvix executable> <folder for screenshots>
set -uo pipefail
# On a display, in a D-Bus session and with a home of its own (own_session.sh).
[ -n "${TARVIX_E2E_SESSION:-}" ] || exec bash "$(dirname "$0")/own_session.sh" bash "$0" "$@"
program=$1
shots=$2
mkdir -p "$shots"
# The display goes to another test next, whose window manager gives up when
# it finds this one still there: it is waited for.
stop_wm() {
  [ -n "${wm:-}" ] && { kill "$wm"; wait "$wm"; } 2>/dev/null
}
fail() {
  echo "FAILED: $*"
  import -window root "$shots/failure.png" 2>/dev/null && echo "screenshot: $shots/failure.png"
  [ -n "${pid:-}" ] && { kill -9 "$pid"; wait "$pid"; } 2>/dev/null
  stop_wm
  exit 1
}
for tool in xdotool openbox; do command -v $tool >/dev/null || fail "$tool is missing (scripts/setup installs it)"; done

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# A window mapped before the window manager runs is left undecorated and
# deaf to Alt+F4 on a busy machine: wait until it answers for the desktop.
for _ in $(seq 1 100); do
  xdotool get_desktop >/dev/null 2>&1 && break
  kill -0 "$wm" 2>/dev/null || fail "the window manager ended at its start"
  sleep 0.2
done
xdotool get_desktop >/dev/null 2>&1 || fail "the window manager did not start within 20 seconds"

home=$(mktemp -d)
cd "$home"
"$program" >"$shots/output.txt" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --onlyvisible --name '^Tarvix$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window opened ($(cat "$shots/output.txt"))"
  sleep 0.2
done
[ -n "$window" ] || fail "no window titled Tarvix appeared"
sleep 1
import -window root "$shots/started.png" 2>/dev/null

# The close box: the window manager's Alt+F4 sends the close request. On a
# busy machine a press can be lost (the activation before it fails without
# a word): press again when no question has come within three seconds.
find_question() {
  xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | while read -r w; do
    name=$(xdotool getwindowname "$w" 2>/dev/null)
    [ -n "$name" ] && [ "$name" != "Tarvix" ] && echo "$w"
  done | tail -1
}
question=""
for press in $(seq 1 10); do
  xdotool windowactivate --sync "$window" >/dev/null 2>&1
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 1 15); do
    question=$(find_question)
    [ -n "$question" ] && break 2
    kill -0 "$pid" 2>/dev/null || fail "the program ended without asking"
    sleep 0.2
  done
  echo "no exit question $press press(es) after the window showed; pressing again"
done
[ -n "$question" ] || fail "no exit question appeared"
import -window root "$shots/question.png" 2>/dev/null
xdotool windowactivate --sync "$question" >/dev/null 2>&1
xdotool key --clearmodifiers alt+y

status=""
for _ in $(seq 1 50); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    break
  fi
  sleep 0.2
done
stop_wm
[ -n "$status" ] || fail "the program did not end within 10 seconds of Yes"
[ "$status" = 0 ] || fail "the program ended with status $status"
rm -rf "$home"
echo "1 passed, 0 failed"
