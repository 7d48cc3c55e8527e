#!/usr/bin/env bash
# kestrune_live under a virtual display and a JACK dummy server of its own,
# with MIDI Program Changes every 200 ms (programs 0 to 30 in turn, handed to
# the engine as the MIDI input hands them) for KOR_SOAK_SECONDS (20 s when
# unset; scripts/soak.sh runs 60 s), in two runs: while a hand drags the
# faces' knobs through the X server, and while a detail page it opened
# (before the first change) stands open. Each run must end by itself with its
# state written (no crash, no sanitizer report), with the last program
# loaded and the editor showing exactly that program's faces.
# Arguments: program, installation folder, data folder, the hand
# (kor_live_hand), leak suppressions.
set -u
PROGRAM="$1"
INSTALL="$2"
WORK="$3"
HAND="$4"
SUPP="$5"
SECONDS_EACH="${KOR_SOAK_SECONDS:-20}"

# shellcheck source=live_common.sh
source "$(dirname "$0")/live_common.sh"
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK/data"
korlive_display
start_jack jack.log || exit 1
export KESTRUNE_DATA_DIR="$WORK/data" KESTRUNE_INSTALL_DIR="$INSTALL"
export LSAN_OPTIONS="suppressions=$SUPP"

PERIOD_MS=200
COUNT=$(( SECONDS_EACH * 1000 / PERIOD_MS ))
LAST=$(( (COUNT - 1) % 31 ))
QUIET_MS=8000
fact() { sed -n "s/^$2=//p" "$WORK/$1"; }

for form in drags page; do
  rm -f "$WORK/$form.ready" "$WORK/$form.stats" "$WORK/$form.hand"
  # The page is opened while the program stands still (the changes replace
  # every face five times a second); the changes begin after that.
  delay=0
  [ "$form" = page ] && delay=$QUIET_MS
  # The run ends some seconds after the last change (the hand is done):
  # each change is loaded on the GUI thread, so the timer falls behind its
  # period by the load's time.
  timeout $(( SECONDS_EACH * 3 + 120 )) "$PROGRAM" --unattended --run-ms=$(( SECONDS_EACH * 1500 + delay + 4000 )) \
    --midi-programs="$PERIOD_MS,$COUNT,$delay" --stats="$WORK/$form.stats" --ready="$WORK/$form.ready" \
    >"$WORK/$form.log" 2>&1 &
  LIVE_PID=$!
  if ! wait_ready "$WORK/$form.ready"; then
    fail "$form: the program did not get ready: $(tail -n 20 "$WORK/$form.log")"
    continue
  fi
  "$HAND" "$WORK/$form.ready" $(( SECONDS_EACH + delay / 1000 )) "$form" "$WORK/$form.hand" >>"$WORK/$form.log" 2>&1 ||
    fail "$form: the hand failed: $(tail -n 5 "$WORK/$form.log")"
  wait "$LIVE_PID"
  rc=$?
  LIVE_PID=""
  if [ "$rc" -ne 0 ] || [ ! -s "$WORK/$form.stats" ]; then
    fail "$form: the program ended with $rc: $(grep -v '^\[message box\]' "$WORK/$form.log" | tail -n 40)"
    continue
  fi
  sent=$(fact "$form.stats" midi_programs_sent)
  program=$(fact "$form.stats" program_id)
  chain=$(fact "$form.stats" chain)
  faces=$(fact "$form.stats" editor_faces)
  echo "[ measured ] $form: ${SECONDS_EACH} s, $sent program changes, last program $program, chain '$chain'," \
    "faces '$faces', hand: $(tr '\n' ' ' <"$WORK/$form.hand")"
  [ "$sent" = "$COUNT" ] && pass "$form: $COUNT program changes" || fail "$form: $sent of $COUNT program changes"
  [ "$program" = "$LAST" ] && pass "$form: the last program plays" || fail "$form: program $program, not $LAST"
  if [ -n "$chain" ] && [ "$faces" = "$chain" ]; then
    pass "$form: the editor shows the program's faces"
  else
    fail "$form: the editor shows '$faces' for the chain '$chain'"
  fi
  if [ "$form" = drags ]; then
    [ "$(fact "$form.hand" gestures)" -gt 0 ] 2>/dev/null && pass "drags: knobs were dragged" ||
      fail "drags: the hand made no gesture"
  else
    # Open before the first change, and for most of the changes.
    open_s=$(fact "$form.hand" page_seconds)
    if [ "$(fact "$form.hand" pages_opened)" -gt 0 ] 2>/dev/null &&
      awk -v s="$open_s" -v n="$SECONDS_EACH" 'BEGIN { exit !(s >= n * 0.75) }'; then
      pass "page: a page stood open for $open_s s of the changes"
    else
      fail "page: no detail page stood open through the changes ($(tr '\n' ' ' <"$WORK/$form.hand"))"
    fi
  fi
done

[ "$FAILURES" -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
echo "all passed"
