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
source "$here/session_common.sh"
e2e_name=e2e-tv e2e_ready_tries=600

if [[ -z ${QORV_E2E_STAGE:-} ]]; then
  [[ $# -eq 2 ]] || { echo "usage: $0 BUILD_DIR OUT_DIR" >&2; exit 2; }
  "$here/session.sh" --check
  e2e_outside "$1" "$2"
  e2e_enter_namespace
fi

build=$QORV_E2E_BUILD out=$QORV_E2E_OUT logs=$QORV_E2E_OUT/logs

if [[ $QORV_E2E_STAGE == namespace ]]; then
  ip link set lo up
  # The pairing page's address: a private-network address the TV shows and a phone would open.
  ip addr add 10.77.0.1/32 dev lo
  e2e_namespace start_tv_xvfb
fi

# ---- inside the D-Bus session
e2e_session
/usr/bin/python3 "$here/drive_tv.py" --build "$build" --out "$out" \
  --link "$(e2e_link)"
