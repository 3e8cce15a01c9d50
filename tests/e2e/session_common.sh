# The stages that tests/e2e/session.sh and session_tv.sh share (sourced after scene.sh). Each
# script sets e2e_name (the prefix of its messages) and e2e_ready_tries (how many tenths of a
# second a helper program may take to get ready), then runs itself three times: outside, in its
# private namespaces, and inside the D-Bus session.

source "$(dirname "${BASH_SOURCE[0]}")/namespaces.sh"

# e2e_outside BUILD_DIR OUT_DIR: sets build and out (absolute); fails unless the programs are built.
e2e_outside() {
  build=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  for program in qorv_client qorv_sandbox fake_tunnel_service; do
    [[ -x $build/bin/$program ]] || { echo "$e2e_name: $build/bin/$program is not built" >&2; exit 1; }
  done
}

# e2e_enter_namespace: clears the screenshots and logs of a run before, then runs this script
# again in a private network and mount namespace (in a user namespace of its own where the caller
# is not root). Exits 77 where none can be made.
e2e_enter_namespace() {
  private_namespaces || { echo "$e2e_name: skipped, $private_ns_why" >&2; exit 77; }
  rm -rf "$out"/*.png "$out"/logs
  mkdir -p "$out/logs"
  export QORV_E2E_STAGE=namespace QORV_E2E_BUILD=$build QORV_E2E_OUT=$out
  exec "${private_ns[@]}" "$0"
}

# e2e_namespace XVFB_FUNCTION: the sandbox build's socket folder on a private tmpfs, a throw-away
# home and an X server (started by XVFB_FUNCTION LOG); then this script again inside a D-Bus
# session. Exits with its status.
e2e_namespace() {
  # The sandbox build's socket path (its folder private to this run).
  socket=$(sed -n 's/.*kServiceSocketPath\[\] = "\(.*\)";/\1/p' "$build/generated/qorv/settings.h")
  [[ -n $socket ]] || { echo "$e2e_name: no service socket in the sandbox settings" >&2; exit 1; }
  private_tmpfs "$(dirname "$socket")" 700
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  use_home "$home"
  export QORV_E2E_SOCKET=$socket
  "$1" "$logs/xvfb.log"
  status=0
  QORV_E2E_STAGE=session dbus-run-session -- "$0" || status=$?
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  exit $status
}

# wait_line FILE WORD PID NAME: until a line of FILE starts with WORD; fails when the program
# (PID, its log logs/NAME.log) ends first or takes longer than e2e_ready_tries.
wait_line() {
  for _ in $(seq "$e2e_ready_tries"); do
    grep -q "^$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || { echo "$e2e_name: $4 ended:" >&2; cat "$logs/$4.log" >&2; exit 1; }
    sleep 0.1
  done
  echo "$e2e_name: $4 did not get ready" >&2
  exit 1
}

# e2e_session: inside the D-Bus session, the keyring, the tray, the sandbox and the fake tunnel
# service (all ended when the script ends), and the environment the client runs in.
e2e_session() {
  pids=()
  trap e2e_cleanup EXIT

  unlock_keyring "$logs/keyring.log"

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
}

# The helper programs, last started first ended.
e2e_cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# e2e_link: the sandbox's access link (from its ready line).
e2e_link() {
  awk '/^ready /{print $2; exit}' "$logs/sandbox.out"
}
