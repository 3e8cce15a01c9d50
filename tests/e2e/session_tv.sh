#!/usr/bin/env bash
# The scene of the television end-to-end run: the desktop run's scene (tests/e2e/session.sh) with a
# 1920 × 1080 screen and a local-network address (10.77.0.1, on loopback in the private network
# namespace) for the TV pairing server to show; then tests/e2e/drive_tv.py, which starts qorv_client
# in the sandbox's TV mode and drives it with a remote's keys.
#
#   session_tv.sh BUILD_DIR OUT_DIR
#
# Exit 77 means skipped (something this machine lacks; session.sh --check says what).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/scene.sh"
source "$here/tv_scene.sh"

if [[ -z ${QORV_E2E_STAGE:-} ]]; then
  [[ $# -eq 2 ]] || { echo "usage: $0 BUILD_DIR OUT_DIR" >&2; exit 2; }
  "$here/session.sh" --check
  build=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  for program in qorv_client qorv_sandbox fake_tunnel_service; do
    [[ -x $build/bin/$program ]] || { echo "e2e-tv: $build/bin/$program is not built" >&2; exit 1; }
  done
  rm -rf "$out"/*.png "$out"/logs
  mkdir -p "$out/logs"
  export QORV_E2E_STAGE=namespace QORV_E2E_BUILD=$build QORV_E2E_OUT=$out
  exec unshare -n -m --propagation private "$0"
fi

build=$QORV_E2E_BUILD out=$QORV_E2E_OUT logs=$QORV_E2E_OUT/logs

if [[ $QORV_E2E_STAGE == namespace ]]; then
  ip link set lo up
  # The pairing page's address: a private-network address the TV shows and a phone would open.
  ip addr add 10.77.0.1/32 dev lo
  socket=$(sed -n 's/.*kServiceSocketPath\[\] = "\(.*\)";/\1/p' "$build/generated/qorv/settings.h")
  [[ -n $socket ]] || { echo "e2e-tv: no service socket in the sandbox settings" >&2; exit 1; }
  mkdir -p "$(dirname "$socket")"
  mount -t tmpfs -o mode=700 tmpfs "$(dirname "$socket")"
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  use_home "$home"
  export QORV_E2E_SOCKET=$socket
  start_tv_xvfb "$logs/xvfb.log"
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
  for _ in $(seq 600); do
    grep -q "^$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || { echo "e2e-tv: $4 ended:" >&2; cat "$logs/$4.log" >&2; exit 1; }
    sleep 0.1
  done
  echo "e2e-tv: $4 did not get ready" >&2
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
/usr/bin/python3 "$here/drive_tv.py" --build "$build" --out "$out" \
  --link "$(awk '/^ready /{print $2; exit}' "$logs/sandbox.out")"
