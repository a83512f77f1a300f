#!/usr/bin/env bash
# Times scan --hash of a pile of full 1.44M diskettes with trees (files two
# directories deep, 1.3 MB of data that packs badly on each) beside
# `rhash --crc32 --md5 --sha1` over the same image files, in pairs (A B A B
# ...), and prints the median of each and the median of the ratios pair by
# pair. rhash hashes the images alone; the scan hashes each image and every
# file on it (about twice the bytes), and writes the catalog and the deep
# index. Rows beside it: a scan without --hash of the same pile, and
# rhash with one digest (SHA-1) alone.
#
#   bench/hash_scan.sh [PROG [RUNS [IMAGES]]]   PROG: a dirkeep (default build/dirkeep),
#                                              RUNS pairs (default 5), IMAGES (default 500)
#
# Needs rhash and mtools (Debian's rhash, mtools) and python3.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$here/build/dirkeep}")
runs=${2:-5}
images=${3:-500}
work=$(mktemp -d /tmp/dirkeep-hash-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C MTOOLS_SKIP_CHECK=1
for tool in rhash mformat mmd mcopy python3 bc; do
  command -v "$tool" >/dev/null || { echo "no $tool: install it (apt-get install rhash mtools bc)"; exit 1; }
done

# Ten distinct diskettes made by mtools (random data), each copied to make
# up the pile: the same work on each, the files told apart by their names.
mkdir -p "$work/base" "$work/pile" "$work/data"
for ((d = 0; d < 10; d++)); do
  img="$work/base/b$d.img"
  mformat -C -f 1440 -v "HASH$d" -i "$img" :: || exit 1
  mmd -i "$img" ::SUB ::SUB/DEEP ::DOCS || exit 1
  n=0
  for entry in ROOT.BIN:200000 README.TXT:3000 SUB/ONE.DAT:300000 SUB/TWO.DAT:150000 SUB/DEEP/A.BIN:400000 \
    SUB/DEEP/B.BIN:100000 DOCS/LETTER.DOC:80000 DOCS/NOTES.TXT:20000 SUB/DEEP/EMPTY.TXT:0 DOCS/BIG.DAT:60000; do
    head -c "${entry#*:}" /dev/urandom >"$work/part"
    mcopy -i "$img" "$work/part" "::${entry%%:*}" || exit 1
    n=$((n + 1))
  done
done
for ((i = 0; i < images; i++)); do cp "$work/base/b$((i % 10)).img" "$work/pile/$(printf 'd%04d.img' "$i")"; done

# Seconds a command line took.
timed() {
  local start=$EPOCHREALTIME
  eval "$1" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# A scan of the pile into a catalog made afresh (--again: every copy catalogued).
scan() { echo "rm -f '$work'/DKEEPFIL.BEN*; '$prog' --data '$work/data' scan $1 --again '$work/DKEEPFIL.BEN' '$work/pile'"; }

# row NAME A B: RUNS pairs, the medians and the median of the ratios.
row() {
  local name=$1 a=$2 b=$3 ta tb i as="" bs="" rs=""
  for ((i = 0; i < runs; i++)); do
    ta=$(timed "$a")
    tb=$(timed "$b")
    as+="$ta"$'\n'
    bs+="$tb"$'\n'
    rs+="$(echo "$ta / $tb" | bc -l)"$'\n'
  done
  printf '%-44s %8.3f s %8.3f s   ratio %6.2f\n' "$name" "$(median <<<"${as%$'\n'}")" \
    "$(median <<<"${bs%$'\n'}")" "$(median <<<"${rs%$'\n'}")"
}

# The scan does what is timed: every file hashed, none unreadable.
eval "$(scan --hash)" >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
grep -q "Catalogued $images diskettes" "$work/out" || { cat "$work/out"; exit 1; }
grep -q "not hashed" "$work/out" && { cat "$work/out"; exit 1; }

rhash3="rhash --crc32 --md5 --sha1 '$work'/pile/*.img"
echo "row ($images images of 1.44M)                      program      peer   (median of $runs pairs)"
row "scan --hash / rhash --crc32 --md5 --sha1" "$(scan --hash)" "$rhash3"
row "scan (no --hash) / rhash --crc32 --md5 --sha1" "$(scan "")" "$rhash3"
row "rhash --sha1 / rhash --crc32 --md5 --sha1" "rhash --sha1 '$work'/pile/*.img" "$rhash3"
echo "peak memory of scan --hash: $(rm -f "$work"/DKEEPFIL.BEN*; /usr/bin/time -f %M "$prog" --data "$work/data" scan --hash --again "$work/DKEEPFIL.BEN" "$work/pile" 2>&1 >/dev/null | tail -1) KB"
