#!/usr/bin/env bash
# What the standalone program's session scripts share: pass and fail
# lines, a virtual display when none answers, a JACK dummy server of the
# script's own, and the end that takes them all down again. Sourced; the
# script sets WORK first and may list more processes in LIVE_PID and
# OTHER_PID.

FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok: $*"; }

XVFB_PID=""
JACK_PID=""
LIVE_PID=""
OTHER_PID=""
cleanup() {
  [ -n "$LIVE_PID" ] && kill -9 "$LIVE_PID" 2>/dev/null && wait "$LIVE_PID" 2>/dev/null
  [ -n "$OTHER_PID" ] && kill "$OTHER_PID" 2>/dev/null && wait "$OTHER_PID" 2>/dev/null
  [ -n "$JACK_PID" ] && kill "$JACK_PID" 2>/dev/null && wait "$JACK_PID" 2>/dev/null
  # What a server of this name may leave behind (its socket, semaphores).
  [ -n "${JACK_NAME:-}" ] && rm -f /dev/shm/jack_"${JACK_NAME}"_* /dev/shm/jack_sem.*_"${JACK_NAME}"_* 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
}

# korlive_display: DISPLAY names a display that answers afterwards.
korlive_display() {
  # A display: the one given, else a virtual one on a number of our own (a
  # free lock file and socket; the server refuses a number taken first by
  # another one). Letting the server pick with -displayfd is not safe while
  # several start at once.
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    for attempt in $(seq 0 39); do
      n=$((200 + ($$ * 7 + attempt * 131) % 700))
      [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
      XVFB_PID=$!
      for _ in $(seq 1 500); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.01
      done
      if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        break
      fi
      kill "$XVFB_PID" 2>/dev/null
      wait "$XVFB_PID" 2>/dev/null
      XVFB_PID=""
    done
    [ -n "$XVFB_PID" ] || { fail "no virtual display could be started"; exit 1; }
  fi
}

# A JACK dummy server of our own, under a name nobody else uses (the shared
# one is never touched, also not when this test kills its own).
JACK_NAME="kestrune_test_$$_$RANDOM"
export JACK_DEFAULT_SERVER="$JACK_NAME" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
# start_jack LOG: the server of that name (again); false when it does not come up.
start_jack() {
  jackd -n "$JACK_NAME" --no-realtime -d dummy -r 48000 -p 256 >"$WORK/$1" 2>&1 &
  JACK_PID=$!
  if ! timeout 10 jack_wait -s "$JACK_NAME" -w >/dev/null 2>&1; then
    fail "the JACK dummy server did not start: $(tail -n 5 "$WORK/$1")"
    return 1
  fi
}
# stop_jack: kills our own server and waits for its end.
stop_jack() {
  kill "$JACK_PID" 2>/dev/null
  wait "$JACK_PID" 2>/dev/null
  JACK_PID=""
}

# wait_ready FILE: true once the program (LIVE_PID) wrote FILE, its ready
# file; false when it ended first or after 60 s.
wait_ready() {
  for _ in $(seq 1 600); do
    [ -s "$1" ] && return 0
    kill -0 "$LIVE_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$1" ]
}
