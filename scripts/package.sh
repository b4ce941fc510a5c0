#!/bin/sh
# Installs what is missing, builds, and makes the Debian package in build/;
# then checks it as Debian's tools do.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/build.sh"
cd "$ROOT/build"
cpack -G DEB >/dev/null
DEB=$(ls -t "$ROOT"/build/praktika_*.deb | head -n 1)
lintian --fail-on error "$DEB"
echo "Пакет: $DEB"
echo "Установка: sudo apt install $DEB"
