#!/bin/sh
# Installs what is missing, builds, and runs the whole suite headless.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
# Qt WebEngine's sandbox cannot run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -gt 4 ] && JOBS=4
cd "$ROOT/build"
ctest --output-on-failure -j"$JOBS" "$@"
