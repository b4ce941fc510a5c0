#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time, all at
# once. Any crash, sanitizer report, failed check or hang fails the run; the
# input that did it is kept in <build>/artifacts/.
#
#   tests/fuzz/run.sh [build folder]      (default build/fuzz)
#   FUZZ_SECONDS=300 tests/fuzz/run.sh    (longer than the 20 s per target)
#   build/fuzz/fuzz_locate <input>        (replays one input)
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:-$ROOT/build/fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-20}
CLANGXX=${FUZZ_CXX:-clang++}
JOBS=$(nproc 2>/dev/null || echo 2)

mkdir -p "$BUILD"
if ! { cmake -S "$HERE" -B "$BUILD" -DCMAKE_CXX_COMPILER="$CLANGXX" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$BUILD" -j"$JOBS"; } >"$BUILD/build.log" 2>&1; then
    cat "$BUILD/build.log"
    echo "fuzz targets: build failed" >&2
    exit 1
fi

# Symbolized stacks in a report.
for s in llvm-symbolizer llvm-symbolizer-14 /usr/lib/llvm-14/bin/llvm-symbolizer; do
    if command -v "$s" >/dev/null 2>&1; then
        ASAN_SYMBOLIZER_PATH=$(command -v "$s")
        export ASAN_SYMBOLIZER_PATH
        break
    fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_stack_use_after_return=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}${UBSAN_OPTIONS:+:}print_stacktrace=1:halt_on_error=1"
export LC_ALL=C.UTF-8

TARGETS="fuzz_filter fuzz_locate fuzz_handin"
mkdir -p "$BUILD/artifacts"
for t in $TARGETS; do
    # New inputs go to the build's corpus; the committed seeds are only read.
    mkdir -p "$BUILD/corpus/$t"
    "$BUILD/$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -max_len=4096 \
        -dict="$HERE/$t.dict" -artifact_prefix="$BUILD/artifacts/$t-" -print_final_stats=1 \
        "$BUILD/corpus/$t" "$HERE/corpus/$t" >"$BUILD/$t.log" 2>&1 &
    eval "pid_$t=$!"
done

status=0
for t in $TARGETS; do
    if eval "wait \$pid_$t"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/$t.log")
        echo "$t: ${runs:-?} inputs in ${SECONDS_EACH} s, no fault"
    else
        status=1
        echo "$t: FAILED (log $BUILD/$t.log)"
        grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)' "$BUILD/$t.log" | tail -n 80
    fi
done
exit $status
