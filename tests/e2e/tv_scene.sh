# The television's screen for tests/e2e/session_tv.sh and scripts/demo --tv (sourced after scene.sh).

# start_tv_xvfb LOG: scene.sh's start_xvfb with a 1920 × 1080 screen.
start_tv_xvfb() {
  start_xvfb "$1" 1920x1080x24
}
