#!/usr/bin/env bash
# Reading directories under a file-size limit (ulimit -f): the write past the
# limit is a full disk, error 61 on the screen; the program lives on at the
# menu, and the catalog holds only whole records whose header is the truth.
# The deep index, larger than the limit from its first page, is told of as
# not written, and the diskettes keep their root entries.
#
#   file_size_limit.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

mkdir -p "$work/data" "$work/pile"
cp "$samples/01-system.img" "$samples/03-accounts.img" "$work/pile/" || fail "no sample diskettes"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
# 2 KiB: the first diskette (16 records) fits, the second does not.
keys -l "(ulimit -f 2; exec '$program' --data '$work/data' --drive 'A=$work/pile'); echo \$? > '$work/rc'; clear"
keys Enter
answer_startup
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Read directories from drive A or B?"
keys a
wait_for "else put a diskette in Drive A and press Enter key"
keys Enter
wait_for "Do you want to change this label? y/N (B bypass)"
keys n
# The deep index beside it passes the limit at once: told, and the diskette
# is catalogued with its root entries.
wait_for "WARNING: DKEEPFIL.TST.index.sqlite not written"
keys Space
wait_for " 1  13  14 SYSTEM"
# The prompt's text comes on the new screen only once it waits for the key.
wait_for "else put a diskette in Drive A and press Enter key"
keys Enter
wait_for "Do you want to change this label? y/N (B bypass)"
keys n
wait_for "ERROR  61  AT LINE  1030"
keys Space
wait_for "Enter letter for function"
[ -e "$work/rc" ] && fail "the program ended"
python3 "$(dirname "$0")/check_catalog.py" "$work/data/B/DKEEPFIL.TST" --labels 1 --filenames 13 ||
  fail "the catalog's invariants do not hold"
keys x
wait_shown "END PROGRAM"
echo "1 passed, 0 failed"
