#!/bin/sh
# Installs what is missing, builds, and opens the program on the sample
# course in a working folder of its own (run/, or $PRAKTIKA_WORKDIR).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/build.sh"

BIN="$ROOT/build/bin"
WORK="${PRAKTIKA_WORKDIR:-$ROOT/run}"
mkdir -p "$WORK"
cd "$WORK"
if [ ! -f praktika.db ]; then
    "$BIN/praktika-setup" --sample
fi

CONFIG="${XDG_CONFIG_HOME:-$HOME/.config}/praktika/praktika.ini"
if ! grep -qs '^AdminPassword=' "$CONFIG" /etc/xdg/praktika/praktika.ini; then
    if [ -t 0 ]; then
        echo "Задайте пароль администратора (учитель входит с ним на вкладку «Администрирование»)."
        "$BIN/praktika-setup" --set-password || true
    else
        echo "Пароль администратора не задан: praktika-setup --set-password" >&2
    fi
fi

# Qt WebEngine's sandbox cannot run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Нет графического экрана: программа запускается в Xvfb." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/praktika"
fi
exec "$BIN/praktika"
