#!/usr/bin/env bash
# Catalogues the sample diskettes with the real program in an 80x25 tmux pane:
# start-up answered, R, extension TST, drive A (a copy of the samples folder,
# read as a pile), Enter for each diskette, the label questions answered as
# the screens ask (a label typed for a diskette that has none, not written),
# Esc, X. Checks the counts line after each diskette, and afterwards the
# catalog file: whole 87-byte records, header counts equal to what the
# diskettes hold, one volume-label record per diskette in order, the end
# record after the last entry, and diskettes left as they were. What each
# diskette holds comes from mdir and mlabel where mtools is installed, else
# from the manifests the samples are built from.
#
#   catalogue_samples.sh PATH/TO/dirkeep PATH/TO/build/samples PATH/TO/samples-manifests
set -u
program=$1
samples=$2
manifests=$3
source "$(dirname "$0")/lib.sh"

[ -d "$samples" ] || fail "no sample diskettes at $samples"
stack="$work/diskettes"
mkdir -p "$work/data" "$stack"
cp "$samples"/*.img "$stack"/ || fail "cannot copy the sample diskettes"
mapfile -t images < <(cd "$stack" && LC_ALL=C ls -1 -- *.img)
[ "${#images[@]}" -gt 0 ] || fail "no .img files in $samples"

# What the directory scan lists of a diskette: its root entries, files and
# subdirectories, not hidden or system files; and its label ("" for none).
have_mtools=0
command -v mdir >/dev/null 2>&1 && command -v mlabel >/dev/null 2>&1 && have_mtools=1
entries_of() {  # image name
  if [ "$have_mtools" = 1 ]; then
    MTOOLS_SKIP_CHECK=1 mdir -b -i "$stack/$1" :: | grep -c '^::/'
  else
    awk '$1 == "file" || $1 == "dir" {
           attrs = ($1 == "file" && NF >= 6) ? $6 : (($1 == "dir" && NF >= 5) ? $5 : "")
           if ($2 !~ /\// && attrs !~ /[HS]/) n++
         } END { print n + 0 }' "$manifests/${1%.img}.txt"
  fi
}
label_of() {  # image name
  if [ "$have_mtools" = 1 ]; then
    MTOOLS_SKIP_CHECK=1 mlabel -s -i "$stack/$1" :: | sed -n 's/^ Volume label is \(.*[^ ]\) *$/\1/p'
  else
    sed -n 's/^label  *\(.*[^ ]\) *$/\1/p' "$manifests/${1%.img}.txt"
  fi
}

# The diskette prompt's first row: the three counts and the last label.
counts_row() { printf ' %d  %d  %d %s' "$1" "$2" "$3" "$4" | sed 's/ *$//'; }

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data' --drive 'A=$stack'; echo \$? > '$work/rc'; clear"
keys Enter

answer_startup
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Read directories from drive A or B?"
keys a

labels=0 filenames=0 total=0 current=""
expected_labels=()  # the catalog's label of each diskette, in the order read
expected_counts=()
for image in "${images[@]}"; do
  wait_for "else put a diskette in Drive A and press Enter key"
  wait_first_row "$(counts_row "$labels" "$filenames" "$total" "$current")"
  screen | tail -n 1 | grep -qF "Ready diskette in drive A before pressing Enter key" ||
    fail "no status line on row 25 before $image"
  keys Enter
  n=$(entries_of "$image")
  label=$(label_of "$image")
  if [ -n "$label" ]; then
    wait_for "Volume Label is $label"
    wait_for "Do you want to change this label? y/N (B bypass)"
    expect_no "No Volume Label on diskette"
    keys n
  else
    wait_for "No Volume Label on diskette"
    wait_for "Enter Volume Label for diskette"
    label="SAMPLE$((labels + 1))"
    keys -l "$(echo "$label" | tr 'A-Z' 'a-z')"
    keys Enter
    wait_for "Do you want to write this label to diskette? y/N"
    keys n
  fi
  labels=$((labels + 1)) filenames=$((filenames + n)) total=$((total + n + 1)) current=$label
  expected_labels+=("$label")
  expected_counts+=("$n")
done
wait_first_row "$(counts_row "$labels" "$filenames" "$total" "$current")"
keys Escape
wait_for "Enter letter for function"
keys x
wait_shown "END PROGRAM"
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end with exit code 0"

# --- The catalog file ---------------------------------------------------------
catalog="$work/data/B/DKEEPFIL.TST"
[ -f "$catalog" ] || fail "no catalog at $catalog"
size=$(stat -c %s "$catalog")
[ $((size % 87)) = 0 ] || fail "the catalog is $size bytes, not whole 87-byte records"
field() {  # record number, offset, width: the bytes, blanks removed at both ends
  dd if="$catalog" bs=1 skip=$((($1 - 1) * 87 + $2)) count="$3" 2>/dev/null | sed 's/^ *//; s/ *$//'
}
[ "$(field 1 24 5)" = "$labels" ] || fail "header labelCount '$(field 1 24 5)', want $labels"
[ "$(field 1 12 6)" = "$filenames" ] || fail "header filenameCount '$(field 1 12 6)', want $filenames"
[ "$(field 1 18 6)" = "$total" ] || fail "header totalCount '$(field 1 18 6)', want $total"
end=$((total + 2))
[ "$size" -ge $((end * 87)) ] || fail "the catalog ends before its end record $end"
[ "$(field "$end" 0 12)" = '\END OF FILE' ] || fail "record $end is not the end record: '$(field "$end" 0 12)'"
# Each diskette: its file records, then its volume-label record with its label and file count.
record=2
for ((d = 0; d < labels; d++)); do
  record=$((record + expected_counts[d]))
  [ "$(field "$record" 1 11)" = DISK ] || fail "record $record is not the volume-label record of diskette $((d + 1))"
  [ "$(field "$record" 29 11)" = "${expected_labels[d]}" ] ||
    fail "record $record carries the label '$(field "$record" 29 11)', want '${expected_labels[d]}'"
  [ "$(field "$record" 18 6)" = "${expected_counts[d]}" ] ||
    fail "record $record counts '$(field "$record" 18 6)' files, want ${expected_counts[d]}"
  record=$((record + 1))
done
[ "$record" = "$end" ] || fail "the entries end at record $((record - 1)), the end record is $end"
for image in "${images[@]}"; do
  cmp -s "$samples/$image" "$stack/$image" || fail "$image was changed"
done
echo "1 passed, 0 failed"
