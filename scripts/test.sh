#!/usr/bin/env bash
# Builds and runs every test: the format check, clang-tidy's checks, the
# normal build (warnings are errors) and its whole suite (unit tests, peers,
# end-to-end sessions), the cataloguing of the samples under valgrind's
# memcheck, then one clang build with AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's coverage: a short run of every fuzz target from it, and the
# whole suite again under the sanitizers (whose summary closes the output).
# Each stage prints the seconds gone since the start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
# The unit tests run a processor each. The end-to-end sessions (a program, a
# tmux server and a shell each, some of them two programs) run at most
# e2e_jobs at once, so that each keeps up with its screens with every
# processor busy. The package test has a stage of its own.
e2e_jobs=$((jobs < 6 ? jobs : 6))
run_suite() {  # build folder, then ctest's options
  local build=$1
  shift
  ctest --test-dir "$build" --output-on-failure -j "$jobs" -L unit "$@" &&
    ctest --test-dir "$build" --output-on-failure -j "$e2e_jobs" -LE unit -E '^e2e\.batch\.package$' "$@"
}
started=$SECONDS
stage() { echo "== $1 (at $((SECONDS - started)) s)"; }

# Compiles go through ccache, shared by every checkout of the project on this
# machine: paths inside the checkout are made relative, so another clone hits
# the same cache. clang-tidy keeps its own cache the same way (scripts/tidy.sh).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

stage "clang-format"
find src tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

stage "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRKEEP_WERROR=ON -DDIRKEEP_BUILD_TESTS=ON \
  "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"

stage "clang-tidy (bugprone, performance) beside the test suite"
mkdir -p build/logs
scripts/tidy.sh "$jobs" >build/logs/tidy.log 2>&1 &
tidy=$!
suite=0
run_suite build || suite=$?
tidy_status=0
wait "$tidy" || tidy_status=$?
if [ "$tidy_status" -ne 0 ]; then cat build/logs/tidy.log; else tail -1 build/logs/tidy.log; fi
[ "$suite" -eq 0 ] && [ "$tidy_status" -eq 0 ] || exit 1

stage "the Debian package (its own Release build, dpkg -c, lintian)"
ctest --test-dir build --output-on-failure -R '^e2e\.batch\.package$'

stage "valgrind memcheck over the end-to-end cataloguing of the samples"
scripts/valgrind.sh catalogue_samples

stage "sanitizer build (clang: ASan, UBSan, fuzzer coverage)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIRKEEP_WERROR=ON \
  -DDIRKEEP_SANITIZE=ON -DDIRKEEP_FUZZ=ON -DDIRKEEP_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"

stage "fuzz (short)"
# From the seeds alone, so the run stays short however much a kept corpus has grown.
fuzz_corpus=$(mktemp -d)
FUZZ_BUILD=build-asan FUZZ_CORPUS=$fuzz_corpus FUZZ_PARALLEL=1 scripts/fuzz.sh 4
rm -rf "$fuzz_corpus"

stage "the suite under the sanitizers"
# The package was built and checked from the first build.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan

stage "ThreadSanitizer: the terminal's threads and signals, the core's threads (clang)"
# Its own build of the terminal tests (pseudo-terminals, stops, signals) and
# of the core's tests, of which those of its threads run.
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIRKEEP_WERROR=ON \
  -DDIRKEEP_TSAN=ON -DDIRKEEP_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build build-tsan -j "$jobs" --target dirkeep_terminal_tests dirkeep_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/dirkeep_terminal_tests --gtest_brief=1
# The core's own threads: a find over a large index in parts, an image's
# digests beside the read of its files.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/dirkeep_tests --gtest_brief=1 \
  --gtest_filter='FindPartsFixture.*:ParallelParts.*:ScanHash.*-ScanHash.FaultSweep*'


stage "done"
