#!/usr/bin/env bash
# Installs the dependencies, builds under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the fuzz targets for a bounded time, then
# every test in an optimised build and in the sanitiser build. Starts a virtual display and a JACK dummy server when there
# is none, for the GUI and audio tests.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="$(nproc)"
"$ROOT/scripts/install-deps.sh"

cleanup() {
  for pid in "${XVFB_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${JACK_PID:-}" ] && kill "$JACK_PID" 2>/dev/null || true
}
trap cleanup EXIT

# The virtual displays run with -noreset: a server that regenerates itself
# whenever its last client leaves drops a client that connects meanwhile,
# and the tests start and end one client after another. A number is ours
# once the server answers on it (it ends when another server, perhaps of
# another container, holds the number). The GUI tests take one display each
# from a pool (ctest's resource "displays"), a few side by side; the first
# display is also DISPLAY, for the tests that run on their own.
# shellcheck source=displays.sh
source "$ROOT/scripts/displays.sh"
POOL_ARGS=()
POOL_CONFIG=(-DKOR_TEST_DISPLAY_POOL=OFF)
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  POOL_SIZE=$(( JOBS >= 8 ? 4 : 2 ))
  next=91
  for _ in $(seq 1 "$POOL_SIZE"); do
    start_display "$next" || break
    next=$(( ${DISPLAY_IDS[-1]} + 1 ))
  done
  if [ "${#DISPLAY_IDS[@]}" -gt 0 ]; then
    export DISPLAY=":${DISPLAY_IDS[0]}"
    POOL_SPEC="$ROOT/build/display-pool.json"
    mkdir -p "$ROOT/build"
    {
      printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
      sep=""
      for n in "${DISPLAY_IDS[@]}"; do printf '%s{"id": "d%s", "slots": 1}' "$sep" "$n"; sep=", "; done
      printf ']}]}\n'
    } >"$POOL_SPEC"
    POOL_ARGS=(--resource-spec-file "$POOL_SPEC")
    POOL_CONFIG=(-DKOR_TEST_DISPLAY_POOL=ON)
    echo "GUI tests on ${#DISPLAY_IDS[@]} virtual displays: ${DISPLAY_IDS[*]}"
  fi
fi
[ -n "${DISPLAY:-}" ] || echo "no virtual display answered: the GUI tests start their own" >&2
if command -v jackd >/dev/null && ! pgrep -x jackd >/dev/null; then
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -d dummy -r 48000 -p 256 >/tmp/kestrune-jack.log 2>&1 &
  JACK_PID=$!
fi

# ctest in a build tree. When cases fail, the end of each failure's output
# is printed once more after ctest's summary, so that a log read from its end
# still says why they failed. The failed cases then run once more on their
# own: a case that fails again fails the run; one that passes is named as
# having failed once (a sanitizer's runtime has been seen to crash in its own
# leak check at a program's end while the machine was loaded).
run_ctest() {
  local dir="$1"
  shift
  local rc=0
  (cd "$dir" && ctest "$@") || rc=$?
  if [ "$rc" -ne 0 ]; then
    local failed="$dir/Testing/Temporary/LastTestsFailed.log"
    python3 "$ROOT/scripts/ctest-failures.py" "$dir/Testing/Temporary/LastTest.log" "$failed" || true
    if [ -s "$failed" ]; then
      local first
      first="$(cut -d: -f2- "$failed")"
      echo "running the failed cases once more:"
      printf '%s\n' "$first"
      rc=0
      (cd "$dir" && ctest --rerun-failed "$@") || rc=$?
      if [ "$rc" -eq 0 ]; then
        echo "FLAKY: these cases failed once and passed when run again:"
        printf '%s\n' "$first"
      else
        python3 "$ROOT/scripts/ctest-failures.py" "$dir/Testing/Temporary/LastTest.log" "$failed" || true
      fi
    fi
  fi
  return "$rc"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$ROOT/.ci/lsan.supp:${LSAN_OPTIONS:-}"

# The optimised build (its tests run below) comes first: the sanitiser build
# (built last, below) hands the real host's tests its plug-in, which the
# scanner can load. In CI (KESTRUNE_CI) the fuzz and ThreadSanitizer trees are
# removed once their runs are over.
"$ROOT/scripts/build.sh" "$ROOT/build/opt" -DCMAKE_BUILD_TYPE=Release -DKOR_BUILD_BENCH=ON -DKOR_FUZZ=OFF "${POOL_CONFIG[@]}"

# Fuzz targets (clang libFuzzer), each for a bounded time.
if command -v clang++ >/dev/null; then
  "$ROOT/scripts/build.sh" "$ROOT/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOR_FUZZ=ON \
    -DKOR_BUILD_TESTS=OFF -DKOR_BUILD_BENCH=OFF -DKOR_BUILD_GUI=OFF
  if (cd "$ROOT/build/fuzz" && ctest -N -L fuzz | grep -q 'Test *#'); then
    run_ctest "$ROOT/build/fuzz" -j "$JOBS" --output-on-failure -L fuzz
  fi
  [ -z "${KESTRUNE_CI:-}" ] || rm -rf "$ROOT/build/fuzz"
fi

# ThreadSanitizer: the engine's stress test (the audio thread processing while
# other threads edit the chain, set parameters, switch the limiter and the
# normalisers, change rate and channels and send MIDI), and the plug-in's
# editor soak (programs changed by MIDI and by a second host thread while the
# editor is open and a hand drives it, every form 20 s side by side on the
# virtual displays; the skin and the keys come from the optimised build), in
# a build of its own holding only those targets. Any race reported in our
# code fails the run (the toolkit's uninstrumented libraries are left out by
# .ci/tsan-editor.supp).
TSAN_BUILD="$ROOT/build/tsan"
cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOR_SANITIZE=OFF -DKOR_FUZZ=OFF \
  -DKOR_BUILD_GUI=ON -DKOR_BUILD_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
TSAN_TARGETS=(test_engine_stress)
[ "${#DISPLAY_IDS[@]}" -gt 0 ] && TSAN_TARGETS+=(kestrune_vst test_vst_editor_soak)
cmake --build "$TSAN_BUILD" -j "$JOBS" --target "${TSAN_TARGETS[@]}" -- --quiet
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}" "$TSAN_BUILD/bin/test_engine_stress"
if [ -x "$TSAN_BUILD/bin/test_vst_editor_soak" ] && [ "${#DISPLAY_IDS[@]}" -gt 0 ]; then
  tsan_pids=()
  forms=(Idle WheelAndDrag Clicks HostThread)
  for i in "${!forms[@]}"; do
    n="${DISPLAY_IDS[$(( i % ${#DISPLAY_IDS[@]} ))]}"
    data="$TSAN_BUILD/test-data/soak/${forms[$i]}"
    mkdir -p "$data"
    DISPLAY=":$n" KESTRUNE_INSTALL_DIR="$ROOT/build/opt/share/kestrune" KESTRUNE_DATA_DIR="$data" KOR_SOAK_SECONDS=20 \
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/.ci/tsan-editor.supp:${TSAN_OPTIONS:-}" \
      "$TSAN_BUILD/bin/test_vst_editor_soak" --gtest_filter="*/${forms[$i]}" >"$data/tsan.log" 2>&1 &
    tsan_pids+=("$!")
    # Two hands on one display would steer one pointer: a display each.
    if [ $(( (i + 1) % ${#DISPLAY_IDS[@]} )) -eq 0 ]; then
      for pid in "${tsan_pids[@]}"; do wait "$pid" || tsan_failed=1; done
      tsan_pids=()
    fi
  done
  for pid in "${tsan_pids[@]}"; do wait "$pid" || tsan_failed=1; done
  for f in "${forms[@]}"; do grep -h "measured" "$TSAN_BUILD/test-data/soak/$f/tsan.log" || true; done
  if [ "${tsan_failed:-0}" -ne 0 ]; then
    for f in "${forms[@]}"; do tail -n 80 "$TSAN_BUILD/test-data/soak/$f/tsan.log"; done
    echo "ThreadSanitizer: the editor soak failed"
    exit 1
  fi
fi
[ -z "${KESTRUNE_CI:-}" ] || rm -rf "$TSAN_BUILD"

# Every test once more in an optimised build without sanitisers, so that
# faults only the optimiser shows (dropped allocations, reordered floating
# point, undefined behaviour the sanitisers' code happens to hide) are seen.
# No fuzz targets here; the benchmarks are built here (and their command
# line tested), not under the sanitisers.
run_ctest "$ROOT/build/opt" -j "$JOBS" --output-on-failure --no-tests=error -LE fuzz "${POOL_ARGS[@]}"

# What the build trees take of the disk, for a run that stops on a full one.
du -sh "$ROOT"/build/* 2>/dev/null || true
df -h "$ROOT" 2>/dev/null | tail -n 1 || true

# The sanitiser build comes last, in CI with the fuzz and ThreadSanitizer
# trees gone: each tree's test programs carry the whole catalogue, and
# together they outgrow a CI machine's disk. Of the optimised tree the
# sanitiser run reads only the plug-in (the real host's tests scan it), the
# installed data and the test times: in CI its programs, objects and static
# libraries go too (a developer's run keeps every tree for the next build).
if [ -n "${KESTRUNE_CI:-}" ]; then
  rm -rf "$ROOT/build/opt/bin"
  find "$ROOT/build/opt" \( -name '*.o' -o -name '*.a' \) -type f -delete
fi
"$ROOT/scripts/build.sh" "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKOR_SANITIZE=ON -DKOR_BUILD_BENCH=OFF "${POOL_CONFIG[@]}" \
  -DKOR_VST_PLAIN_PLUGIN="$ROOT/build/opt/lib/kestrune_vst.so"
du -sh "$ROOT"/build/* 2>/dev/null || true
df -h "$ROOT" 2>/dev/null | tail -n 1 || true

# Every unit, DSP, GUI and host test under ASan + UBSan; its summary closes the run.
# The catalogue's tables of moving controls run a shorter set of inputs here
# (KOR_SANITIZED_RUN): every control's paths, without the optimised run's
# whole measurement.
# It starts the longest tests first, by the times of the optimised run (ctest
# has none of its own in a new tree).
mkdir -p "$ROOT/build/asan/Testing/Temporary"
[ -f "$ROOT/build/asan/Testing/Temporary/CTestCostData.txt" ] ||
  cp "$ROOT/build/opt/Testing/Temporary/CTestCostData.txt" "$ROOT/build/asan/Testing/Temporary/" 2>/dev/null || true
export KOR_SANITIZED_RUN=1
run_ctest "$ROOT/build/asan" -j "$JOBS" --output-on-failure --no-tests=error -LE fuzz "${POOL_ARGS[@]}"
