#!/usr/bin/env bash
# Runs a command (a window run of this folder) in a desktop session of its
# own, as a user alone at the machine has it, so that runs side by side share
# nothing: on the X display that ctest allotted it (scripts/test lists its X
# servers to ctest as the resource "displays"; without an allotment, on the
# DISPLAY inherited), inside a D-Bus session of its own (where the
# accessibility bus lives), with a home, a runtime and a temporary folder of
# its own for the window manager, the desktop's services (the settings store
# that the file dialogs remember their state in, the accessibility bus's
# socket), the program and the run's own files. They are removed after the
# command.
#   own_session.sh <command> [arguments...]
set -uo pipefail

# ctest names the display as CTEST_RESOURCE_GROUP_<i>=displays and
# CTEST_RESOURCE_GROUP_<i>_DISPLAYS=id:<display number>,slots:1.
for ((group = 0; group < ${CTEST_RESOURCE_GROUP_COUNT:-0}; group++)); do
  type=CTEST_RESOURCE_GROUP_$group
  [ "${!type:-}" = displays ] || continue
  given=${type}_DISPLAYS
  allotment=${!given:-}
  id=${allotment#id:}
  id=${id%%,*}
  if [[ $allotment != id:* || ! $id =~ ^[0-9]+$ ]]; then
    echo "FAILED: $given is \"$allotment\", not id:<display number>,slots:1"
    exit 1
  fi
  export DISPLAY=:$id
done
[ -n "${DISPLAY:-}" ] || { echo "FAILED: no X display (DISPLAY is not set and ctest allotted none)"; exit 1; }

private=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-session-XXXXXX") || exit 1
trap 'rm -rf "$private"' EXIT
mkdir -p "$private/home" "$private/runtime" "$private/tmp"
chmod 700 "$private/runtime"
# The desktop's folders follow HOME, as on a fresh account (the program,
# given a home of its own by the run, then keeps its settings there).
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS
HOME=$private/home XDG_RUNTIME_DIR=$private/runtime TMPDIR=$private/tmp TARVIX_E2E_SESSION=1 \
  dbus-run-session -- "$@"
