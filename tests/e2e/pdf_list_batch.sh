#!/usr/bin/env bash
# A PDF of a printed listing without the interactive program: dirkeep list
# CATALOG --pdf FILE on the sample diskettes (each catalogued six times, so
# that the listing takes several pages), one wide by name and three wide by
# label. Checks the PDFs with pdfinfo and pdftotext: a heading on every page,
# the page numbers, every line of the text listing in the same order, the
# totals line; then a program without its PDF helper and a PDF that cannot
# be written, each a failure with its reason and no PDF.
#
#   pdf_list_batch.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/batch_lib.sh"
for tool in pdftotext pdfinfo; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/install-deps.sh installs poppler-utils)"
done
dk() { "$program" --data "$work/data" "$@"; }
squeezed() { tr -d '\f' | sed 's/  */ /g; s/^ //; s/ $//' | grep -v '^$'; }

dk scan B:PDF "$samples" >/dev/null 2>"$work/err" || fail "scan of the samples: $(cat "$work/err")"
for i in 1 2 3 4 5; do
  dk scan B:PDF --again "$samples" >/dev/null 2>"$work/err" || fail "scan again: $(cat "$work/err")"
done

for form in "name 1" "label 3"; do
  read -r by wide <<<"$form"
  pdf="$work/$by.pdf"
  dk list B:PDF --by "$by" --pdf "$pdf" --wide "$wide" >"$work/out" 2>"$work/err"
  status=$?
  [ $status = 0 ] || fail "list --by $by --pdf: exit $status ($(cat "$work/err"))"
  [ -s "$work/out" ] && fail "list --pdf wrote on standard output: $(head -c 200 "$work/out")"
  [ -s "$work/err" ] && fail "list --pdf wrote on standard error: $(cat "$work/err")"
  pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
  text=$(pdftotext -layout "$pdf" - | squeezed)
  headings=$(grep -c "^B:DKEEPFIL.PDF DIRKEEP FILE DIRECTORY [0-9-]* [0-9:]*$" <<<"$text")
  [ "$headings" -ge 2 ] || fail "--by $by: $headings page headings, want several"
  # One wide, a page fills a sheet. Three wide by label a page may run past
  # its sheet, as on the printer: the lines of a label that several
  # diskettes share are all printed before the page is judged full.
  if [ "$wide" = 1 ]; then
    [ "$headings" = "$pages" ] || fail "--by $by: $headings headings on $pages pages"
  else
    [ "$pages" -ge "$headings" ] || fail "--by $by: $headings headings on $pages pages"
  fi
  for ((p = 1; p <= headings; p++)); do
    grep -q "^Page $p$" <<<"$text" || fail "--by $by: no 'Page $p'"
  done
  if [ "$wide" = 1 ]; then
    # Every line of the text listing, in order, and nothing else but the headings.
    dk list B:PDF --by "$by" | squeezed >"$work/listed"
    grep -v -e "^B:DKEEPFIL.PDF DIRKEEP FILE DIRECTORY" -e "^Page [0-9]*$" <<<"$text" >"$work/printed"
    diff "$work/listed" "$work/printed" >"$work/diff" || fail "--by $by: the PDF's lines are not the listing's: $(head -n 20 "$work/diff")"
  fi
  totals=$(dk list B:PDF | tail -n 1 | squeezed)
  grep -qx "$totals" <<<"$text" || fail "--by $by: no totals line '$totals'"
done

# Without the helper beside the program: a failure that says so, no PDF.
mkdir -p "$work/alone"
cp "$program" "$work/alone/dirkeep"
"$work/alone/dirkeep" --data "$work/data" list B:PDF --pdf "$work/alone.pdf" >/dev/null 2>"$work/err"
status=$?
[ $status = 1 ] || fail "list --pdf without the helper: exit $status, want 1"
grep -q "dirkeep-pdf is not installed" "$work/err" || fail "list --pdf without the helper says: $(cat "$work/err")"
[ -e "$work/alone.pdf" ] && fail "a PDF was made without the helper"

# A PDF in a folder that is not there: a failure naming it, nothing made.
dk list B:PDF --pdf "$work/no/such/folder/x.pdf" >/dev/null 2>"$work/err"
status=$?
[ $status = 1 ] || fail "list --pdf into a missing folder: exit $status, want 1"
grep -q "^dirkeep list: .*no/such/folder/x.pdf" "$work/err" || fail "list --pdf into a missing folder says: $(cat "$work/err")"
echo "1 passed, 0 failed"
