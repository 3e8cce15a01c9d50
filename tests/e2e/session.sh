#!/usr/bin/env bash
# The scene of the end-to-end run: a private network namespace (only loopback, and the runner's
# machine-wide single-instance name private to it) and mount namespace (the sandbox build's service
# socket folder on a private tmpfs), an X server (Xvfb), a tray (trayer), a D-Bus session with an
# unlocked keyring and the accessibility bus, the sandbox of the service's endpoints and the fake
# tunnel service; then the driver, which starts qorv_client and drives it like a user.
#
#   session.sh BUILD_DIR OUT_DIR
#   session.sh --check       only whether this machine has what the run needs
#
# BUILD_DIR is a sandbox-preset build (bin/qorv_client, bin/qorv_sandbox, bin/fake_tunnel_service,
# sandbox-state/); OUT_DIR gets the screenshots and every log. Exit 77 means skipped (something
# this machine lacks; the message says what).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/scene.sh"
skip() { echo "SKIP: $*" >&2; exit 77; }

if [[ -z ${QORV_E2E_STAGE:-} ]]; then
  [[ $# -eq 2 || ${1:-} == --check ]] || { echo "usage: $0 BUILD_DIR OUT_DIR | --check" >&2; exit 2; }
  for tool in Xvfb dbus-run-session gnome-keyring-daemon trayer import convert xwininfo ip unshare flock; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup installs it)"
  done
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "the AT-SPI bus (at-spi2-core) is missing (scripts/setup installs it)"
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null ||
    skip "python3 with gi's Atspi is missing (scripts/setup installs python3-gi and gir1.2-atspi-2.0)"
  unshare -n -m true 2>/dev/null || skip "no network and mount namespaces can be made here"
  [[ $1 == --check ]] && exit 0

  build=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  for program in qorv_client qorv_sandbox fake_tunnel_service; do
    [[ -x $build/bin/$program ]] || { echo "e2e: $build/bin/$program is not built" >&2; exit 1; }
  done
  [[ -f $build/sandbox-state/tls/ca.pem ]] || { echo "e2e: no sandbox state in $build" >&2; exit 1; }
  rm -rf "$out"/*.png "$out"/logs
  mkdir -p "$out/logs"
  export QORV_E2E_STAGE=namespace QORV_E2E_BUILD=$build QORV_E2E_OUT=$out
  exec unshare -n -m --propagation private "$0"
fi

build=$QORV_E2E_BUILD out=$QORV_E2E_OUT logs=$QORV_E2E_OUT/logs

if [[ $QORV_E2E_STAGE == namespace ]]; then
  ip link set lo up
  # The sandbox build's socket path (its folder private to this run).
  socket=$(sed -n 's/.*kServiceSocketPath\[\] = "\(.*\)";/\1/p' "$build/generated/qorv/settings.h")
  [[ -n $socket ]] || { echo "e2e: no service socket in the sandbox settings" >&2; exit 1; }
  mkdir -p "$(dirname "$socket")"
  mount -t tmpfs -o mode=700 tmpfs "$(dirname "$socket")"
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  use_home "$home"
  export QORV_E2E_SOCKET=$socket
  start_xvfb "$logs/xvfb.log"
  status=0
  QORV_E2E_STAGE=session dbus-run-session -- "$0" || status=$?
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  exit $status
fi

# ---- inside the D-Bus session
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

unlock_keyring "$logs/keyring.log"

wait_line() {  # FILE WORD PID NAME
  for _ in $(seq 200); do
    grep -q "^$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || { echo "e2e: $4 ended:" >&2; cat "$logs/$4.log" >&2; exit 1; }
    sleep 0.1
  done
  echo "e2e: $4 did not get ready" >&2
  exit 1
}

start_tray "$logs/trayer.log"
pids+=("$TRAY_PID")

"$build/bin/qorv_sandbox" "$build/sandbox-state" >"$logs/sandbox.out" 2>"$logs/sandbox.log" &
pids+=($!)
wait_line "$logs/sandbox.out" ready "$!" sandbox

printf '{"socket": "%s", "log": "%s"}\n' "$QORV_E2E_SOCKET" "$logs/fake-service.jsonl" >"$logs/fake-service.json"
"$build/bin/fake_tunnel_service" "$logs/fake-service.json" >"$logs/fake-service.out" 2>"$logs/fake-service.log" &
pids+=($!)
wait_line "$logs/fake-service.out" ready "$!" fake-service

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 LANG=C.UTF-8 LANGUAGE=en
/usr/bin/python3 "$here/drive.py" --build "$build" --out "$out" \
  --link "$(awk '/^ready /{print $2; exit}' "$logs/sandbox.out")" --service-log "$logs/fake-service.jsonl"
