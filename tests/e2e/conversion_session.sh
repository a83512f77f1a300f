#!/usr/bin/env bash
# Converts a KORVIN .DTA file with the real program in an 80x25 tmux pane:
# Ctrl+K at the banner, the start-up questions, T on the menu, a missing
# file, a name that would leave the drive's folder, then the file itself and
# extension KOR. Checks the screens and the catalog file it writes: whole
# 87-byte records, the header counts, each diskette's volume-label record
# after its files, the end record; and that the .DTA file is left as it was.
#
#   conversion_session.sh PATH/TO/dirkeep
set -u
program=$1
source "$(dirname "$0")/lib.sh"

mkdir -p "$work/data/A"
dta="$work/data/A/MYDISKS.DTA"
# Columns: name 1-8, extension 10-12, diskette 13-20, origin, category,
# description, "part of", month/day/year 67-74, size in the last six.
line() { printf '%-8.8s %-3.3s%-8.8s%-8.8s%-2.2s%-28.28s%-8.8s%-2.2s/%-2.2s/%-2.2s%6s\r\n' "$@"; }
{
  printf '\\ KORVIN catalog of the office diskettes\r\n'
  line COMMAND COM DISK01 SHOP OS "Command interpreter" DOS 01 05 85 25307
  line AUTOEXEC BAT DISK01 "" "" "Start-up" "" 12 24 84 128
  line WS COM DISK01 MicroPro WP "Word processor" WS 03 07 85 20992
  line GAME EXE DISK02 "" GA "Space game" "" 06 30 85 362496
  line README "" DISK02 "" "" "" "" "" "" "" 4
  printf '\032'
} > "$dta"
# A file beside the drive's folder that a name with ".." would reach.
cp "$dta" "$work/data/X.DTA"
before=$(md5sum < "$dta")

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data'; echo \$? > '$work/rc'; clear"
keys Enter

wait_for "Press any key to continue"
keys C-k
wait_for "Create/use DKEEPFIL.*** file(s) on drive B"
keys Enter
wait_for "Stop after display of sort time? y/N"
keys Enter
wait_for "12 CPI Elite spacing? y/N"
keys n
wait_for "T  KORVIN Conversion"
wait_for "Enter letter for function"
keys t
wait_for "Enter DR:FILENAME for DTA file"
keys -l "a:nofile"
keys Enter
wait_for "NO A:NOFILE  .DTA ON DRIVE"
wait_for "Press any key to continue"
keys Space
wait_for "Enter DR:FILENAME for DTA file"
keys -l "a:../x"
keys Enter
wait_for "NO A:../X    .DTA ON DRIVE"
expect_no "Enter file extension"
keys Space
wait_for "Enter DR:FILENAME for DTA file"
keys -l "a:mydisks"
keys Enter
wait_for "Enter file extension for DKEEPFIL.***"
keys -l kor
wait_for "Press any key for MENU"
wait_for " COMMAND COM 25307010585     DISK01     OSCommand interpreter         DOS     SH"
wait_for "     DISK    46427     3     DISK01"
wait_for "     DISK   362500     2     DISK02"
wait_for '\END OF FILE'
screen | grep -qx "                 5     7    2 *" || fail "the header line is not shown"
keys Space
wait_for "Enter letter for function"
keys x
wait_shown "END PROGRAM"
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end with exit code 0"

catalog="$work/data/B/DKEEPFIL.KOR"
[ -f "$catalog" ] || fail "no catalog at $catalog"
[ "$(stat -c %s "$catalog")" = $((9 * 87)) ] || fail "the catalog is $(stat -c %s "$catalog") bytes, not 9 records"
field() {  # record number, offset, width: the bytes, blanks removed at both ends
  dd if="$catalog" bs=1 skip=$((($1 - 1) * 87 + $2)) count="$3" 2>/dev/null | sed 's/^ *//; s/ *$//'
}
[ "$(field 1 24 5)/$(field 1 12 6)/$(field 1 18 6)" = 2/5/7 ] || fail "header counts $(field 1 24 5)/$(field 1 12 6)/$(field 1 18 6)"
[ "$(field 2 1 11)" = "COMMAND COM" ] || fail "record 2 is '$(field 2 1 11)'"
[ "$(field 2 18 6)" = "010585" ] || fail "record 2 dated '$(field 2 18 6)'"
[ "$(field 2 78 8)" = "SHOP" ] || fail "record 2 from '$(field 2 78 8)'"
[ "$(field 5 1 11)/$(field 5 18 6)/$(field 5 29 11)" = DISK/3/DISK01 ] || fail "record 5 is not DISK01's label record"
[ "$(field 8 1 11)/$(field 8 12 6)/$(field 8 29 11)" = DISK/362500/DISK02 ] || fail "record 8 is not DISK02's label record"
[ "$(field 9 0 12)" = '\END OF FILE' ] || fail "record 9 is not the end record"
[ "$(md5sum < "$dta")" = "$before" ] || fail "the .DTA file was changed"
echo "1 passed, 0 failed"
