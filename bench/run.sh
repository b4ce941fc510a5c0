#!/bin/sh
# Runs every benchmark of a build and prints, for each, its verdict lines:
#   TARGET <what>: <measured>; target <target>: met|MISSED
#   FIGURE <what>: <measured>; no target
# then how many targets are met. The whole output of each benchmark goes to
# a log beside the build's benchmarks.
#   bench/run.sh [BUILD_FOLDER [NAME...]]   (default: build/, every benchmark)
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
[ $# -gt 0 ] && shift
BENCH=$BUILD/bench
if [ ! -d "$BENCH" ]; then
    echo "No benchmarks in $BENCH: build first (scripts/build.sh)" >&2
    exit 2
fi
# Qt WebEngine's sandbox cannot run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
LOGS=$BENCH/logs
mkdir -p "$LOGS"

if [ $# -gt 0 ]; then
    NAMES=$*
else
    # The probes are started by bench_reading, not run on their own.
    NAMES=$(cd "$BENCH" && for f in bench_*; do
        [ -f "$f" ] && [ -x "$f" ] || continue
        case $f in *_probe) continue ;; esac
        echo "$f"
    done)
fi

met=0
missed=0
silent=""
for name in $NAMES; do
    log=$LOGS/$name.log
    echo "== $name"
    (cd "$BENCH" && "./$name") >"$log" 2>&1
    status=$?
    lines=$(grep -oE '(TARGET|FIGURE) .*' "$log")
    if [ -n "$lines" ]; then
        echo "$lines"
    fi
    met=$((met + $(echo "$lines" | grep -c '^TARGET .*: met$')))
    missed=$((missed + $(echo "$lines" | grep -c '^TARGET .*: MISSED$')))
    if [ $status -ne 0 ] || [ -z "$lines" ]; then
        echo "   (no verdict or a failure: exit $status; see $log)"
        silent="$silent $name"
    fi
done
echo
echo "Targets: $met met, $missed missed${silent:+; without a verdict:$silent}"
[ "$missed" -eq 0 ] && [ -z "$silent" ]
