# The television's screen for tests/e2e/session_tv.sh and scripts/demo --tv (sourced).

# start_tv_xvfb LOG: Xvfb with a 1920 × 1080 screen on a display it picks itself; exports DISPLAY,
# sets XVFB_PID (scene.sh's start_xvfb makes the desktop's 1280 × 800).
start_tv_xvfb() {
  local display=
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$1" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    read -r -t 0.1 display <&3 && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
  done
  exec 3<&-
  [[ -n $display ]] || { echo "Xvfb did not start:" >&2; cat "$1" >&2; return 1; }
  export DISPLAY=:$display
}
