#!/bin/sh
# Runs a test program inside a private D-Bus session with an unlocked gnome-keyring (Secret
# Service), in a throw-away home folder. Exit 77 (skipped) only when the programs are missing.
test_program="$1"
shift
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup installs dbus and gnome-keyring)"
    exit 77
  fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QORV_TEST_KEYRING=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- sh -c '
  printf "test-keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || {
    echo "gnome-keyring-daemon did not start"; exit 1; }
  exec "$0" "$@"' "$test_program" "$@"
