#!/usr/bin/env bash
# Builds and runs every test: the format check, clang-tidy's checks, the
# normal build (warnings are errors), a short run of the fuzz targets, the
# cataloguing of the samples under valgrind's memcheck, and the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer (whose
# summary closes the output).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)

echo "== clang-format"
find src tools bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

echo "== clang-tidy (bugprone, performance)"
scripts/tidy.sh "$jobs"

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRKEEP_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== fuzz (short)"
# From the seeds alone, so the run stays short however much a kept corpus has grown.
fuzz_corpus=$(mktemp -d)
FUZZ_CORPUS=$fuzz_corpus scripts/fuzz.sh 4
rm -rf "$fuzz_corpus"

echo "== valgrind memcheck over the end-to-end cataloguing of the samples"
scripts/valgrind.sh catalogue_samples

echo "== sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIRKEEP_WERROR=ON -DDIRKEEP_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
