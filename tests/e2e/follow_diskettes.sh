#!/usr/bin/env bash
# A catalog that follows its diskettes, on the real program and the sample
# diskette images, changed by mtools as a user's tools would change them:
# - scan twice: the second scan adds nothing and says where each diskette is;
#   --again catalogues one anyway;
# - a file added, one removed, one resized on a diskette: verify names them
#   (exit 1), scan --update brings the catalog up to date, verify passes;
#   the descriptions typed in the catalog survive the update byte for byte;
# - two programs: while the interactive program holds the catalog (reading
#   directories), scan --update is refused with the holder's name and the
#   catalog does not change;
# - --write-protect A: a label written to a diskette in drive A gives
#   ERROR 70 and the image stays as it was.
#
#   follow_diskettes.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"
command -v mcopy >/dev/null || fail "mtools is not installed (scripts/install-deps.sh installs it)"
command -v python3 >/dev/null || fail "python3 is not installed"
checks=0
pass() { checks=$((checks + 1)); }
dk() { "$program" --data "$work/data" "$@"; }
catalog="$work/data/B/DKEEPFIL.TST"
mkdir -p "$work/pile"
cp "$samples"/*.img "$work/pile/" || fail "no sample diskettes"
count=$(ls "$work/pile"/*.img | wc -l)

# --- Scan twice, and --again --------------------------------------------------
dk scan B:TST "$work/pile" >"$work/out" 2>"$work/err" || fail "scan: exit $? ($(cat "$work/err"))"
cp "$catalog" "$work/first"
dk scan B:TST "$work/pile" >"$work/out" 2>"$work/err" || fail "second scan: exit $? ($(cat "$work/err"))"
[ -s "$work/err" ] && fail "the second scan wrote on standard error: $(cat "$work/err")"
cmp -s "$catalog" "$work/first" || fail "the second scan changed the catalog"
[ "$(grep -c 'already in B:DKEEPFIL.TST (record [0-9]*), not catalogued again' "$work/out")" = "$count" ] ||
  fail "the second scan does not say of each diskette that it is there: $(cat "$work/out")"
grep -q "; $count already in the catalog\." "$work/out" || fail "no summary of the diskettes already there"
pass
dk scan B:TST --again "$work/pile/04-games.img" >"$work/out" 2>&1 || fail "scan --again: exit $?"
grep -q "Catalogued 1 diskette " "$work/out" || fail "scan --again did not catalogue it: $(cat "$work/out")"
cp "$work/first" "$catalog"
pass

# --- Descriptions typed in, then the diskette changes ---------------------------
python3 - "$catalog" <<'PY' || fail "cannot type the descriptions"
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
fields = {  # name and extension -> category, description, part of, origin (46 bytes)
    b"COMMAND COM": b"OS" + b"Command interpreter \x82\xe1 <b>".ljust(28) + b"DOS 3.1 " + b"IBM PC  ",
    b"AUTOEXECBAT": b"OS" + b'Starts "WS" & the clock'.ljust(28) + b"BOOT    " + b"HOME    ",
    b"FORMAT  COM": b"OS" + b"soon gone".ljust(28) + b" " * 16,
    b"    DISK   ": b"DK" + b"the system diskette".ljust(28) + b" " * 16,
}
for at in range(87, len(data), 87):
    name = bytes(data[at + 1:at + 12])
    if name in fields and data[at + 29:at + 40] == b"SYSTEM     ":
        data[at + 40:at + 86] = fields[name]
        if name == b"AUTOEXECBAT":
            data[at] = ord("D")
open(path, "wb").write(bytes(data))
PY
cp "$catalog" "$work/described"
disk="$work/pile/01-system.img"
mdel -i "$disk" ::FORMAT.COM || fail "mdel"
printf 'NEW FILE\r\n' >"$work/NEWS.TXT"
mcopy -i "$disk" "$work/NEWS.TXT" ::NEWS.TXT || fail "mcopy"
head -c 777 /dev/zero | tr '\0' 'x' >"$work/AUTOEXEC.BAT"
mcopy -o -i "$disk" "$work/AUTOEXEC.BAT" ::AUTOEXEC.BAT || fail "mcopy -o"

dk verify B:TST "$work/pile" >"$work/out" 2>"$work/err"
status=$?
[ $status = 1 ] || fail "verify of a changed diskette: exit $status, want 1 ($(cat "$work/out"))"
grep -q "01-system.img: SYSTEM, record [0-9]*: 1 added, 1 removed, 1 changed" "$work/out" ||
  fail "verify: no summary of the changes: $(cat "$work/out")"
grep -q "^  added   NEWS.TXT (10 bytes" "$work/out" || fail "verify: NEWS.TXT not added: $(cat "$work/out")"
grep -q "^  removed FORMAT.COM (" "$work/out" || fail "verify: FORMAT.COM not removed"
grep -q "^  changed AUTOEXEC.BAT: size 64 -> 777" "$work/out" || fail "verify: AUTOEXEC.BAT not changed"
[ "$(grep -c ': unchanged$' "$work/out")" = $((count - 1)) ] || fail "verify: the other diskettes are not unchanged"
cmp -s "$catalog" "$work/described" || fail "verify changed the catalog"
pass

dk scan B:TST --update "$work/pile" >"$work/out" 2>"$work/err" || fail "scan --update: exit $? ($(cat "$work/err"))"
grep -q "01-system.img: SYSTEM, .* - updated at record [0-9]*: 1 added, 1 removed, 12 kept" "$work/out" ||
  fail "scan --update: $(cat "$work/out")"
grep -q "Updated 1 diskette (1 file added, 1 removed, 12 kept)" "$work/out" || fail "no update summary"
dk verify B:TST "$work/pile" >"$work/out" 2>&1 || fail "verify after the update: exit $? ($(cat "$work/out"))"
[ "$(grep -c ': unchanged$' "$work/out")" = "$count" ] || fail "verify after the update: $(cat "$work/out")"
python3 "$(dirname "$0")/check_catalog.py" "$catalog" || fail "the updated catalog"
python3 - "$work/described" "$catalog" <<'PY' || fail "the descriptions did not survive the update"
import sys
def records(path):
    data = open(path, "rb").read()
    return [data[at:at + 87] for at in range(87, len(data) - 87, 87)]
def by_name(records):
    return {(r[1:12], r[29:40]): r for r in records}
before, after = by_name(records(sys.argv[1])), by_name(records(sys.argv[2]))
for key in [(b"COMMAND COM", b"SYSTEM     "), (b"AUTOEXECBAT", b"SYSTEM     "), (b"    DISK   ", b"SYSTEM     ")]:
    assert after[key][40:86] == before[key][40:86], (key, before[key], after[key])
    assert after[key][0] == before[key][0], key
assert (b"FORMAT  COM", b"SYSTEM     ") not in after
assert after[(b"NEWS    TXT", b"SYSTEM     ")][40:86] == b" " * 46
assert after[(b"AUTOEXECBAT", b"SYSTEM     ")][12:18] == b"   777"
for key, record in before.items():  # every other diskette as it was
    if key[1] != b"SYSTEM     ":
        assert after[key] == record, key
PY
pass

# --- Two programs: the interactive one holds the catalog ------------------------
cp "$catalog" "$work/held"
tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -t e2e status off
keys -l "'$program' --data '$work/data' --drive 'A=$work/pile'; clear"
keys Enter
answer_startup
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Read directories from drive A or B?"
keys a
wait_for "else put a diskette in Drive A and press Enter key"
mcopy -o -i "$disk" "$work/NEWS.TXT" ::LATE.TXT || fail "mcopy"
dk scan B:TST --update "$disk" >"$work/out" 2>"$work/err"
status=$?
[ $status = 1 ] || fail "scan --update while the catalog is held: exit $status, want 1"
grep -q "B:DKEEPFIL.TST: in use by process [0-9]* (dirkeep)" "$work/err" ||
  fail "the refusal does not name the holder: $(cat "$work/err")"
cmp -s "$catalog" "$work/held" || fail "the refused update changed the catalog"
keys Escape
wait_for "Enter letter for function"
keys x
wait_shown "END PROGRAM"
pass

# --- The write-protect tab: a label written to the diskette gives ERROR 70 ------
mkdir -p "$work/tabbed"
cp "$samples/02-letters.img" "$work/tabbed/" || fail "no unlabelled sample diskette"
cp "$work/tabbed/02-letters.img" "$work/letters-before"
keys -l "clear; '$program' --data '$work/tabdata' --write-protect a --drive 'A=$work/tabbed'; clear"
keys Enter
answer_startup
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Read directories from drive A or B?"
keys a
wait_for "else put a diskette in Drive A and press Enter key"
keys Enter
wait_for "Enter Volume Label for diskette"
keys -l LETTERS
keys Enter
wait_for "Do you want to write this label to diskette? y/N"
keys y
wait_for "ERROR  70  AT LINE"
cmp -s "$work/tabbed/02-letters.img" "$work/letters-before" || fail "the write-protected diskette was written"
keys Space
wait_for "Enter letter for function"
keys x
wait_shown "END PROGRAM"
pass

echo "$checks passed, 0 failed"
