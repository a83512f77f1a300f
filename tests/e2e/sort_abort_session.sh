#!/usr/bin/env bash
# Esc typed while a short sort runs abandons the sort: Enter at the catalog
# question and Esc right behind it reach the program together, the sort of a
# small catalog takes microseconds, and the poll after its first pass still
# sees the Esc that the key decoder holds for a moment to tell it from a key
# sequence. "SORT ABORTED", not a listing cut short after one entry.
#
#   sort_abort_session.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

[ -d "$samples" ] || fail "no sample diskettes at $samples"
mkdir -p "$work/data"
"$program" --data "$work/data" scan B:LST "$samples" >/dev/null || fail "scan of the samples failed"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
keys -l "'$program' --data '$work/data'; echo \$? > '$work/rc'; clear"
keys Enter
answer_startup

for round in 1 2 3; do
  keys f
  wait_for "Use Display or Printer? D/p"
  keys Enter
  wait_for "Enter file extension for DKEEPFIL.***"
  keys -l lst
  keys Enter Escape  # one write: the Esc arrives with the Enter
  wait_for "SORT ABORTED"
  expect_no "DISPLAY/PRINT ABORTED"
  wait_for "Press any key for MENU"
  keys Space
  wait_for "Enter letter for function"
done
keys x
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end normally"
echo "1 passed, 0 failed"
