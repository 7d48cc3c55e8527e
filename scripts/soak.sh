#!/usr/bin/env bash
# The long forms of the tests that change programs under the open editor:
#   scripts/soak.sh [BUILD_DIR...]     (default: build/opt, build/asan, build/tsan)
# In each build tree that has them, the plug-in's editor soak
# (test_vst_editor_soak: no input, wheel and drags, clicks, programs set
# from a second host thread) runs KOR_SOAK_SECONDS (default 120) per form,
# the four forms side by side on virtual displays of their own, then the
# standalone's MIDI Program Change runs (tests/standalone/live_programs.sh)
# for KOR_LIVE_SOAK_SECONDS (default 60) each. A build configured with
# -fsanitize=thread (scripts/test.sh builds one, build/tsan) runs its forms
# with ThreadSanitizer's report ending the run. Any failure, crash or
# sanitizer report fails the script; CI runs the same tests for 20 s each.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${KOR_SOAK_SECONDS:-120}"
LIVE_SECONDS="${KOR_LIVE_SOAK_SECONDS:-60}"
BUILDS=("$@")
[ "${#BUILDS[@]}" -gt 0 ] || BUILDS=("$ROOT/build/opt" "$ROOT/build/asan" "$ROOT/build/tsan")
FORMS=(Idle WheelAndDrag Clicks HostThread)

# shellcheck source=displays.sh
source "$ROOT/scripts/displays.sh"
cleanup() { for pid in "${XVFB_PIDS[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
next=$(( 300 + $$ % 200 ))
for _ in "${FORMS[@]}"; do
  start_display "$next" || { echo "no virtual display could be started"; exit 1; }
  next=$(( ${DISPLAY_IDS[-1]} + 1 ))
done
DISPLAYS=("${DISPLAY_IDS[@]}")

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$ROOT/.ci/lsan.supp:${LSAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/.ci/tsan-editor.supp:${TSAN_OPTIONS:-}"
failures=0
for build in "${BUILDS[@]}"; do
  [ -x "$build/bin/test_vst_editor_soak" ] || { echo "skipped: $build has no test_vst_editor_soak"; continue; }
  # A build of the plug-in alone (the ThreadSanitizer one) takes the
  # optimised build's skin and keys.
  install="$build/share/kestrune"
  [ -d "$install/skins" ] || install="$ROOT/build/opt/share/kestrune"
  echo "== $build: the editor soak, $SECONDS_EACH s per form"
  pids=()
  for i in "${!FORMS[@]}"; do
    form="${FORMS[$i]}"
    data="$build/test-data/soak/$form"
    mkdir -p "$data"
    DISPLAY=":${DISPLAYS[$i]}" KESTRUNE_INSTALL_DIR="$install" KESTRUNE_DATA_DIR="$data" \
      KESTRUNE_SOURCE_DIR="$ROOT" KOR_SOAK_SECONDS="$SECONDS_EACH" \
      "$build/bin/test_vst_editor_soak" --gtest_filter="*/$form" >"$data/soak.log" 2>&1 &
    pids+=("$!")
  done
  for i in "${!FORMS[@]}"; do
    if wait "${pids[$i]}"; then
      grep -h "measured" "$build/test-data/soak/${FORMS[$i]}/soak.log"
    else
      echo "FAILED: ${FORMS[$i]} in $build:"
      tail -n 60 "$build/test-data/soak/${FORMS[$i]}/soak.log"
      failures=$((failures + 1))
    fi
  done
  if [ -x "$build/bin/kestrune_live" ] && [ -x "$build/bin/kor_live_hand" ]; then
    echo "== $build: the standalone's program changes, $LIVE_SECONDS s per run"
    if ! DISPLAY=":${DISPLAYS[0]}" KOR_SOAK_SECONDS="$LIVE_SECONDS" bash "$ROOT/tests/standalone/live_programs.sh" \
        "$build/bin/kestrune_live" "$build/share/kestrune" "$build/test-data/soak/live_programs" \
        "$build/bin/kor_live_hand" "$build/tests/standalone/live_lsan.supp"; then
      failures=$((failures + 1))
    fi
  fi
done
[ "$failures" -eq 0 ] && echo "soak: every form passed" || echo "soak: $failures failed"
[ "$failures" -eq 0 ]
