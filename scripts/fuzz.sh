#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while.
#   scripts/fuzz.sh [SECONDS]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDIRKEEP_FUZZ=ON -DDIRKEEP_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_fat_reader fuzz_corpus fuzz_dta_reader fuzz_dta_corpus
mkdir -p build-fuzz/findings
build-fuzz/fuzz/fuzz_fat_reader -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/findings/ build-fuzz/fuzz/corpus 2>&1 | tail -15
build-fuzz/fuzz/fuzz_dta_reader -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/findings/ build-fuzz/fuzz/corpus-dta 2>&1 | tail -15
