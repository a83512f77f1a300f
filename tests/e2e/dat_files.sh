#!/usr/bin/env bash
# DAT files on the real program: the sample diskettes scanned (with --hash
# where scan has it), export --dat read by xmllint (where it is installed,
# never fetching the DTD) and read back by match; a DAT written by hand, in
# both forms, with digests Python computes of one sample image; a DAT with a
# fault named with its file and line (exit 2); a damaged deep index named.
# Without --hash every diskette is said to be not hashed (exit 1).
#
#   dat_files.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/batch_lib.sh"
checks=0
pass() { checks=$((checks + 1)); }
dk() { "$program" --data "$work/data" "$@"; }

hashed=no
"$program" scan --help | grep -q -- '--hash' && hashed=yes
scan=(scan B:TST)
[ $hashed = yes ] && scan+=(--hash)
dk "${scan[@]}" "$samples" >"$work/out" 2>"$work/err" || fail "scan of the samples: exit $? ($(cat "$work/err"))"
diskettes=$(ls "$samples"/*.img | wc -l)

# --- export --dat, read by xmllint and by match -----------------------------------
dk export B:TST --dat >"$work/mine.dat" 2>"$work/exported" || fail "export --dat: exit $? ($(cat "$work/exported"))"
if command -v xmllint >/dev/null; then
  xmllint --noout --nonet "$work/mine.dat" 2>"$work/lint" || fail "xmllint: $(cat "$work/lint")"
  pass
fi
dk match "$work/mine.dat" B:TST >"$work/out" 2>"$work/err"
status=$?
if [ $hashed = yes ]; then
  [ $status = 0 ] || fail "match of the exported DAT: exit $status ($(cat "$work/out" "$work/err"))"
  [ "$(grep -c ' by SHA-1$' "$work/out")" = "$diskettes" ] || fail "match: not every diskette by SHA-1: $(cat "$work/out")"
  grep -q ": $diskettes diskettes: $diskettes known ($diskettes by SHA-1), 0 unknown$" "$work/out" ||
    fail "match: the summary: $(cat "$work/out")"
else
  grep -q "left out, not hashed (records .*): scan them with --hash$" "$work/exported" || fail "export --dat: no word of the diskettes left out"
  [ $status = 1 ] || fail "match of unhashed diskettes: exit $status, want 1"
  [ "$(grep -c ': not hashed: scan it with --hash$' "$work/out")" = "$diskettes" ] ||
    fail "match: not every diskette said to be not hashed: $(cat "$work/out")"
fi
pass

# --- DATs written by hand ------------------------------------------------------------
image=$(ls "$samples"/*.img | head -n 2 | tail -n 1)
python3 - "$image" "$work/hand.dat" "$work/hand.txt" <<'PY' || fail "the hand-written DATs"
import hashlib, os, sys, zlib
data = open(sys.argv[1], "rb").read()
sha1, md5, crc = hashlib.sha1(data).hexdigest(), hashlib.md5(data).hexdigest(), "%08x" % zlib.crc32(data)
name = os.path.basename(sys.argv[1])
with open(sys.argv[2], "w") as f:
    f.write('<?xml version="1.0"?>\n<datafile><header><name>Hand &amp; Co</name></header>\n'
            '<game name="Known &lt;one&gt;"><rom name="%s" size="%d" sha1="%s"/></game>\n'
            '<game name="Same again"><rom name="%s" size="%d" sha1="%s" md5="%s"/></game>\n</datafile>\n'
            % (name, len(data), sha1.upper(), name, len(data), sha1, md5))
with open(sys.argv[3], "w") as f:
    f.write('clrmamepro ( name "Text" )\ngame ( name "By CRC" rom ( name x.img size %d crc %s ) )\n'
            % (len(data), crc))
PY
dk match "$work/hand.txt" "$work/hand.dat" B:TST >"$work/out" 2>"$work/err"
status=$?
[ $status = 1 ] || fail "match of the hand-written DATs: exit $status, want 1 ($(cat "$work/out" "$work/err"))"
if [ $hashed = yes ]; then
  grep -q "($(basename "$image")): Known <one> \[$(basename "$image")\] in $work/hand.dat by SHA-1$" "$work/out" ||
    fail "match: the hand-written game by SHA-1 first: $(cat "$work/out")"
  grep -q ": 1 known (1 by SHA-1), $((diskettes - 1)) unknown$" "$work/out" || fail "match: the summary: $(cat "$work/out")"
else
  [ "$(grep -c ': not hashed: scan it with --hash$' "$work/out")" = "$diskettes" ] || fail "match: $(cat "$work/out")"
fi
pass

dk match --json "$work/hand.txt" "$work/hand.dat" B:TST | python3 -c 'import json, sys
d = json.load(sys.stdin)
c = d["counts"]
assert c["diskettes"] == len(d["diskettes"]) == c["known"] + c["unknown"] + c["not_hashed"] + c["unreadable"], d
assert [x["status"] for x in d["diskettes"] if "game" in x] == ["known"] * c["known"], d' ||
  fail "match --json is not JSON a parser reads, or its counts disagree"
pass

# --- A DAT that cannot be read, a damaged index ----------------------------------------
printf '<datafile>\n<game name="x"><rom name="x" size="12" sha1="abc"/></game>\n' >"$work/bad.dat"
dk match "$work/mine.dat" "$work/bad.dat" B:TST >"$work/out" 2>"$work/err"
status=$?
[ $status = 2 ] || fail "match of a bad DAT: exit $status, want 2"
grep -q "^dirkeep match: $work/bad.dat line 2: sha1 \"abc\" is not 40 hex digits$" "$work/err" ||
  fail "match: the bad DAT's line: $(cat "$work/err")"
[ -s "$work/out" ] && fail "match of a bad DAT wrote: $(cat "$work/out")"
pass
index="$work/data/B/DKEEPFIL.TST.index.sqlite"
head -c 4096 /dev/zero | tr '\0' x >"$index"
for command in "match $work/mine.dat B:TST" "export B:TST --dat"; do
  # shellcheck disable=SC2086
  dk $command >"$work/out" 2>"$work/err"
  status=$?
  [ $status = 1 ] || fail "$command with a damaged index: exit $status, want 1"
  grep -qF "$index" "$work/err" || fail "$command: the damaged index not named: $(cat "$work/err")"
done
pass
echo "$checks passed, 0 failed"
