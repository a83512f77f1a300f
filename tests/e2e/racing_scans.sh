#!/usr/bin/env bash
# Real programs racing on one large catalog: LOOPS loops of `dirkeep scan`,
# started at the same moment, each appending ROUNDS one-diskette images (each
# with a label of its own) to one catalog of about 7,000 entries, trying again
# while another scan holds the catalog. Afterwards every diskette a scan
# reported catalogued is in the catalog exactly once, nothing else came in,
# and the catalog's invariants hold (the program's own checker and
# check_catalog.py).
#
#   racing_scans.sh PATH/TO/dirkeep PATH/TO/mkdiskette PATH/TO/catalog_check [ROUNDS [LOOPS]]
set -u
program=$1
mkdiskette=$2
checker=$3
rounds=${4:-60}
loops=${5:-4}
here=$(dirname "$0")
source "$(dirname "$0")/batch_lib.sh"

mkdir -p "$work/data/B" "$work/images"
# The large catalog: one full root directory (112 files and the label), 62 times
# (--again: the same diskette catalogued again each time).
{
  echo "format 360K"
  echo "label BIG"
  for ((i = 0; i < 111; i++)); do echo "file F$i.DAT $((i * 10)) 1985-01-05 15:05"; done
} > "$work/big.txt"
"$mkdiskette" "$work/big.txt" "$work/big.img" || fail "mkdiskette big"
big=()
for ((i = 0; i < 62; i++)); do big+=("$work/big.img"); done
"$program" --data "$work/data" scan --again B:RAC "${big[@]}" > /dev/null || fail "the large catalog was not made"
start_entries=$(( 62 * 112 ))

# One small diskette per loop and round, labelled Ll-rrr.
for ((l = 1; l <= loops; l++)); do
  for ((r = 1; r <= rounds; r++)); do
    label=$(printf 'L%d-%03d' "$l" "$r")
    printf 'format 360K\nlabel %s\nfile %s.TXT %d 1985-01-05 15:05\n' "$label" "R$r" "$r" > "$work/images/$label.txt"
    "$mkdiskette" "$work/images/$label.txt" "$work/images/$label.img" || fail "mkdiskette $label"
  done
done

loop() {  # l: appends its diskettes one scan each; a catalog in use is tried again
  local l=$1 r label out tries
  for ((r = 1; r <= rounds; r++)); do
    label=$(printf 'L%d-%03d' "$l" "$r")
    for ((tries = 0; tries < 2000; tries++)); do
      out=$("$program" --data "$work/data" scan B:RAC "$work/images/$label.img" 2>"$work/err-$l")
      if [ $? -eq 0 ]; then
        case "$out" in *"Catalogued 1 diskette"*) echo "$label" >> "$work/catalogued-$l" ;; esac
        break
      fi
      grep -q "in use by" "$work/err-$l" || { cat "$work/err-$l"; echo "$label" >> "$work/errors"; break; }
    done
  done
}
for ((l = 1; l <= loops; l++)); do loop "$l" & done
wait

[ -e "$work/errors" ] && fail "scans failed other than by a catalog in use: $(cat "$work/errors")"
"$checker" "$work/data/B" RAC || fail "the program's checker refuses the catalog"
python3 "$here/check_catalog.py" "$work/data/B/DKEEPFIL.RAC" || fail "check_catalog.py refuses the catalog"
cat "$work"/catalogued-* 2>/dev/null | sort > "$work/reported"
python3 - "$work/data/B/DKEEPFIL.RAC" "$work/reported" "$start_entries" <<'PY' || exit 1
import sys
data = open(sys.argv[1], "rb").read()
records = [data[i:i + 87] for i in range(0, len(data), 87)]
total = int(records[0][18:24])
labels = [r[29:40].decode("latin-1").rstrip() for r in records[1:total + 1] if r[1:12] == b"    DISK   "]
small = [l for l in labels if l != "BIG"]
reported = open(sys.argv[2]).read().split()
missing = sorted(set(reported) - set(small))
extra = sorted(set(small) - set(reported))
twice = sorted({l for l in small if small.count(l) > 1})
if missing or extra or twice or total != int(sys.argv[3]) + 2 * len(reported):
    print("FAILED: %d reported catalogued, %d in the catalog; missing %s; never reported %s; twice %s; total %d"
          % (len(reported), len(small), missing[:10], extra[:10], twice[:10], total))
    sys.exit(1)
print("racing scans: %d diskettes reported catalogued, all %d in the catalog once; %d entries"
      % (len(reported), len(small), total))
PY
echo "PASSED"
