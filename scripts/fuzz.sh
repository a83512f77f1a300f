#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while
# on its own working corpus (seeded from fuzz/seeds/<name> and, for the
# diskette targets and the .DTA reader, the files their seed tools write).
#   scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]   (default 20 s, every target)
# FUZZ_PARALLEL=1 runs the targets at the same time instead of one after the
# other (the long runs of docs/RELIABILITY.md). FUZZ_CORPUS=DIR keeps the
# working corpora there (default build-fuzz/corpus).
# Prints one line per target: executions, coverage (edges and features), the
# corpus, the wall time, and when the last new coverage was found. Exits
# non-zero when a target found a fault; the input is under <build>/findings.
# FUZZ_BUILD=DIR takes the targets from a build folder already configured with
# clang and -DDIRKEEP_FUZZ=ON (the test command's sanitizer build); by default
# they are built in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
if [ -z "${FUZZ_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDIRKEEP_FUZZ=ON -DDIRKEEP_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target fuzz_all fuzz_corpus fuzz_dta_corpus >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$build"/fuzz && ls fuzz_* | grep -v '_seeds$' | sort)
fi
# The targets that make files do it in a temporary folder per input: memory is
# much faster there than a disk's journal.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
corpora=${FUZZ_CORPUS:-"$build"/corpus}
mkdir -p "$build"/findings "$build"/logs

# Runs one target; its exit status and wall time go beside its log.
run_target() {
  local target=$1 name=${1#fuzz_} started=$SECONDS status=0 seeds=()
  mkdir -p "$corpora/$name"
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  case $name in
    fat_reader | read_directories | tree_walk | file_contents) seeds+=("$build"/fuzz/corpus) ;;
    dta_reader) seeds+=("$build"/fuzz/corpus-dta) ;;
  esac
  "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$build/findings/$name-" "$corpora/$name" "${seeds[@]}" \
    >"$build/logs/$name.log" 2>&1 || status=$?
  echo "$status $((SECONDS - started))" >"$build/logs/$name.status"
}

report() {
  local target=$1 name=${1#fuzz_} log status wall runs cov last when
  log="$build"/logs/$name.log
  read -r status wall <"$build/logs/$name.status"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$({ grep -E '^#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse|INITED)' "$log" || true; } | tail -1 |
    sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/\1 edges, \2 features, \3 inputs/p')
  # The last new coverage: its execution number, and the time by the average speed then.
  last=$({ grep -E '^#[0-9]+[[:space:]]+NEW ' "$log" || true; } | tail -1 |
    sed -n 's/^#\([0-9]*\).* exec\/s: \([0-9]*\).*/\1 \2/p')
  when="none new"
  if [ -n "$last" ]; then
    set -- $last
    when="last new at run $1 (about $(($2 > 0 ? $1 / $2 : 0)) s)"
  fi
  printf '%-22s %10s runs  %s  %5d s  %s\n' "$target" "${runs:-?}" "${cov:-no coverage line}" "$wall" "$when"
  if [ "$status" -ne 0 ]; then
    echo "FAILED: $target found a fault (exit $status); see $log and "$build"/findings/" >&2
    grep -E 'ERROR|SUMMARY|fuzz: ' "$log" | head -5 >&2 || true
    return 1
  fi
}

if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  for target in "${targets[@]}"; do run_target "$target" & done
  wait
else
  for target in "${targets[@]}"; do run_target "$target"; done
fi
failed=0
for target in "${targets[@]}"; do report "$target" || failed=1; done
exit $failed
