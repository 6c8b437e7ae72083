#!/bin/sh
# with-keyring.sh COMMAND [ARGS...]
#
# Runs COMMAND inside a private Secret Service: a fresh temporary HOME and
# XDG folders, its own D-Bus session bus and a gnome-keyring daemon whose
# login keyring is created and unlocked with a throw-away password. Nothing of
# the caller's session or keyring is reachable from COMMAND, so several runs
# may go on at once. Exits with COMMAND's status; the daemon and the folders
# are removed afterwards.
#
# Needs dbus-run-session and dbus-send (dbus) and gnome-keyring-daemon
# (gnome-keyring).
set -u

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is not installed" >&2
    exit 2
  fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-keyring.XXXXXX") || exit 2
# Every process of this run (bus, daemon, COMMAND) carries
# TARVO_KEYRING_ROOT=$root in its environment: that is how the cleanup finds
# them, and no one else's.
cleanup() {
  unset TARVO_KEYRING_ROOT
  for environ in /proc/[0-9]*/environ; do
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "TARVO_KEYRING_ROOT=$root"; then
      pid=${environ#/proc/}
      kill "${pid%/environ}" 2>/dev/null
    fi
  done
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"

# Private folders, and nothing that leads to another session.
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

export TARVO_KEYRING_ROOT="$root"
# Run in the background and wait, so that a signal reaches the traps at once.
# shellcheck disable=SC2016 # the inner script expands its own variables
dbus-run-session -- sh -c '
  # The daemon reads the password on stdin, creates the login keyring with it,
  # unlocks it and makes it the default collection.
  daemon_env=$(printf pw | gnome-keyring-daemon --unlock --components=secrets) || exit 2
  eval "$daemon_env"
  # It claims its bus name a moment later; wait for it (up to 5 s) rather than
  # have the first client start a second daemon through bus activation.
  tries=0
  while [ "$tries" -lt 50 ] && ! dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true"; do
    tries=$((tries + 1))
    sleep 0.1
  done
  # Tests that lock or fill the keyring check this before they touch it.
  export TARVO_PRIVATE_KEYRING=1
  exec "$@"
' with-keyring "$@" &
wait $!
