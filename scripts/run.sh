#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the standalone host.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh" "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DKOR_BUILD_TESTS=OFF -DKOR_BUILD_BENCH=OFF
exec "$ROOT/build/release/bin/kestrune_live" "$@"
