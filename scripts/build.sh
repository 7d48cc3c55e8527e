#!/usr/bin/env bash
# build.sh BUILD_DIR [cmake options...]: configure (once) and build with Ninja.
# Compiles through ccache when it is installed (a rebuild of an unchanged tree,
# or of a second tree of the same sources, then takes seconds).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$1"; shift
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja "${LAUNCHER[@]}" "$@" >/dev/null
cmake --build "$BUILD" -j "${KOR_JOBS:-$(nproc)}" -- --quiet
