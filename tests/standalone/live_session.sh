#!/usr/bin/env bash
# Runs kestrune_live three times in a fresh data folder under a virtual
# display and a JACK dummy server of its own:
#   1. first start: the devices dialog comes up (and closes itself), the
#      stream runs at rate / frames callbacks a second, every block reaches
#      the engine; closing writes live_preset.dat and preferences.dat; a
#      screenshot of the main window is kept; it plays the factory bank's
#      first program;
#   2. second start: no dialog, the saved state is applied and written back
#      unchanged;
#   3. a running program with an empty chain: an impulse sent through it
#      comes back unchanged after exactly one server period (the callback
#      runs at the server's period, no buffering of its own); Help / User
#      guide hands the guide to the desktop's opener; SIGTERM ends it as
#      File / Exit does, with both state files written; then a start without
#      saved state: the factory program's chain changes the impulse;
#   3c. a program chosen in the header, Exit and a restart: the header names
#      the bank and program that play; saved into a new bank, the program
#      keeps its name;
#   3d. without the installed reverbs folder a program that reads a room and
#      a spring says each missing file once per load;
#   4. another JACK client present at start, then gone: nothing changes, no
#      dialog;
#   5. damaged state files: both are reported, the program runs on defaults
#      (as a first start, the factory bank's first program) and writes sound
#      files again;
#   6. the JACK server killed under a playing program: it says so; the
#      server started again, File / Audio devices > Done brings the ports
#      kestrune_live:* back and a client hears the program as before; the
#      server killed again, File / Audio devices tells once that no server
#      runs, and Exit (SIGTERM) ends it within 5 s with its state written.
# Also checks that without a display the program says so and ends.
# Arguments: program, installation folder, data folder, artifact folder,
# leak suppressions, JACK probe client, and whether the program is a
# sanitizer build (ON/OFF).
set -u
PROGRAM="$1"
INSTALL="$2"
WORK="$3"
ARTIFACTS="$4"
SUPP="$5"
PROBE="$6"
SANITIZED="${7:-OFF}"

# shellcheck source=live_common.sh
source "$(dirname "$0")/live_common.sh"
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK/data" "$ARTIFACTS"

# No display: a clear message and a normal end, not a crash.
env -u DISPLAY -u WAYLAND_DISPLAY "$PROGRAM" >"$WORK/nodisplay.log" 2>&1
rc=$?
if [ "$rc" -eq 1 ] && grep -q "no graphical display" "$WORK/nodisplay.log"; then
  pass "no display is reported"
else
  fail "no display: exit $rc, $(head -c 300 "$WORK/nodisplay.log")"
fi

korlive_display
start_jack jack.log || exit 1

export KESTRUNE_DATA_DIR="$WORK/data" KESTRUNE_INSTALL_DIR="$INSTALL"
export LSAN_OPTIONS="suppressions=$SUPP"

# run NAME RUN_MS [screenshot file] [more options]: one unattended run;
# facts in NAME.stats.
run() {
  local name="$1" ms="$2" shot="${3:-}" more="${4:-}"
  rm -f "$WORK/$name.ready" "$WORK/$name.stats"
  # shellcheck disable=SC2086
  timeout 50 "$PROGRAM" --unattended --run-ms="$ms" --stats="$WORK/$name.stats" --ready="$WORK/$name.ready" \
    $more >"$WORK/$name.log" 2>&1 &
  local pid=$!
  if [ -n "$shot" ]; then
    for _ in $(seq 1 300); do
      [ -e "$WORK/$name.ready" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "$WORK/$name.ready" ]; then
      sleep 0.3
      import -window root "$shot" 2>>"$WORK/$name.log" || xwd -root -silent >"${shot%.png}.xwd"
    fi
  fi
  wait "$pid"
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "$name: exit code $rc"
    tail -n 40 "$WORK/$name.log"
  fi
}

fact() { sed -n "s/^$2=//p" "$WORK/$1.stats"; }

check_stream() {
  local name="$1"
  [ -s "$WORK/$name.stats" ] || { fail "$name: no stats"; return; }
  [ "$(fact "$name" stream_started)" = 1 ] || { fail "$name: the stream did not start"; return; }
  [ "$(fact "$name" technology)" = 12 ] || fail "$name: technology $(fact "$name" technology), not JACK"
  local rate frames calls blocks zeroed first last chunk
  rate=$(fact "$name" sample_rate)
  frames=$(fact "$name" frames_per_callback)
  calls=$(fact "$name" callbacks)
  blocks=$(fact "$name" engine_blocks)
  zeroed=$(fact "$name" zeroed_blocks)
  first=$(fact "$name" first_ns)
  last=$(fact "$name" last_ns)
  chunk=$(fact "$name" engine_chunk)
  [ "$rate" = 48000 ] || fail "$name: sample rate $rate, not the server's 48000"
  # The optimised engine plays these programs in a small part of a period:
  # the callback keeps the server's pace and the overload guard stays out of
  # the way. A sanitizer build's engine can take a whole period, so there
  # the guard silencing blocks is the guard doing its work, and a dummy
  # server that waits for its late client runs slower than its clock: only
  # a callback faster than the server's period fails, and only a stream of
  # which the engine got nothing.
  local overran=0
  [ "$SANITIZED" = ON ] && [ "$zeroed" -gt 0 ] && overran=1
  if awk -v c="$calls" -v f="$first" -v l="$last" -v r="$rate" -v n="$frames" -v o="$overran" 'BEGIN {
      if (c < 50 || n <= 0 || l <= f) exit 1;
      measured = (c - 1) / ((l - f) / 1e9); expected = r / n;
      printf "callbacks per second %.2f, expected %.2f\n", measured, expected;
      exit (measured > expected * 1.1 || (!o && measured < expected * 0.9)) }'; then
    pass "$name: callback rate"
  else
    fail "$name: callback rate off: $calls callbacks of $frames frames in $(( (last - first) / 1000000 )) ms"
  fi
  [ $((blocks + zeroed)) -eq "$calls" ] || fail "$name: $calls callbacks but $blocks processed and $zeroed silenced"
  if [ "$SANITIZED" = ON ]; then
    [ "$blocks" -gt 0 ] || fail "$name: no block of $calls reached the engine"
    [ "$zeroed" -eq 0 ] || echo "$name: the overload guard silenced $zeroed of $calls blocks (sanitizer build)"
  else
    [ "$blocks" -ge $((calls * 9 / 10)) ] || fail "$name: only $blocks of $calls blocks reached the engine"
  fi
  [ "$chunk" = "$frames" ] || fail "$name: the engine saw blocks of $chunk frames, the stream $frames"
  [ "$frames" = 256 ] || fail "$name: callbacks of $frames frames, not the server's period of 256"
}

# start_live NAME [more options]: a run that lasts until it is ended; waits
# until it is ready (stream running, window alone).
start_live() {
  local name="$1" more="${2:-}"
  rm -f "$WORK/$name.ready" "$WORK/$name.stats"
  # shellcheck disable=SC2086
  "$PROGRAM" --unattended --run-ms=60000 --stats="$WORK/$name.stats" --ready="$WORK/$name.ready" $more \
    >"$WORK/$name.log" 2>&1 &
  LIVE_PID=$!
  for _ in $(seq 1 300); do
    [ -e "$WORK/$name.ready" ] && return 0
    kill -0 "$LIVE_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "$name: the program did not get ready"
  tail -n 40 "$WORK/$name.log"
  return 1
}

# end_live NAME: SIGTERM, then waits for the program's end; its time in ms
# goes into ENDED_MS. Fails when it runs on for 5 s.
end_live() {
  local name="$1" start now rc
  start=$(date +%s%N)
  kill -TERM "$LIVE_PID"
  ENDED_MS=-1
  for _ in $(seq 1 100); do
    if ! kill -0 "$LIVE_PID" 2>/dev/null; then
      now=$(date +%s%N)
      ENDED_MS=$(((now - start) / 1000000))
      break
    fi
    sleep 0.05
  done
  if [ "$ENDED_MS" -lt 0 ]; then
    fail "$name: still running 5 s after SIGTERM"
    kill -9 "$LIVE_PID" 2>/dev/null
  fi
  wait "$LIVE_PID"
  rc=$?
  LIVE_PID=""
  if [ "$ENDED_MS" -ge 0 ] && [ "$rc" -ne 0 ]; then
    fail "$name: exit code $rc"
    tail -n 40 "$WORK/$name.log"
  fi
}


# 1. First start in an empty data folder.
run first 1500 "$ARTIFACTS/kestrune_live_main_window.png"
check_stream first
[ "$(fact first audio_dialogs)" = 1 ] || fail "first: the devices dialog did not come up once"
[ "$(fact first config_changed)" = 1 ] || fail "first: the new device set was not noticed"
[ "$(fact first preset_result)" = -1 ] || fail "first: a state was applied from an empty folder"
[ -s "$WORK/data/live_preset.dat" ] || fail "first: no live_preset.dat"
[ -s "$WORK/data/preferences.dat" ] || fail "first: no preferences.dat"
[ "$(stat -c %s "$WORK/data/live_preset.dat" 2>/dev/null)" = "$(fact first saved_preset_bytes)" ] ||
  fail "first: live_preset.dat is not the program the engine gave"
if [ -s "$ARTIFACTS/kestrune_live_main_window.png" ]; then pass "screenshot kept"; else fail "no screenshot"; fi
if [ "$(fact first program_bank)" = 0 ] && [ "$(fact first program_id)" = 0 ] &&
  [ "$(fact first chain_modules)" -gt 0 ]; then
  pass "first start plays factory program 0 ($(fact first chain_modules) modules)"
else
  fail "first start: bank $(fact first program_bank), program $(fact first program_id), $(fact first chain_modules) modules"
fi
cp "$WORK/data/live_preset.dat" "$WORK/preset.first"
cp "$WORK/data/preferences.dat" "$WORK/prefs.first"

# 2. Second start: the same state comes back. Once running, "Audio devices"
# is chosen: the stream stops for the dialog and starts again after it.
run second 1800 "" --reopen-devices
check_stream second
[ "$(fact second audio_dialogs)" = 1 ] || fail "second: the devices dialog did not come up once from the menu"
[ "$(fact second stream_starts)" = 2 ] || fail "second: the stream did not start again after the dialog"
[ "$(fact second config_changed)" = 0 ] || fail "second: the stored device set was not recognised"
[ "$(fact second preset_result)" = 1 ] || fail "second: the saved state was not applied"
[ "$(fact second preset_bytes)" = "$(stat -c %s "$WORK/preset.first")" ] || fail "second: state read short"
[ "$(fact second input_device)" = "$(fact first input_device)" ] || fail "second: another input device"
[ "$(fact second output_device)" = "$(fact first output_device)" ] || fail "second: another output device"
cmp -s "$WORK/preset.first" "$WORK/data/live_preset.dat" || fail "second: the state changed between runs"
cmp -s "$WORK/prefs.first" "$WORK/data/preferences.dat" || fail "second: the preferences changed between runs"
pass "second start restores the state"

# 3. The signal through the running program, the user guide, and SIGTERM.
# An empty chain: no saved state, and every bank id the player's (no
# factory bank is loaded at start).
rm -f "$WORK/data/live_preset.dat"
printf '[options]\r\nbank write permission from id = 0\r\n' >"$WORK/data/options.ini"
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\n' "$WORK" >"$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
rm -f "$WORK/opened"
if PATH="$WORK/bin:$PATH" start_live signal --command=IDS_USERGUIDE; then
  jack_lsp 2>/dev/null | grep -q '^kestrune_live:in_0$' || fail "signal: no JACK client named kestrune_live"
  "$PROBE" roundtrip kestrune_live 4 >"$WORK/roundtrip.txt" 2>&1 || fail "signal: the impulses did not come back"
  cat "$WORK/roundtrip.txt"
  rt() { sed -n "s/^$1=//p" "$WORK/roundtrip.txt"; }
  if [ "$(rt latency_min)" = 256 ] && [ "$(rt latency_max)" = 256 ]; then
    pass "signal: round trip of one server period (256 frames)"
  else
    fail "signal: round trip $(rt latency_min)..$(rt latency_max) frames, not one server period (256)"
  fi
  awk -v p="$(rt peak)" 'BEGIN { exit !(p > 0.45 && p < 0.55) }' ||
    fail "signal: the impulse came back at $(rt peak), sent at 0.5"
  for _ in $(seq 1 50); do [ -s "$WORK/opened" ] && break; sleep 0.1; done
  opened="$(head -n 1 "$WORK/opened" 2>/dev/null)"
  case "$opened" in
    */userguide.pdf) head -c 5 "$opened" | grep -q '%PDF-' || fail "guide: $opened is no PDF" ;;
    *) fail "guide: the desktop's opener got '$opened'" ;;
  esac
  rm -f "$WORK/data/live_preset.dat" "$WORK/data/preferences.dat"
  end_live signal
  echo "SIGTERM: ended after $ENDED_MS ms"
  [ "$(fact signal exit_by_signal)" = 1 ] || fail "signal: SIGTERM did not take the exit path"
  [ -s "$WORK/data/live_preset.dat" ] || fail "signal: no live_preset.dat after SIGTERM"
  [ -s "$WORK/data/preferences.dat" ] || fail "signal: no preferences.dat after SIGTERM"
  [ "$(fact signal chain_modules)" = 0 ] || fail "signal: the chain was not empty"
  pass "SIGTERM writes the state"
fi
rm -f "$WORK/data/options.ini"

# 3b. No saved state: the factory program plays, so the impulse does not come
# back as it was sent.
rm -f "$WORK/data/live_preset.dat"
if start_live factory; then
  "$PROBE" roundtrip kestrune_live 4 >"$WORK/factory_roundtrip.txt" 2>&1
  frt() { sed -n "s/^$1=//p" "$WORK/factory_roundtrip.txt"; }
  if [ "$(frt latency_min)" = 256 ] && [ "$(frt latency_max)" = 256 ] &&
    awk -v p="$(frt peak)" 'BEGIN { exit !(p > 0.45 && p < 0.55) }'; then
    fail "factory: the impulse came back unchanged, the chain did not play"
  else
    pass "factory: the first program's chain shapes the signal (peak $(frt peak))"
  fi
  end_live factory
  [ "$(fact factory program_bank)" = 0 ] && [ "$(fact factory program_id)" = 0 ] ||
    fail "factory: bank $(fact factory program_bank), program $(fact factory program_id)"
fi

# 3c. A program chosen in the header, then Exit and a restart: the header
# names the bank and the program that play. Saved into a new bank, the
# program keeps its name there, also after a restart.
run chosen 1500 "" --header=program:3
chosen="$(fact chosen header_program_last)"
if [ -n "$chosen" ] && [ "$chosen" != "$(fact chosen header_program_ready)" ] && [ "$(fact chosen program_id)" = 3 ]; then
  pass "chosen: the header plays program 3 ($chosen)"
else
  fail "chosen: header '$(fact chosen header_program_ready)' -> '$chosen', engine program $(fact chosen program_id)"
fi
run restarted 800
if [ "$(fact restarted header_program_ready)" = "$chosen" ] &&
  [ "$(fact restarted header_bank_ready)" = "$(fact chosen header_bank_last)" ] &&
  [ "$(fact restarted program_bank)" = 0 ] && [ "$(fact restarted program_id)" = 3 ]; then
  pass "restart: the header names bank '$(fact restarted header_bank_ready)' and program '$chosen'"
else
  fail "restart: the header shows bank '$(fact restarted header_bank_ready)', program '$(fact restarted header_program_ready)'; the engine bank $(fact restarted program_bank), program $(fact restarted program_id)"
fi
run newbank 1500 "" --header=IDS_NEW_BANK,escape,IDS_SAVE_BANK
newbank="$(fact newbank header_bank_last)"
if [ "$(fact newbank header_program_last)" = "$chosen" ] && [ -n "$newbank" ] &&
  [ "$newbank" != "$(fact chosen header_bank_last)" ]; then
  pass "new bank '$newbank': the program saved there keeps its name"
else
  fail "new bank '$newbank': the program saved there is named '$(fact newbank header_program_last)', not '$chosen'"
fi
run newbank_restarted 800
[ "$(fact newbank_restarted header_bank_ready)" = "$newbank" ] &&
  [ "$(fact newbank_restarted header_program_ready)" = "$chosen" ] ||
  fail "new bank, restart: the header shows bank '$(fact newbank_restarted header_bank_ready)', program '$(fact newbank_restarted header_program_ready)'"
# The later steps start from the factory bank alone.
rm -rf "$WORK/data/banks"

# 3d. Without the installed reverbs folder, a program whose chain reads a
# room (reverb_3) and a spring (its amp) chosen in the header, then the
# first program and it again: each missing file is said in one box per
# load, naming it.
mkdir -p "$WORK/noreverbs-install" "$WORK/noreverbs-data"
for entry in "$INSTALL"/*; do
  [ "$(basename "$entry")" = reverbs ] || ln -sfn "$entry" "$WORK/noreverbs-install/$(basename "$entry")"
done
KESTRUNE_INSTALL_DIR="$WORK/noreverbs-install" KESTRUNE_DATA_DIR="$WORK/noreverbs-data" \
  run noreverbs 1500 "" --header=program:1,program:0,program:1
rooms=$(grep -c "^\[message box\].*reverbs/Default.ewav" "$WORK/noreverbs.log")
springs=$(grep -c "^\[message box\].*M15 spring.ewav" "$WORK/noreverbs.log")
if [ "$rooms" = 2 ] && [ "$springs" = 2 ]; then
  pass "no reverbs folder: each missing file said once per load (2 loads)"
else
  fail "no reverbs folder: the room said $rooms times, the spring $springs times over 2 loads"
  grep "^\[message box\]" "$WORK/noreverbs.log" | head -n 12
fi

# 4. Another JACK client at start, then gone: the device set stays.
"$PROBE" idle other_program 30 >"$WORK/other.log" 2>&1 &
OTHER_PID=$!
for _ in $(seq 1 50); do grep -q ready "$WORK/other.log" && break; sleep 0.1; done
run other_present 300
check_stream other_present
kill "$OTHER_PID" 2>/dev/null
wait "$OTHER_PID" 2>/dev/null
OTHER_PID=""
run other_gone 300
check_stream other_gone
for name in other_present other_gone; do
  [ "$(fact $name config_changed)" = 0 ] || fail "$name: another JACK client changed the device set"
  [ "$(fact $name audio_dialogs)" = 0 ] || fail "$name: the devices dialog came up"
  [ "$(fact $name input_device)" = "$(fact first input_device)" ] || fail "$name: the choice was reset"
done
pass "other JACK clients change nothing"

# 5. Damaged files are reported; the program starts with defaults.
head -c 300 /dev/urandom >"$WORK/data/live_preset.dat"
printf 'qmbpref\000\006\000\000\000\377\377' >"$WORK/data/preferences.dat"
run damaged 300
check_stream damaged
grep -q "preferences file" "$WORK/damaged.log" || fail "damaged: the preferences file was not reported"
grep -q "saved state" "$WORK/damaged.log" || fail "damaged: the state file was not reported"
[ "$(fact damaged prefs_damaged)" = 1 ] || fail "damaged: preferences taken as sound"
[ "$(fact damaged preset_result)" = 0 ] || fail "damaged: the damaged state was applied"
[ "$(fact damaged audio_dialogs)" = 1 ] || fail "damaged: defaults not used (no devices dialog)"
# As a first start: the factory bank's first program, chain and levels.
cmp -s "$WORK/preset.first" "$WORK/data/live_preset.dat" || fail "damaged: the default state was not written back"
pass "damaged files reported"

# 6. The server goes away under the playing program and comes back. In this
# run SIGUSR1 chooses File / Audio devices (the dialog closes as Done).
# waits_for FILE TEXT COUNT: until FILE holds TEXT COUNT times (5 s at most).
waits_for() {
  for _ in $(seq 1 50); do
    [ "$(grep -c "$2" "$1")" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
level() { sed -n 's/^level_db=//p' "$1"; }
if start_live killed "--command=IDS_AUDIO_DEVICES --command-delay-ms=-1"; then
  # The program's sound once it settled, as a client hears it.
  "$PROBE" roundtrip kestrune_live 2 >/dev/null 2>&1
  "$PROBE" roundtrip kestrune_live 4 >"$WORK/before_kill.txt" 2>&1
  stop_jack
  waits_for "$WORK/killed.log" "audio server stopped" 1 || fail "killed: the stopped server was not noticed"
  if start_jack jack_again.log; then
    kill -USR1 "$LIVE_PID"
    back=0
    for _ in $(seq 1 100); do
      [ "$(jack_lsp 2>/dev/null | grep -c '^kestrune_live:\(in\|out\)_[01]$')" = 4 ] && back=1 && break
      sleep 0.1
    done
    if [ "$back" = 1 ]; then
      pass "restarted server: the ports kestrune_live:* are back after File / Audio devices"
      "$PROBE" roundtrip kestrune_live 2 >/dev/null 2>&1
      before=$(level "$WORK/before_kill.txt")
      # The program's level as before (within 1 dB), and not the bare
      # impulses: the chain plays. In a sanitizer build the overload guard
      # silences a share of blocks that follows the machine's load (from a
      # few to nearly all of them, before the stop as well), so there the
      # levels cannot be compared: as for the stream, only a guard that lets
      # nothing through fails. The client listens up to four times and must
      # hear the chain's answer (not silence, not the bare impulse) once.
      tries=1
      [ "$SANITIZED" = ON ] && tries=4
      heard=0
      for try in $(seq 1 "$tries"); do
        "$PROBE" roundtrip kestrune_live 4 >"$WORK/after_restart.txt" 2>&1
        after=$(level "$WORK/after_restart.txt")
        peak=$(sed -n 's/^peak=//p' "$WORK/after_restart.txt")
        if awk -v b="$before" -v a="$after" -v p="$peak" -v s="$SANITIZED" 'BEGIN { d = a - b; if (d < 0) d = -d;
            if (a == "" || p == "" || (p >= 0.45 && p <= 0.55)) exit 1;
            if (s == "ON") exit !(a > -200);
            exit !(b > -60 && a > -60 && d < 1) }'; then
          heard=1
          break
        fi
        echo "restarted server, listen $try of $tries: ${after:-nothing} dBFS (peak ${peak:-none})"
      done
      if [ "$heard" = 1 ]; then
        pass "restarted server: the program is heard again at $after dBFS (before the stop $before)"
      else
        fail "restarted server: the client hears ${after:-nothing} dBFS (peak ${peak:-none}), before the stop ${before:-nothing}"
      fi
    else
      fail "restarted server: the ports did not come back: $(jack_lsp 2>&1 | tr '\n' ' ')"
    fi
  fi
  rm -f "$WORK/data/live_preset.dat" "$WORK/data/preferences.dat"
  # Gone again, and nothing to return to.
  stop_jack
  waits_for "$WORK/killed.log" "audio server stopped" 2 || fail "killed again: the stopped server was not noticed"
  kill -USR1 "$LIVE_PID"
  waits_for "$WORK/killed.log" "JACK audio server does not run" 1 ||
    fail "no server: File / Audio devices did not say why there is no sound"
  sleep 1
  end_live killed
  echo "server killed, then Exit: ended after $ENDED_MS ms"
  [ "$(fact killed stream_died)" = 1 ] || fail "killed: the dead stream was not noticed"
  told=$(grep -c "audio server stopped" "$WORK/killed.log")
  [ "$told" = 2 ] || fail "killed: the player was told $told times of two stops"
  [ "$(fact killed audio_dialogs)" = 2 ] || fail "killed: File / Audio devices came back $(fact killed audio_dialogs) times of 2"
  [ "$(fact killed stream_starts)" = 2 ] || fail "killed: $(fact killed stream_starts) stream starts, not 2"
  cause=$(grep -c "JACK audio server does not run" "$WORK/killed.log")
  [ "$cause" = 1 ] || fail "killed: the cause of no sound was told $cause times, not once"
  [ -s "$WORK/data/live_preset.dat" ] || fail "killed: no live_preset.dat"
  [ -s "$WORK/data/preferences.dat" ] || fail "killed: no preferences.dat"
  pass "a killed server: back after a restart; without one, told why; exit within 5 s, state written"
fi

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES failure(s); logs in $WORK"
  exit 1
fi
echo "all checks passed"
