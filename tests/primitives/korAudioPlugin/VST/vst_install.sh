#!/usr/bin/env bash
# Installs the build as the README tells a user to (its install lines, run
# as they stand with the build folder put in), into a home folder of the
# test's own, with the plug-in copied (not linked) into ~/.vst. Then, with no
# KESTRUNE_INSTALL_DIR set:
#   - the project's test host loads the copy, gets a non-empty chunk and
#     restores a non-default setting into a second instance;
#   - the real host's scanner still indexes the copy (when it is installed).
# Usage: vst_install.sh <source folder> <build folder> <test host> <plain plug-in for the scanner> <work folder>
set -uo pipefail
SRC="$1"
BUILD="$2"
HOST="$3"
PLAIN="$4"
WORK="$5"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/home"
HOME_DIR="$WORK/home"

# The README's install lines for a user installation.
lines="$(grep -E '^    (cmake --install build/release --prefix ~/.local|mkdir -p ~/.vst )' "$SRC/README.md")"
[ "$(printf '%s\n' "$lines" | grep -c .)" = 2 ] || fail "the README's two install lines were not found"
echo "README install lines:"
printf '%s\n' "$lines"
script="$(printf '%s\n' "$lines" | sed -e 's/^    //' -e "s#build/release#$BUILD#g")"
env -u KESTRUNE_INSTALL_DIR -u KESTRUNE_DATA_DIR -u XDG_DATA_HOME -u XDG_DATA_DIRS -u XDG_CONFIG_HOME \
  HOME="$HOME_DIR" bash -euc "$script" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "the install lines failed"; }

copy="$HOME_DIR/.vst/kestrune_vst.so"
[ -f "$copy" ] && [ ! -L "$copy" ] || fail "no copied plug-in in ~/.vst"
[ -d "$HOME_DIR/.local/share/kestrune/keys" ] || fail "no assets under ~/.local/share/kestrune"
[ -f "$HOME_DIR/.local/share/kestrune/userguide.pdf" ] || fail "no user guide installed"
[ -x "$HOME_DIR/.local/bin/kestrune_live" ] || fail "no kestrune_live installed"

# The test host on the copy: the chunk round trip with a non-default setting.
env -u KESTRUNE_INSTALL_DIR -u KESTRUNE_DATA_DIR -u XDG_DATA_HOME -u XDG_DATA_DIRS -u XDG_CONFIG_HOME \
  HOME="$HOME_DIR" KOR_VST_PLUGIN_OVERRIDE="$copy" \
  "$HOST" --gtest_filter='VstPlugin.ChunkRoundTripsIntoASecondInstance' >"$WORK/host.log" 2>&1 ||
  { cat "$WORK/host.log"; fail "the test host's chunk round trip failed on the installed copy"; }
grep -q '\[  PASSED  \] 1 test' "$WORK/host.log" || { cat "$WORK/host.log"; fail "the chunk test did not run"; }
echo "ok: the copied plug-in keeps and restores its state"

# The real host's scanner on a copy built without sanitizers.
if [ -n "$PLAIN" ] && [ -f "$PLAIN" ]; then
  cp "$PLAIN" "$copy"
  env -u KESTRUNE_INSTALL_DIR -u KESTRUNE_DATA_DIR -u XDG_DATA_HOME -u XDG_DATA_DIRS \
    bash "$(dirname "$0")/vst_real_host_scan.sh" "$copy" "$WORK/scan" "$HOME_DIR"
  rc=$?
  [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || fail "the real host's scanner did not index the copy"
  [ "$rc" -eq 0 ] && echo "ok: the real host's scanner indexes the copy"
fi
echo "all checks passed"
