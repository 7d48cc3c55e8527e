#!/usr/bin/env bash
# Runs a GUI test on the virtual display that ctest gave it from its pool
# (resource "displays", ids "d<number>"), with a data folder of that display's
# own: tests side by side on different displays never share one, and the
# tests of one display still run one after another as before. Without a pool
# (test discovery, a plain ctest run) the test runs as it stands.
set -euo pipefail
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" ]; then
  id="${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:d}"
  id="${id%%,*}"
  export DISPLAY=":$id"
  if [ -n "${KESTRUNE_DATA_DIR:-}" ]; then
    export KESTRUNE_DATA_DIR="$KESTRUNE_DATA_DIR/display-$id"
  fi
fi
exec "$@"
