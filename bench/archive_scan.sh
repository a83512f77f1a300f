#!/usr/bin/env bash
# Times scan over archives of distinct diskettes beside the tool that unpacks
# the same archive to nowhere, in pairs (A B A B ...), at several sizes, so
# that the growth shows: a .zip of 1,000, 2,000 and 4,000 members against
# `unzip -p`, a solid .7z of 100 against `7z x -so`; and the peak memory of a
# scan at two sizes. Prints for each row the median of each and the median of
# the ratios pair by pair.
#
#   bench/archive_scan.sh [PROG [RUNS]]   PROG: a dirkeep (default build/dirkeep)
#   OLD=/path/to/older/dirkeep bench/archive_scan.sh   also times an older one
#   ROWS="zip 7z" bench/archive_scan.sh                only those rows (zip 7z folder memory)
#
# Needs zip, unzip and 7z (Debian's zip, unzip, p7zip-full) and python3.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$here/build/dirkeep}")
runs=${2:-5}
old=${OLD:-}
rows=" ${ROWS:-zip 7z folder memory} "
work=$(mktemp -d /tmp/dirkeep-archive-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
for tool in zip unzip 7z python3; do
  command -v "$tool" >/dev/null || { echo "no $tool: install it (apt-get install zip unzip p7zip-full)"; exit 1; }
done

# COUNT distinct 160K diskettes (label Dnnnnn, one file) into FOLDER; with
# a third argument their data sectors hold random bytes, as real ones hold
# what packs badly.
make_pile() {
  python3 - "$@" <<'PY'
import os, struct, sys
folder, count, noisy = sys.argv[1], int(sys.argv[2]), len(sys.argv) > 3
os.makedirs(folder, exist_ok=True)
def image(label):
    b = bytearray(320 * 512)
    b[0:3] = b"\xEB\x3C\x90"
    b[3:11] = b"BENCH   "
    # 512 bytes a sector, 1 a cluster, 1 reserved, 2 FATs, 64 root entries,
    # 320 sectors, media FE, 1 sector a FAT.
    b[11:24] = struct.pack("<HBHBHHBH", 512, 1, 1, 2, 64, 320, 0xFE, 1)
    for fat in (512, 1024):
        b[fat:fat + 6] = b"\xFE\xFF\xFF\xFF\x0F\x00"
    root = 1536
    b[root:root + 11] = label.ljust(11).encode()
    b[root + 11] = 0x08
    e = root + 32
    b[e:e + 11] = b"README  TXT"
    b[e + 26:e + 32] = struct.pack("<HI", 2, 100)
    if noisy:
        b[7 * 512:] = os.urandom(len(b) - 7 * 512)
    return bytes(b)
for i in range(count):
    label = "D%05d" % i
    with open(os.path.join(folder, label + ".IMG"), "wb") as f:
        f.write(image(label))
PY
}

# Seconds a command line took.
timed() {
  local start=$EPOCHREALTIME
  eval "$1" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# A scan of PATH by PROGRAM into a catalog made afresh.
scan() { echo "rm -f '$work'/DKEEPFIL.BEN; '$1' --data '$work/data' scan '$work/DKEEPFIL.BEN' '$2'"; }

# row NAME A B: RUNS pairs, the medians and the median of the ratios.
row() {
  local name=$1 a=$2 b=$3 ta tb i as="" bs="" rs=""
  for ((i = 0; i < runs; i++)); do
    rm -f "$work"/DKEEPFIL.*
    ta=$(timed "$a")
    tb=$(timed "$b")
    as+="$ta"$'\n'
    bs+="$tb"$'\n'
    rs+="$(echo "$ta / $tb" | bc -l)"$'\n'
  done
  printf '%-34s %9.3f s %9.3f s   ratio %6.2f\n' "$name" "$(median <<<"${as%$'\n'}")" \
    "$(median <<<"${bs%$'\n'}")" "$(median <<<"${rs%$'\n'}")"
}

# Peak memory (KB) of a scan of PATH.
peak() {
  rm -f "$work"/DKEEPFIL.*
  /usr/bin/time -f %M "$prog" --data "$work/data" scan "$work/DKEEPFIL.MEM" "$1" 2>&1 >/dev/null | tail -1
}

make_pile "$work/pile" 4000
make_pile "$work/noisy" 100 noisy
(cd "$work/pile" && ls | head -1000 | zip -q -@ "$work/z1000.zip" && ls | head -2000 | zip -q -@ "$work/z2000.zip" &&
  zip -q -r "$work/z4000.zip" .) && (cd "$work/noisy" && 7z a -t7z "$work/s100.7z" . >/dev/null)
mkdir -p "$work/p1000" && cp "$work"/pile/D00*.IMG "$work/p1000"/

echo "row                                   program      peer          (median of $runs pairs)"
if [[ $rows == *" zip "* ]]; then
  for n in 1000 2000 4000; do
    row "scan zip of $n / unzip -p" "$(scan "$prog" "$work/z$n.zip")" "unzip -p '$work/z$n.zip'"
  done
  if [ -n "$old" ]; then
    for n in 1000 2000; do
      row "older: scan zip of $n / unzip -p" "$(scan "$old" "$work/z$n.zip")" "unzip -p '$work/z$n.zip'"
    done
  fi
fi
if [[ $rows == *" 7z "* ]]; then
  row "scan solid 7z of 100 / 7z x -so" "$(scan "$prog" "$work/s100.7z")" "7z x -so '$work/s100.7z'"
  [ -n "$old" ] && row "older: scan 7z of 100 / 7z x -so" "$(scan "$old" "$work/s100.7z")" "7z x -so '$work/s100.7z'"
fi
if [[ $rows == *" folder "* ]] && [ -n "$old" ]; then
  # Images named one by one as arguments (a shell's *.IMG): each is opened once.
  row "scan 1000 images named / older scan" "$(scan "$prog" "$work/p1000")/*.IMG" "$(scan "$old" "$work/p1000")/*.IMG"
  row "scan folder of 1000 / older scan" "$(scan "$prog" "$work/p1000")" "$(scan "$old" "$work/p1000")"
fi
if [[ $rows == *" memory "* ]]; then
  echo "peak memory: zip of 1000 $(peak "$work/z1000.zip") KB, of 4000 $(peak "$work/z4000.zip") KB;" \
    "solid 7z of 100 $(peak "$work/s100.7z") KB; folder of 1000 images $(peak "$work/p1000") KB," \
    "of 4000 $(peak "$work/pile") KB"
fi
