#!/usr/bin/env bash
# A printer that never becomes ready (`--printer '|false'`) does not hold the
# user: "Printer NOT Ready" comes with a bottom line saying what the keys do,
# any key but Esc tries again, and Esc gives the printout up and goes back to
# the main menu, the program still running and answering.
#
#   printer_not_ready.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

[ -d "$samples" ] || fail "no sample diskettes at $samples"
mkdir -p "$work/data"
"$program" --data "$work/data" scan B:LST "$samples" >/dev/null || fail "scan of the samples failed"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data' --printer '|false'; echo \$? > '$work/rc'; clear"
keys Enter
answer_startup

keys f
wait_for "Use Display or Printer? D/p"
keys p
wait_for "Print 3 wide or 1 wide - 3 or 1?"
keys 1
wait_for "Enter file extension for DKEEPFIL.***"
keys -l lst
keys Enter
wait_for "Printer NOT Ready"
screen | tail -n 1 | grep -qF "Press Esc to give up printing, or any other key to try again" ||
  fail "row 25 does not say what the keys do at Printer NOT Ready"
keys Space
wait_for "Printer NOT Ready" 2
keys Escape
wait_for "Enter letter for function"
expect_no "Printer NOT Ready"

# The program goes on: X ends it normally.
keys x
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end normally after the printout was given up"
echo "1 passed, 0 failed"
