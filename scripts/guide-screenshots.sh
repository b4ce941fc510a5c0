#!/bin/sh
# Retakes the screenshots of the user guide from the real program, started
# on the sample course under Xvfb. Output: assets/Glava/Text/img/.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/build.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
"$ROOT/build/bin/praktika-setup" --sample >/dev/null
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
xvfb-run -a -s "-screen 0 1280x800x24" "$ROOT/build/bin/guide_screenshots" "$ROOT/assets/Glava/Text/img"
echo "Screenshots in $ROOT/assets/Glava/Text/img"
