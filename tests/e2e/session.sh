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
source "$here/session_common.sh"
e2e_name=e2e e2e_ready_tries=200
skip() { echo "SKIP: $*" >&2; exit 77; }

if [[ -z ${QORV_E2E_STAGE:-} ]]; then
  [[ $# -eq 2 || ${1:-} == --check ]] || { echo "usage: $0 BUILD_DIR OUT_DIR | --check" >&2; exit 2; }
  for tool in Xvfb dbus-run-session gnome-keyring-daemon trayer import convert xwininfo ip unshare flock; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup installs it)"
  done
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "the AT-SPI bus (at-spi2-core) is missing (scripts/setup installs it)"
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null ||
    skip "python3 with gi's Atspi is missing (scripts/setup installs python3-gi and gir1.2-atspi-2.0)"
  private_namespaces || skip "$private_ns_why"
  [[ $1 == --check ]] && exit 0

  e2e_outside "$1" "$2"
  [[ -f $build/sandbox-state/tls/ca.pem ]] || { echo "e2e: no sandbox state in $build" >&2; exit 1; }
  e2e_enter_namespace
fi

build=$QORV_E2E_BUILD out=$QORV_E2E_OUT logs=$QORV_E2E_OUT/logs

if [[ $QORV_E2E_STAGE == namespace ]]; then
  ip link set lo up
  e2e_namespace start_xvfb
fi

# ---- inside the D-Bus session
e2e_session
/usr/bin/python3 "$here/drive.py" --build "$build" --out "$out" \
  --link "$(e2e_link)" --service-log "$logs/fake-service.jsonl"
