#!/usr/bin/env bash
# tests/e2e/run_tv.sh [OUT_DIR]
# The television end-to-end run: makes or updates the sandbox preset's programs as scripts/e2e
# does, then drives the client in TV mode with a remote's keys (tests/e2e/session_tv.sh).
# Screenshots and logs go to OUT_DIR (build/sandbox/e2e-tv). Exit 77: skipped, with the reason.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/sandbox/e2e-tv}
tests/e2e/session.sh --check
scripts/e2e --build
exec tests/e2e/session_tv.sh build/sandbox "$out"
