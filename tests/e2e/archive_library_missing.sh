#!/usr/bin/env bash
# A packed image when libarchive cannot be loaded: the program finds, in
# front of the system's own, a libarchive.so.13 without libarchive's
# functions (another library under that name, by LD_LIBRARY_PATH). scan says
# so for each packed image and still catalogues the loose ones; the program
# without the stand-in reads both.
#
#   archive_library_missing.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/batch_lib.sh"

mkdir -p "$work/pile" "$work/fake" "$work/data"
cp "$samples/01-system.img" "$work/pile/a-loose.img" || fail "no sample diskettes"
python3 - "$samples/03-accounts.img" "$work/pile/b-packed.zip" <<'PY' || fail "no zip made"
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[1], "ACCOUNTS.IMG")
PY
# Any shared library but libarchive will do as the stand-in: the C maths library.
libm=$(ldd "$program" | awk '/libm\.so/ {print $3}')
[ -f "$libm" ] || fail "no libm to stand in for libarchive"
cp "$libm" "$work/fake/libarchive.so.13"

out=$(LD_LIBRARY_PATH="$work/fake" "$program" --data "$work/data" scan "$work/DKEEPFIL.NOL" "$work/pile" 2>"$work/err")
rc=$?
[ "$rc" -eq 1 ] || fail "exit status $rc, not 1"
grep -qF "$work/pile/b-packed.zip: a packed image, and libarchive.so.13 has no archive_read_new" "$work/err" ||
  fail "no word of the missing library: $(cat "$work/err")"
grep -qF "$work/pile/a-loose.img: SYSTEM, 13 files" <<<"$out" || fail "the loose image was not catalogued: $out"
grep -qF "Catalogued 1 diskette (14 entries); 1 failed." <<<"$out" || fail "summary: $out"

out=$("$program" --data "$work/data" scan "$work/DKEEPFIL.LIB" "$work/pile" 2>&1) || fail "with libarchive: $out"
grep -qF "b-packed.zip:ACCOUNTS.IMG: ACCOUNTS" <<<"$out" || fail "with libarchive the zip was not read: $out"
echo "passed"
