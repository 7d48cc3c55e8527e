#!/usr/bin/env bash
# Runs a real Linux host's VST2 scanner (the DAW package's ardour-vst-scanner)
# on the plug-in library and checks what it indexed: our unique id, 2 inputs,
# 2 outputs, replacing processing and an editor. No display is offered.
# Usage: vst_real_host_scan.sh <plug-in .so> <work folder> [home folder]
# (the home folder defaults to one in the work folder)
set -euo pipefail
plugin="$1"
work="$2"
home="${3:-$work/home}"

scanner=""
for cand in /usr/lib/ardour*/ardour-vst-scanner /usr/lib/ardour*/ardour*-vst-scanner \
            /usr/lib/*/ardour*/ardour-vst-scanner; do
  if [ -x "$cand" ]; then scanner="$cand"; break; fi
done
if [ -z "$scanner" ]; then
  if [ -n "${CI:-}" ] || [ -n "${KESTRUNE_CI:-}" ]; then
    echo "FAIL: no ardour VST2 scanner installed (package ardour); CI must run this test" >&2
    exit 1
  fi
  echo "SKIP: no ardour VST2 scanner installed (apt-get install ardour)" >&2
  exit 77
fi
[ -f "$plugin" ] || { echo "FAIL: plug-in $plugin missing" >&2; exit 1; }

[ -n "${3:-}" ] || rm -rf "$home"
mkdir -p "$home" "$work/data"
rm -rf "$home/.cache/ardour"*
log="$work/scan.log"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u LD_PRELOAD HOME="$home" XDG_CACHE_HOME="$home/.cache" \
  LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 120 "$scanner" -f -v "$plugin" >"$log" 2>&1
rc=$?
set -e
cat "$log"
[ "$rc" -eq 0 ] || { echo "FAIL: scanner ended with $rc" >&2; exit 1; }

cache="$(find "$home/.cache" -name '*.v2i' | head -n 1)"
[ -n "$cache" ] || { echo "FAIL: the scanner wrote no plug-in cache" >&2; exit 1; }
info="$(grep -o '<VST2Info [^>]*>' "$cache" || true)"
[ -n "$info" ] || { echo "FAIL: no plug-in indexed in $cache" >&2; cat "$cache" >&2; exit 1; }
echo "indexed: $info"
fail=0
for want in 'id="842085431"' 'n_midi_inputs="1"' 'n_inputs="2"' 'n_outputs="2"' 'can_process_replace="1"' 'has_editor="1"' \
            'is_instrument="0"' 'name="Kestrune Mk Vesk"'; do
  case "$info" in
    *"$want"*) ;;
    *) echo "FAIL: expected $want" >&2; fail=1 ;;
  esac
done
exit "$fail"
