#!/usr/bin/env bash
# Prints the sample catalog to a PDF with the real program in an 80x25 tmux
# pane: the ImageDisk twins of the sample diskettes catalogued (labels kept, a
# label typed for a diskette that has none, not written), then F to the
# printer one wide (elite) and V three wide (condensed), with the printer
# target pdf:OUT. Checks the PDF with pdftotext and pdfinfo: a heading on every
# page, the page numbers, the totals line of both listings. OUT is kept for a
# person to look at (build/sample-catalog.pdf).
#
#   pdf_listing.sh PATH/TO/dirkeep PATH/TO/build/samples-imd OUT.pdf
set -u
program=$1
samples=$2
out=$3
source "$(dirname "$0")/lib.sh"
for tool in pdftotext pdfinfo; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/install-deps.sh installs poppler-utils)"
done
[ -d "$samples" ] || fail "no sample diskettes at $samples"
stack="$work/diskettes"
mkdir -p "$work/data" "$stack"
cp "$samples"/*.imd "$stack"/ || fail "cannot copy the sample diskettes"
count=$(ls -1 "$stack"/*.imd | wc -l)
rm -f "$out"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data' --drive 'A=$stack' --printer 'pdf:$out'; echo \$? > '$work/rc'; clear"
keys Enter

answer_startup y
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l pdf
wait_for "Read directories from drive A or B?"
keys a
read_diskettes "$count" sample
counts=$(screen | head -n 1)
read -r labels filenames total _ <<<"$counts"
[ "$labels" = "$count" ] || fail "catalogued $labels diskettes, want $count (first row '$counts')"
keys Escape

print_listing() {  # menu key, width key
  wait_for "Enter letter for function"
  keys "$1"
  wait_for "Use Display or Printer? D/p"
  keys p
  wait_for "Print 3 wide or 1 wide - 3 or 1?"
  keys "$2"
  wait_for "Enter file extension for DKEEPFIL.***"
  keys -l pdf
  wait_for "Set to Top-Of-Page  -  Press any key"
  keys Space
  wait_for "Skip to Top-Of-Page? - n/Y"
  keys Enter
}
print_listing f 1
wait_for "Enter letter for function"
[ -s "$out" ] || fail "no PDF at $out after the first listing"
print_listing v 3
wait_for "Enter letter for function"
keys x
wait_shown "END PROGRAM"
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end with exit code 0"

# --- The PDF ---------------------------------------------------------------
pages=$(pdfinfo "$out" | sed -n 's/^Pages: *//p')
text=$(pdftotext -layout "$out" - | sed 's/  */ /g')
headings=$(grep -c "DIRKEEP FILE DIRECTORY" <<<"$text")
[ "$pages" -ge 2 ] || fail "the PDF has $pages pages, want two listings"
[ "$headings" = "$pages" ] || fail "$headings headings on $pages pages"
grep -q "B:DKEEPFIL.PDF DIRKEEP FILE DIRECTORY" <<<"$text" || fail "no heading with the catalog's name"
grep -q "Page 1 *$" <<<"$text" || fail "no 'Page 1'"
totals="Number filenames listed $filenames diskettes $labels total $total"
[ "$(grep -c "$totals" <<<"$text")" = 2 ] || fail "the totals line '$totals' is not there twice"
echo "1 passed, 0 failed"
