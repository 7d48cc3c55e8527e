#!/usr/bin/env bash
# build.sh BUILD_DIR [cmake options...]: configure (once) and build with Ninja.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$1"; shift
cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@" >/dev/null
cmake --build "$BUILD" -j "${KOR_JOBS:-$(nproc)}" -- --quiet
