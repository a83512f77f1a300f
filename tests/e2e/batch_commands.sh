#!/usr/bin/env bash
# The batch subcommands as a user runs them, on the real program: scan of the
# sample diskettes (the catalog checked by check_catalog.py), list and export
# as JSON read back by Python's json and as CSV by its csv module (commas,
# quotes and CP437 letters in a description), find, the exit statuses, data
# on standard output and messages on standard error, a listing cut short by
# `head` (status 0 or 141, nothing on standard error), and the man page.
#
#   batch_commands.sh PATH/TO/dirkeep PATH/TO/build/samples PATH/TO/docs/dirkeep.1
set -u
program=$1
samples=$2
manpage=$3
source "$(dirname "$0")/batch_lib.sh"
checks=0
pass() { checks=$((checks + 1)); }
dk() { "$program" --data "$work/data" "$@"; }

# --- scan ---------------------------------------------------------------------
dk scan B:TST "$samples" >"$work/out" 2>"$work/err"
[ $? = 0 ] || fail "scan of the samples: exit $? ($(cat "$work/err"))"
[ -s "$work/err" ] && fail "scan wrote on standard error: $(cat "$work/err")"
[ "$(grep -c '\.img: ' "$work/out")" = "$(ls "$samples"/*.img | wc -l)" ] || fail "scan: not one line per diskette: $(cat "$work/out")"
catalog="$work/data/B/DKEEPFIL.TST"
python3 "$(dirname "$0")/check_catalog.py" "$catalog" || fail "the scanned catalog"
pass
head -c 1000 /dev/urandom >"$work/junk.img"
dk scan B:TST "$work/junk.img" >"$work/out" 2>"$work/err"
status=$?
[ $status = 1 ] || fail "scan of a junk image: exit $status, want 1"
grep -q "junk.img: not a FAT12/FAT16 diskette image" "$work/err" || fail "scan: no message for the junk image"
pass

# --- JSON and CSV read back -----------------------------------------------------
total=$(dk export B:TST --json | python3 -c 'import json, sys
d = json.load(sys.stdin)
# A row for each record, and one for each entry of a tree the catalog has no record of.
records = [e for e in d["entries"] if e["record"] is not None]
assert len(records) == d["totalCount"] == d["labelCount"] + d["filenameCount"], d
assert all(e["kind"] in ("file", "directory", "diskette") for e in d["entries"])
assert all(e["path"].startswith("\\") for e in d["entries"] if e["kind"] != "diskette")
print(sum(1 for e in d["entries"] if e["kind"] != "diskette"))') || fail "export --json is not JSON a parser reads"
dk list B:TST --json | python3 -c 'import json, sys
entries = json.load(sys.stdin)
names = [(e["name"], e["ext"], e["label"]) for e in entries]
assert names == sorted(names), names
assert all(e["kind"] != "diskette" for e in entries)
print(len(entries))' >"$work/listed" || fail "list --json is not JSON a parser reads, or not in name order"
# By name, every entry but the diskettes: the catalog's files and their trees' entries.
[ "$(cat "$work/listed")" = "$total" ] || fail "list --json listed $(cat "$work/listed") of $total entries"
pass

# A catalog with a description holding a comma, quotes and CP437 letters (130 e-acute, 225 sharp s).
python3 - "$work/data/B/DKEEPFIL.CSV" <<'PY'
import sys
def record(*fields):  # (offset, text) pairs on a blank record ended by a carriage return
    r = bytearray(b" " * 86 + b"\r")
    for offset, text in fields:
        r[offset:offset + len(text)] = text
    return bytes(r)
header = record((12, b"     1"), (18, b"     2"), (24, b"    1"))
letter = record((1, b"LETTER  DOC"), (12, b"  4218"), (18, b" 21185"), (24, b" 442P"), (29, b"WORK"),
                (40, b"LT"), (42, b'Re: "Bob", caf\x82 \xe1'), (70, b"PART 1"), (78, b"HOME"))
disk = record((1, b"    DISK   "), (12, b"  4218"), (18, b"     1"), (29, b"WORK"))
end = record((0, b"\\END OF FILE"))
open(sys.argv[1], "wb").write(header + letter + disk + end)
PY
dk export B:CSV --csv >"$work/csv" || fail "export --csv: exit $?"
python3 - "$work/csv" <<'PY' || fail "export --csv read back"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
assert rows[0][:6] == ["record", "kind", "marked", "name", "ext", "size"], rows[0]
row = dict(zip(rows[0], rows[1]))
assert row["description"] == 'Re: "Bob", café ß', row
assert row["date"] == "1985-02-11" and row["time"] == "16:42", row
assert rows[2][1] == "diskette" and len(rows) == 3, rows
assert open(sys.argv[1], "rb").read().count(b"\r\n") == 3
PY
pass

# --- find and the exit statuses -------------------------------------------------
dk find '*.COM' >"$work/out" 2>"$work/err" || fail "find: exit $?"
grep -q '^B:DKEEPFIL.TST: COMMAND .COM' "$work/out" || fail "find '*.COM' did not find COMMAND.COM: $(cat "$work/out")"
[ -s "$work/err" ] && fail "find wrote on standard error"
dk find 'command.*' B:TST | grep -q 'COMMAND .COM' || fail "find is not case-insensitive"
pass
expect_status() {  # status, then the arguments
  local want=$1
  shift
  dk "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" = "$want" ] || fail "dirkeep $*: exit $got, want $want"
  if [ "$want" != 0 ]; then
    [ -s "$work/err" ] || fail "dirkeep $*: no message on standard error"
  fi
}
expect_status 2 scan
expect_status 2 list
expect_status 2 list B:TST --by size
expect_status 2 export B:TST
expect_status 2 find 'A/B' B:TST
expect_status 2 nosuchcommand
expect_status 1 list B:NOP
expect_status 1 dupes B:TST B:NOP
expect_status 0 dupes B:TST
expect_status 0 list B:TST --help
grep -q -- '--by' "$work/out" || fail "list --help shows no --by"
pass

# --- A listing cut short by its reader ------------------------------------------
for i in $(seq 1 300); do cp "$samples/01-system.img" "$work/big-$i.img"; done
dk scan B:BIG --again "$work"/big-*.img >/dev/null 2>&1 || fail "scan of the big pile"
set -f  # the pattern is the program's, not the shell's
for command in "list B:BIG" "export B:BIG --csv" "find *.* B:BIG"; do
  set -o pipefail
  # shellcheck disable=SC2086
  dk $command 2>"$work/err" | head -n 1 >/dev/null
  status=$?
  set +o pipefail
  [ $status = 0 ] || [ $status = 141 ] || fail "dirkeep $command | head: exit $status"
  [ -s "$work/err" ] && fail "dirkeep $command | head wrote on standard error: $(cat "$work/err")"
done
set +f
pass

# --- The man page ---------------------------------------------------------------
if command -v man >/dev/null; then
  MANWIDTH=80 man "$manpage" >"$work/man" 2>"$work/manerr" || fail "man $manpage failed: $(cat "$work/manerr")"
  [ -s "$work/manerr" ] && fail "man $manpage warns: $(cat "$work/manerr")"
  for section in SYNOPSIS scan find list dupes export "EXIT STATUS"; do
    grep -q "$section" "$work/man" || fail "the man page has no $section"
  done
  pass
fi
if command -v groff >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$manpage" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
  pass
fi
echo "$checks passed, 0 failed"
