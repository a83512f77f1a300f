#!/usr/bin/env bash
# Times `dirkeep scan` of a pile of diskettes with subdirectories into a new
# catalog (their trees going into the deep index) beside scan_trees_floor,
# which does the same reads, inserts the same rows into bare tables in as
# many transactions and writes the same catalog bytes with the same syncs.
# In pairs (A B A B ...); prints the median of each and the median of the
# ratios A/B pair by pair, and the syncs (fsync and fdatasync) each made.
# A second row times the scan beside the same floor making the program's own
# schema (taken from the index of a scan made first) and filling its trigram
# table too: what is left there is the program's work, not SQLite's indexes.
#
#   bench/scan_trees.sh [BUILD [RUNS [PILE]]]   BUILD: made with -DDIRKEEP_BUILD_BENCH=ON
#   PROG=/path/to/dirkeep bench/scan_trees.sh    times another dirkeep
#   OLD=/path/to/dirkeep bench/scan_trees.sh     times the scan beside that older
#                                                dirkeep's scan instead of the floor
#   (bench/tree_pile DIR 1000 flat makes a pile of one-file diskettes for it)
# PILE defaults to BUILD/bench-fixtures/trees (1,000 images, made once by tree_pile).
set -u
build=$(cd "${1:-build}" && pwd)
runs=${2:-11}
pile=${3:-$build/bench-fixtures/trees}
prog=${PROG:-$build/dirkeep}
floor=$build/bench/scan_trees_floor
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export LC_ALL=C

[ -x "$prog" ] && [ -x "$floor" ] || { echo "no $prog or $floor: configure with -DDIRKEEP_BUILD_BENCH=ON"; exit 1; }
[ -f "$pile/00999.img" ] || "$build/bench/tree_pile" "$pile" 1000 || exit 1

cat=$out/DKEEPFIL.TRE
"$prog" scan "$out/DKEEPFIL.REF" "$pile" >"$out/summary" 2>&1 || { cat "$out/summary"; exit 1; }
tail -1 "$out/summary"
# The transactions of a scan into a new catalog: one a group.
groupsOf() { python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(\"SELECT value FROM meta WHERE key='generation'\").fetchone()[0])" "$1"; }
groups=$(groupsOf "$out/DKEEPFIL.REF.index.sqlite")
runProg() { rm -f "$cat" "$cat.index.sqlite" "$cat.index.sqlite-journal"; "$prog" scan "$cat" "$pile" >/dev/null 2>&1; }
runFloor() { rm -f "$out/floor.cat"*; "$floor" "$pile" "$out/DKEEPFIL.REF" "$out/floor.cat" "${1:-$groups}"; }
beside=floor
if [ -n "${OLD:-}" ]; then
  beside="the older scan"
  runFloor() { rm -f "$out/old/"*; mkdir -p "$out/old"; "$OLD" scan "$out/old/DKEEPFIL.OLD" "$pile" >/dev/null 2>&1; }
fi
if [ -z "${OLD:-}" ] && command -v strace >/dev/null; then
  # A scan under strace is slower and may make more groups: the floor makes as many as it did.
  syncs() { strace -f -c -e trace=fsync,fdatasync "$@" 2>&1 >/dev/null | awk '/fsync|fdatasync/ {n += $4} END {print n + 0}'; }
  a=$(syncs "$prog" scan "$cat" "$pile") && g=$(groupsOf "$cat.index.sqlite")
  b=$(syncs "$floor" "$pile" "$out/DKEEPFIL.REF" "$out/floor.cat" "$g")
  echo "syncs under strace: scan $a ($g groups), floor $b; $groups groups when timed"
fi

timed() {
  local start=$EPOCHREALTIME
  "$1"
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# pairs BESIDE B: RUNS pairs of runProg and B, one warm-up of each first.
pairs() {
  local beside=$1 b=$2 i ta tb
  runProg && $b || exit 1  # warm-up
  : >"$out/a" && : >"$out/b" && : >"$out/r"
  for ((i = 0; i < runs; i++)); do
    ta=$(timed runProg) tb=$(timed "$b")
    echo "$ta" >>"$out/a" && echo "$tb" >>"$out/b" && echo "$ta / $tb" | bc -l >>"$out/r"
  done
  printf 'scan of %s: %.1f ms, %s %.1f ms, ratio %.2f (medians of %d pairs)\n' "$(basename "$pile")" \
    "$(median <"$out/a" | awk '{print $1 * 1000}')" "$beside" \
    "$(median <"$out/b" | awk '{print $1 * 1000}')" \
    "$(median <"$out/r")" "$runs"
}
pairs "$beside" runFloor
if [ -z "${OLD:-}" ]; then
  # The same floor making the program's own schema (the indexes a find
  # needs, the trigram table) and writing each entry's names into it too.
  runSchemaFloor() { rm -f "$out/floor.cat"*; "$floor" "$pile" "$out/DKEEPFIL.REF" "$out/floor.cat" "$groups" "$out/DKEEPFIL.REF.index.sqlite"; }
  pairs "the floor with the program's schema" runSchemaFloor
fi
