#!/bin/sh
# A throw-away PostgreSQL 15 cluster for the tests, on 127.0.0.1 only.
#   pgcluster.sh start ENVFILE   starts one in a new temporary folder and writes
#                                PGTEST_PORT, PGTEST_USER, PGTEST_PASSWORD_FILE
#                                and PGTEST_DIR into ENVFILE
#   pgcluster.sh stop ENVFILE    stops it and removes its folder
set -eu

BIN=${PRAKTIKA_PG_BIN:-/usr/lib/postgresql/15/bin}
ACTION=${1:?start or stop}
ENVFILE=${2:?file for the cluster\'s address}

# The server refuses to run as root: then it runs as the system's postgres user.
RUN=""
if [ "$(id -u)" -eq 0 ]; then
    RUN="runuser -u postgres --"
fi

running() {
    [ -f "$ENVFILE" ] || return 1
    # shellcheck disable=SC1090
    . "$ENVFILE"
    [ -n "${PGTEST_DIR:-}" ] && [ -d "$PGTEST_DIR/data" ] && $RUN "$BIN/pg_ctl" -D "$PGTEST_DIR/data" status >/dev/null 2>&1
}

# Two test runs in one build folder share the cluster: the last one out stops it.
users() {
    cat "$PGTEST_DIR/users" 2>/dev/null || echo 1
}

stop() {
    [ -f "$ENVFILE" ] || return 0
    # shellcheck disable=SC1090
    . "$ENVFILE"
    if [ -n "${PGTEST_DIR:-}" ] && [ -d "$PGTEST_DIR/data" ]; then
        $RUN "$BIN/pg_ctl" -D "$PGTEST_DIR/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
    [ -n "${PGTEST_DIR:-}" ] && rm -rf "$PGTEST_DIR"
    rm -f "$ENVFILE"
}

if [ "$ACTION" = stop ]; then
    if running && [ "$(users)" -gt 1 ]; then
        echo $(($(users) - 1)) >"$PGTEST_DIR/users"
        exit 0
    fi
    stop
    exit 0
fi

if running; then
    echo $(($(users) + 1)) >"$PGTEST_DIR/users"
    echo "PostgreSQL test cluster on 127.0.0.1:$PGTEST_PORT, shared with another run"
    exit 0
fi

[ -x "$BIN/initdb" ] || { echo "PostgreSQL 15 not found in $BIN (scripts/install-deps.sh installs it)" >&2; exit 1; }
stop # a cluster left by an interrupted run

DIR=$(mktemp -d "${TMPDIR:-/tmp}/praktika-pg.XXXXXX")
chmod 755 "$DIR"
mkdir "$DIR/data" "$DIR/secret"
chmod 700 "$DIR/data" "$DIR/secret"
# A password of this run only, readable by the tests' user alone.
od -An -N24 -tx1 /dev/urandom | tr -d ' \n' >"$DIR/secret/password"
chmod 600 "$DIR/secret/password"
PWFILE="$DIR/data.pw"
cp "$DIR/secret/password" "$PWFILE"
if [ -n "$RUN" ]; then
    chown postgres "$DIR/data" "$PWFILE"
fi
$RUN "$BIN/initdb" -D "$DIR/data" -U praktika_test --pwfile="$PWFILE" -E UTF8 --locale=C.UTF-8 \
    --auth-local=scram-sha-256 --auth-host=scram-sha-256 >"$DIR/initdb.log" 2>&1 \
    || { cat "$DIR/initdb.log" >&2; rm -rf "$DIR"; exit 1; }
rm -f "$PWFILE"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Connections: a classroom test of a hundred seats holds two per seat, beside
# the suites that run at the same time.
tries=0
while :; do
    tries=$((tries + 1))
    PORT=$(free_port)
    if $RUN "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/data/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$PORT -c unix_socket_directories=$DIR/data -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
        start >/dev/null 2>&1; then
        break
    fi
    if [ "$tries" -ge 5 ]; then
        cat "$DIR/data/server.log" >&2 || true
        rm -rf "$DIR"
        exit 1
    fi
done

cat >"$ENVFILE" <<EOF
PGTEST_DIR=$DIR
PGTEST_PORT=$PORT
PGTEST_USER=praktika_test
PGTEST_PASSWORD_FILE=$DIR/secret/password
EOF
echo "PostgreSQL test cluster on 127.0.0.1:$PORT"
