#!/usr/bin/env bash
# Virtual displays of a script's own (sourced by scripts/test.sh and
# scripts/soak.sh): start_display FIRST starts an Xvfb on the first free
# number from FIRST on (up to FIRST + 60) and appends its process and number
# to XVFB_PIDS and DISPLAY_IDS; false when none answered. The servers run
# with -noreset (see scripts/test.sh).
XVFB_PIDS=()
DISPLAY_IDS=()
start_display() {
  local n pid
  for n in $(seq "$1" $(( $1 + 60 ))); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp -noreset >"/tmp/kestrune-xvfb-$n.log" 2>&1 &
      pid=$!
      for _ in $(seq 1 200); do
        DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        XVFB_PIDS+=("$pid")
        DISPLAY_IDS+=("$n")
        return 0
      fi
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  return 1
}
