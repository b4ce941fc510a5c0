#!/bin/sh
# Installs the Debian 12 packages the build, the program and the tests need.
# Only what is missing is installed; nothing is downloaded from elsewhere.
set -eu

PACKAGES="cmake g++ make pkg-config
qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libpq-dev postgresql-15 libgl-dev
qt6-webengine-dev qt6-webengine-dev-tools qt6-translations-l10n
dpkg-dev file lintian desktop-file-utils appstream man-db libreoffice-l10n-ru
libreoffice-writer libreoffice-calc libreoffice-dev libreoffice-dev-common
libsqlite3-dev binutils libbenchmark-dev libicu-dev xvfb xauth fonts-dejavu-core fonts-liberation2 python3
hunspell hunspell-kk hunspell-ru
libzip-dev libxlsxwriter-dev qt6-multimedia-dev qt6-charts-dev libespeak-ng-dev espeak-ng-data openbox
clang libclang-rt-14-dev llvm-14"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
