#!/usr/bin/env bash
# Description entry end to end: two sample diskettes catalogued with R, then
# D in file-name order: COMMAND.COM found by its name typed in lower case, its
# four fields typed after "*", F9 holds them, "+" steps to the next file and
# F10 copies them there, written at once. The catalog file must hold both
# entries' fields, and F, printing the catalog into the printer file, must
# show them.
#
#   describe_session.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

mkdir -p "$work/data" "$work/pile"
cp "$samples/01-system.img" "$samples/04-games.img" "$work/pile/" || fail "no sample diskettes"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data' --drive 'A=$work/pile'; echo \$? > '$work/rc'; clear"
keys Enter
answer_startup

# Both diskettes into DKEEPFIL.TST, their labels kept. A prompt is drawn once
# the keys typed before it are dropped: a key sent when it shows is read.
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Read directories from drive A or B?"
keys a
for diskette in 1 2; do
  wait_for "else put a diskette in Drive A and press Enter key"
  keys Enter
  wait_for "Do you want to change this label? y/N (B bypass)"
  keys n
  wait_gone "Do you want to change this label? y/N (B bypass)"
done
wait_for "else put a diskette in Drive A and press Enter key"
keys Escape
wait_for "Enter letter for function"

# D: find COMMAND.COM, type its fields.
keys d
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Filename or Volume Label sequence? f/V"
keys f
wait_for "Enter Filename to find - Esc to stop"
wait_for "10 Copy All"
keys -l command
keys Enter
wait_for "COMMAND .COM"
wait_for "Press a Function Key or Esc"
keys '*'
wait_for "Enter Category Code"
keys -l OS
wait_for "Enter Description"
keys -l "Command interpreter"
keys Enter
wait_for "Enter Part of"
keys -l DOS31
keys Enter
wait_for "Enter Origin"
keys -l IBM
keys Enter
wait_for "OS Command interpreter"
wait_for "Press a Function Key or Esc" 2
# F9 holds the four fields (row 25 shows them), + goes to the next file, F10 copies them.
keys F9
wait_for "Press a Function Key or Esc 9 Hold All"
screen | tail -n 1 | grep -qF "DOS31    IBM      OS Command interpreter" ||
  fail "row 25 does not show the held values"
keys +
wait_for "Press a Function Key or Esc + Next Record"
wait_for "CONFIG  .SYS"
keys F10
wait_for "Press a Function Key or Esc 10 Copy All"
wait_for "OS Command interpreter" 2
keys Escape
wait_for "Function Key Assignment"
keys Escape
wait_for "Enter letter for function"

# The catalog file holds both entries with the fields.
catalog="$work/data/B/DKEEPFIL.TST"
fields_of() {  # entry name (11 characters): its 46 bytes of user fields
  local n size
  size=$(stat -c %s "$catalog")
  for ((n = 1; n < size / 87; n++)); do
    if [ "$(dd if="$catalog" bs=1 skip=$((n * 87 + 1)) count=11 2>/dev/null)" = "$1" ]; then
      dd if="$catalog" bs=1 skip=$((n * 87 + 40)) count=46 2>/dev/null
      return
    fi
  done
}
want="OSCommand interpreter         DOS31   IBM     "
[ "$(fields_of "COMMAND COM")" = "$want" ] || fail "COMMAND.COM holds '$(fields_of "COMMAND COM")'"
[ "$(fields_of "CONFIG  SYS")" = "$want" ] || fail "CONFIG.SYS holds '$(fields_of "CONFIG  SYS")'"

# F to the printer, one wide: the entries with their fields on paper.
keys f
wait_for "Use Display or Printer? D/p"
keys p
wait_for "Print 3 wide or 1 wide - 3 or 1?"
keys 1
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Set to Top-Of-Page  -  Press any key"
keys Space
wait_for "Skip to Top-Of-Page? - n/Y"
keys n
# The listing's pages, each answered with a blank, up to the menu.
at_menu_after_pages() {
  shows "Enter letter for function" && return 0
  shows "Press any key for MENU" && keys Space
  return 1
}
wait_until "the printed listing never came back to the menu" at_menu_after_pages
printed="$work/data/LPT1.PRN"
[ -s "$printed" ] || fail "nothing was printed"
for name in "COMMAND .COM" "CONFIG  .SYS"; do
  grep -aF "$name" "$printed" | grep -qF "OS Command interpreter         DOS31    IBM" ||
    fail "the printed listing does not show the fields of $name"
done

keys x
wait_shown "END PROGRAM"
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end with exit code 0"
echo "1 passed, 0 failed"
