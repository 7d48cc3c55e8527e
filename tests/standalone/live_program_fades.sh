#!/usr/bin/env bash
# kestrune_live on a JACK dummy server of its own, a JACK client of the
# test's feeding a 220 Hz sine at 0.25 into both inputs and recording both
# outputs, while the programs change as a player changes them: 31 MIDI
# Program Changes, one a second (handed to the engine on the GUI thread as
# the MIDI input's poll hands them), in the 32-bit and in the 64-bit engine,
# and in a third run 31 picks in the chain header's program list. Every change must fade the old program out
# and the new one in as heard at the outputs (no step over twice the steady
# signal's, nothing sounding cut to 0), and no block may have been skipped
# because the engine lock was held (the engine's own count), nor silenced
# by the overload guard.
# Arguments: program, installation folder, data folder, the JACK client
# (kor_jack_probe), leak suppressions.
set -u
PROGRAM="$1"
INSTALL="$2"
WORK="$3"
PROBE="$4"
SUPP="$5"

# shellcheck source=live_common.sh
source "$(dirname "$0")/live_common.sh"
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK"
korlive_display
start_jack jack.log || exit 1
export KESTRUNE_INSTALL_DIR="$INSTALL"
export LSAN_OPTIONS="suppressions=$SUPP"

COUNT=31
LEAD_MS=3000
fact() { sed -n "s/^$2=//p" "$WORK/$1"; }

# The header's actions come every 200 ms: the lead, then a program a second.
header_actions() {
  local a="" i k
  for i in $(seq 1 $(( LEAD_MS / 200 ))); do a+="wait,"; done
  for k in $(seq 0 $(( COUNT - 1 ))); do
    a+="program:$k"
    [ "$k" -lt $(( COUNT - 1 )) ] && a+=",wait,wait,wait,wait,"
  done
  printf '%s' "$a"
}

for form in midi midi64 header; do
  rm -rf "$WORK/$form"
  mkdir -p "$WORK/$form/data"
  export KESTRUNE_DATA_DIR="$WORK/$form/data"
  if [ "$form" = header ]; then
    how=(--header="$(header_actions)")
  else
    how=(--midi-programs="1000,$COUNT,$LEAD_MS")
  fi
  # The engine's precision, as the options file chooses it.
  [ "$form" = midi64 ] && printf '[options]\r\nqualitymode = yes\r\n' >"$WORK/$form/data/options.ini"
  timeout 180 "$PROGRAM" --unattended --run-ms=$(( LEAD_MS + COUNT * 1000 + 8000 )) "${how[@]}" \
    --stats="$WORK/$form/stats" --ready="$WORK/$form/ready" >"$WORK/$form/log" 2>&1 &
  LIVE_PID=$!
  if ! wait_ready "$WORK/$form/ready"; then
    fail "$form: the program did not get ready: $(tail -n 20 "$WORK/$form/log")"
    continue
  fi
  # From before the first change to after the last (each load delays the
  # next change by its own time).
  "$PROBE" listen kestrune_live $(( LEAD_MS / 1000 + COUNT + 4 )) "$WORK/$form/take.f32" >"$WORK/$form/listen.txt" 2>&1 ||
    fail "$form: nothing recorded: $(cat "$WORK/$form/listen.txt")"
  wait "$LIVE_PID"
  rc=$?
  LIVE_PID=""
  if [ "$rc" -ne 0 ] || [ ! -s "$WORK/$form/stats" ]; then
    fail "$form: the program ended with $rc: $(grep -v '^\[message box\]' "$WORK/$form/log" | tail -n 40)"
    continue
  fi
  # A change the server's xrun played a late block into is not judged
  # (the machine was busy): at least half of them are.
  "$PROBE" changes "$WORK/$form/take.f32" $(( COUNT / 2 )) >"$WORK/$form/changes.txt" 2>&1
  judged=$?
  c() { sed -n "s/^$1=//p" "$WORK/$form/changes.txt"; }
  skips=$(fact "$form/stats" short_hold_skips)
  waits=$(fact "$form/stats" audio_lock_waits)
  zeroed=$(fact "$form/stats" zeroed_blocks)
  echo "[ measured ] $form ($(fact "$form/stats" engine_bits)-bit engine): $(c changes) changes heard, $(c judged) judged ($(c xrun_changes) not, beside an xrun), $(c failed) failed ($(c cuts) cut to 0);" \
    "largest step at a change $(c worst_step_ratio) x the steady one; longest silence $(c longest_silence_ms) ms;" \
    "blocks skipped for the engine lock $skips, lock waits $waits, silenced by the overload guard $zeroed;" \
    "server xruns $(sed -n 's/^xruns=//p' "$WORK/$form/listen.txt")"
  if [ "$judged" -eq 0 ]; then
    pass "$form: every change fades out and in"
  else
    fail "$form: $(grep -v '=' "$WORK/$form/changes.txt" | head -n 12)"
  fi
  [ "$(c judged)" -ge $(( COUNT / 2 )) ] 2>/dev/null || fail "$form: $(c judged) changes judged of $COUNT"
  [ "$(c changes)" -ge "$COUNT" ] 2>/dev/null || fail "$form: $(c changes) changes heard of $COUNT"
  [ "$skips" = 0 ] && pass "$form: no block skipped for the engine lock" ||
    fail "$form: $skips blocks skipped because the engine lock was held"
  [ "$zeroed" = 0 ] || fail "$form: the overload guard silenced $zeroed blocks"
  bits=$(fact "$form/stats" engine_bits)
  want=32
  [ "$form" = midi64 ] && want=64
  [ "$bits" = "$want" ] || fail "$form: the $bits-bit engine played, not the $want-bit one"
done

[ "$FAILURES" -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
echo "all passed"
