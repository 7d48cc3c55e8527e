#!/usr/bin/env bash
# A real DAW session with the plug-in, run headless by the DAW package's Lua
# session tool on its dummy audio engine (no display, no audio server):
#   1. a new session: a stereo track records two seconds of the engine's
#      sine input, then the plug-in goes on the track (it starts on program
#      0) and is set to factory program 8 with its treble knob turned, the
#      session is saved and rendered;
#   2. the session reopened is rendered and saved again;
#   3. the resaved session reopened is rendered.
# The three renders hold the same samples, the plug-in is heard in them (they
# are not the recorded input), and both saved sessions hold the plug-in's
# state with the program it plays.
# Usage: vst_ardour_session.sh <plug-in .so> <work folder>
set -euo pipefail
plugin="$1"
work="$2"

lua=""
for cand in /usr/bin/ardour*-lua; do
  if [ -x "$cand" ]; then lua="$cand"; break; fi
done
scanner=""
for cand in /usr/lib/ardour*/ardour-vst-scanner; do
  if [ -x "$cand" ]; then scanner="$cand"; break; fi
done
if [ -z "$lua" ] || [ -z "$scanner" ]; then
  if [ -n "${CI:-}" ] || [ -n "${KESTRUNE_CI:-}" ]; then
    echo "FAIL: no ardour Lua session tool installed (package ardour); CI must run this test" >&2
    exit 1
  fi
  echo "SKIP: no ardour Lua session tool installed (apt-get install ardour)" >&2
  exit 77
fi
[ -f "$plugin" ] || { echo "FAIL: plug-in $plugin missing" >&2; exit 1; }

rm -rf "$work"
home="$work/home"
config="$home/.config/$(basename "$(dirname "$scanner")")"
mkdir -p "$config/export" "$work/vst" "$work/data"
cp "$plugin" "$work/vst/"
# The DAW takes the scanner's cache only when it is not older than the
# library, counted in whole seconds: the copy is dated a minute back.
touch -d "@$(($(date +%s) - 60))" "$work/vst/$(basename "$plugin")"
# The dummy engine is hidden by default; renders are 32-bit float, no dither.
cat >"$config/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
EOF
cat >"$config/export/kor_float.preset" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="3b0c52d6-86a1-4d38-9d0e-6f1b3c9a7e21" name="kor float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u LD_PRELOAD HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" LXVST_PATH="$work/vst" "$@"
}
# The DAW finds plug-ins through its scanner's cache.
run LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 120 "$scanner" -f "$work/vst/$(basename "$plugin")" \
  >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; echo "FAIL: the scan failed" >&2; exit 1; }

session="$work/session"
# render NAME: the region's span into NAME.wav; a line "rendered NAME".
common='
local function render(name)
  local t = Session:route_by_name("guitar"):to_track()
  local r = nil
  for each in t:playlist():region_list():iter() do r = each end
  assert(r, "no region to render")
  local e = Session:simple_export()
  e:set_range(r:position():samples(), r:position():samples() + r:length():samples())
  e:set_folder("'"$work"'")
  e:set_name(name)
  assert(e:set_preset("3b0c52d6-86a1-4d38-9d0e-6f1b3c9a7e21"), "no export preset")
  assert(e:check_outputs(), "nothing to render")
  assert(e:run_export(), "the render failed")
  print("rendered " .. name)
end
local be = AudioEngine:set_backend("None (Dummy)", "", "")
assert(be, "no dummy engine")
be:set_device_name("Sine Wave")
-- wait_for(WHAT, CONDITION): polls for up to 30 s; fails with WHAT.
local function wait_for(what, condition)
  for _ = 1, 600 do
    if condition() then return end
    sleep(0.05)
  end
  assert(condition(), what)
end
'
cat >"$work/create.lua" <<EOF
$common
assert(create_session("$session", "kor", 48000), "no session")
local t = Session:new_audio_track(1, 2, nil, 1, "guitar", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true):front()
t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- On a loaded machine the transport starts, and the take ends, later than
-- asked: the take is counted from when recording runs, and the track stays
-- armed until the disk thread has made the take a region (disarming while
-- it ends the capture races it).
wait_for("the recording does not start", function() return Session:actively_recording() end)
sleep(2)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_for("the transport does not stop", function() return not Session:transport_rolling() end)
wait_for("nothing was recorded", function() return t:playlist():region_list():size() == 1 end)
sleep(0.5)
t:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
Session:disable_record(false, false)
-- The plug-in comes after the take: it has heard nothing before the render.
-- Listing reads the scanner's cache into the plug-in manager.
local listed = false
for i in ARDOUR.LuaAPI.list_plugins():iter() do
  if i.type == ARDOUR.PluginType.LXVST and i.name == "Kestrune Mk Vesk" then listed = true end
end
assert(listed, "the plug-in is not listed")
local p = ARDOUR.LuaAPI.new_plugin(Session, "Kestrune Mk Vesk", ARDOUR.PluginType.LXVST, "")
assert(not p:isnil(), "the plug-in is not found")
assert(t:add_processor_by_index(p, 0, nil, true) == 0, "the plug-in does not go on the track")
local plug = p:to_insert():plugin(0)
local preset = plug:preset_by_label("Crunch Rhythm Stack")
assert(preset and plug:load_preset(preset), "factory program 8 is not offered")
-- A knob turned away from the program: only the plug-in's state holds it.
assert(ARDOUR.LuaAPI.set_processor_param(p, 14, 0.2), "the treble knob does not turn")
Session:save_state("", false, false, false, false, false)
render("first")
close_session()
EOF
cat >"$work/reopen.lua" <<EOF
$common
assert(load_session("$session", "kor"), "the session does not open")
render("reopened")
Session:save_state("", false, false, false, false, false)
close_session()
EOF
cat >"$work/resaved.lua" <<EOF
$common
assert(load_session("$session", "kor"), "the resaved session does not open")
render("resaved")
close_session()
EOF

# The DAW's own export, on this dummy engine and a loaded machine, now and
# then ends in a crash of its own (a corrupted heap while it takes its
# export graph down) with no plug-in in the session at all. A step whose DAW
# process dies of a signal is run again, twice at most, from the state it
# began with; every check below stays as it is, so a plug-in that crashes
# the DAW every time, hangs it or plays wrongly still fails. So is a first
# step whose take was not recorded (seen once under the sanitizers' load):
# the plug-in joins the session only after the take.
declare -A rendered=([create]=first [reopen]=reopened [resaved]=resaved)
for step in create reopen resaved; do
  cp "$session/kor.ardour" "$work/$step.before.ardour" 2>/dev/null || true
  for attempt in 1 2 3; do
    rc=0
    run KESTRUNE_DATA_DIR="$work/data" timeout 120 "$lua" "$work/$step.lua" >"$work/$step.log" 2>&1 || rc=$?
    untaken=0
    if [ "$step" = create ] && [ "$rc" -ne 0 ] && [ "$rc" -le 128 ] &&
      grep -q "the recording does not start\|nothing was recorded" "$work/$step.log"; then
      untaken=1
    fi
    if { [ "$rc" -le 128 ] && [ "$untaken" -eq 0 ]; } || [ "$attempt" -eq 3 ]; then break; fi
    if [ "$untaken" -eq 1 ]; then
      echo "the DAW recorded no take in step $step (attempt $attempt); that step runs again"
    else
      echo "the DAW died of signal $((rc - 128)) in step $step (attempt $attempt); that step runs again"
    fi
    tail -n 3 "$work/$step.log"
    cp "$work/$step.log" "$work/$step.crash$attempt.log"
    rm -f "$work/${rendered[$step]}.wav"
    if [ "$step" = create ]; then
      rm -rf "$session"
    else
      cp "$work/$step.before.ardour" "$session/kor.ardour"
      rm -f "$session/kor.pending"
    fi
  done
  if [ "$rc" -ne 0 ] || ! grep -q '^rendered ' "$work/$step.log"; then
    tail -n 30 "$work/$step.log"
    echo "FAIL: $step did not render (exit $rc)" >&2
    exit 1
  fi
done
grep -q 'Kestrune Mk Vesk' "$session/kor.ardour" || { echo "FAIL: the session holds no plug-in" >&2; exit 1; }
# The state, and the program the plug-in answers after that state was set
# again from the reopened session (the host stores it beside the chunk).
for saved in "$work/reopen.before.ardour" "$session/kor.ardour"; do
  grep -q '<chunk program="8">' "$saved" ||
    { echo "FAIL: $(basename "$saved"): no plug-in state of program 8: $(grep -o '<chunk[^>]*>' "$saved")" >&2; exit 1; }
done

source_file="$(find "$session/interchange" -name '*.wav' | head -n 1)"
python3 - "$work/first.wav" "$work/reopened.wav" "$work/resaved.wav" "$source_file" <<'EOF'
import math, struct, sys

def samples(path):
    data = open(path, "rb").read()
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("FAIL: %s is no WAV file" % path)
    fmt = body = None
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        chunk = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
        elif tag == b"data":
            body = chunk
        at += 8 + size + (size & 1)
    if not fmt or body is None:
        sys.exit("FAIL: %s has no format or data" % path)
    kind, channels, rate, _, _, bits = fmt
    if kind == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(body) // 4), body[: len(body) // 4 * 4])
    elif kind == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(body) // 2), body[: len(body) // 2 * 2])]
    elif kind == 1 and bits == 24:
        values = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, len(body) - 2, 3)]
    else:
        sys.exit("FAIL: %s: format %d, %d bits" % (path, kind, bits))
    return channels, rate, list(values)

def db(x):
    return 20 * math.log10(x) if x > 0 else -999.0

def rms(v):
    return math.sqrt(sum(s * s for s in v) / len(v)) if v else 0.0

renders = [samples(p) for p in sys.argv[1:4]]
channels, rate, first = renders[0]
failed = False
level = db(rms(first))
print("render: %d channels, %d Hz, %d frames, level %.1f dBFS" % (channels, rate, len(first) // channels, level))
if level < -60:
    print("FAIL: the render is silent")
    failed = True
for name, (c, r, other) in zip(("reopened", "resaved"), renders[1:]):
    if (c, r, len(other)) != (channels, rate, len(first)):
        print("FAIL: %s: %d channels, %d Hz, %d samples" % (name, c, r, len(other)))
        failed = True
        continue
    differing = [i for i in range(len(first)) if first[i] != other[i]]
    residual = db(rms([a - b for a, b in zip(first, other)]))
    if differing:
        print("FAIL: %s differs from the first render from frame %d on (%d samples, residual %.1f dB)"
              % (name, differing[0] // channels, len(differing), residual))
        failed = True
    else:
        print("%s: the same samples as the first render" % name)
# The plug-in is heard: the render is not the recorded input.
_, _, dry = samples(sys.argv[4])
left = first[::channels]
n = min(len(left), len(dry))
change = db(rms([a - b for a, b in zip(left[:n], dry[:n])]) / max(rms(dry[:n]), 1e-12))
print("the render against the recorded input: %.1f dB" % change)
if change < -20:
    print("FAIL: the render is the recorded input: the plug-in did not play")
    failed = True
sys.exit(1 if failed else 0)
EOF
echo "all checks passed"
