#!/usr/bin/env bash
# Builds CANTORIX with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then runs each benchmark briefly and each fuzz target for a short fixed time.
# Does its own set-up on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every clone is built through one fixed path: test programs have paths of the source and build
# folders compiled in, and the compiler cache only reuses an object whose paths all match.
# (Two runs from different clones at the same time would share that path: run one at a time.)
# It lies in the shared temporary folder, which every user may pass through: some tests run a
# peer program as another user.
ROOT="${TMPDIR:-/tmp}/cantorix-build-$(id -u)/source"
mkdir -p "$(dirname "$ROOT")"
chmod 755 "$(dirname "$ROOT")"
ln -sfn "$(pwd -P)" "$ROOT"
cd "$ROOT"
JOBS=${JOBS:-$(nproc)}
# Let ccache share objects between clones of the repository.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
# The fuzz targets share a fixed wall-clock budget (FUZZ_BUDGET seconds on JOBS cores), so adding
# a target shortens each run instead of lengthening CI; each gets at most FUZZ_SECONDS.
FUZZ_BUDGET=${FUZZ_BUDGET:-240}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
# The chunk reader guards every database file the engine opens: it gets twice the share.
FUZZ_LONG="fuzz_chunk_reader"

bash tools/install-deps.sh

echo "== build (sanitizers) $(date -u +%T)"
# Built with clang: it compiles the sanitized build in about half the time GCC takes. A build
# folder configured for another compiler starts afresh.
if [ -f "$ROOT/build-test/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$ROOT/build-test/CMakeCache.txt"; then
  rm -rf "$ROOT/build-test"
fi
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" -DCANTORIX_SANITIZE=ON
cmake --build "$ROOT/build-test" -j "$JOBS"

echo "== tests $(date -u +%T)"
# Tests make their own machine roots; this one only guards against a test that forgets.
export CANTORIX_ROOT="$ROOT/build-test/machine-root"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$ROOT/build-test" --output-on-failure -j "$JOBS" --timeout 600 | tee build-test/ctest.log
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build-test/ctest.log | tail -1)
failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+)/\1/')
total=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+)/\2/')

echo "== benchmarks (one short run each; figures come from an optimised build) $(date -u +%T)"
# The toolkit's and font stack's process-lifetime allocations are not ours, as under ctest.
# The programs run side by side, one per core, each with a machine root of its own; a failing
# one fails the run.
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
ls build-test/bin/bench_* 2>/dev/null | xargs -r -P "$JOBS" -I{} sh -c '
  root=$(mktemp -d)
  CANTORIX_ROOT="$root" "$1" --benchmark_min_time=0.01 >/dev/null; rc=$?
  rm -rf "$root"
  [ $rc -eq 0 ] || { echo "benchmark $(basename "$1") failed ($rc)"; exit 255; }
  echo "ran $(basename "$1")"' sh {}
unset LSAN_OPTIONS

echo "== fuzz build $(date -u +%T)"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" -DCANTORIX_FUZZ=ON -DCANTORIX_BENCH=OFF >/dev/null
cmake --build "$ROOT/build-fuzz" -j "$JOBS" --target fuzz_all
shopt -s nullglob
fuzzers=(build-fuzz/fuzz/fuzz_*)
if [ ${#fuzzers[@]} -gt 0 ]; then
  # Shares: one per target, two for the long ones; seconds per share from the budget.
  shares=$(( ${#fuzzers[@]} + $(echo "$FUZZ_LONG" | wc -w) ))
  share=$(( FUZZ_BUDGET * JOBS / shares ))
  [ "$share" -gt "$FUZZ_SECONDS" ] && share=$FUZZ_SECONDS
  [ "$share" -lt 5 ] && share=5
  echo "== fuzz targets (${#fuzzers[@]} targets, ${share}s each, $((2 * share))s for ${FUZZ_LONG}) $(date -u +%T)"
  status=0
  pids=()
  for f in "${fuzzers[@]}"; do
    name=$(basename "$f")
    seconds=$share
    [[ " $FUZZ_LONG " == *" $name "* ]] && seconds=$((2 * share))
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "tests/fuzz-seeds/$name" ] && seeds=("tests/fuzz-seeds/$name")
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="build-fuzz/$name-" "$corpus" "${seeds[@]}" >"build-fuzz/$name.log" 2>&1 &
    pids+=("$!:$name")
    # Keep at most JOBS fuzzers running at once.
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 1; done
  done
  for entry in "${pids[@]}"; do
    pid=${entry%%:*}; name=${entry#*:}
    if wait "$pid"; then
      echo "fuzz $name: no finding"
    else
      echo "fuzz $name: FINDING"; tail -40 "build-fuzz/$name.log"; status=1
    fi
  done
  [ $status -eq 0 ] || exit $status
fi
echo "== all tests done $(date -u +%T)"
echo "tests: $((total - failed)) passed, $failed failed"
