#!/usr/bin/env bash
# Two programs on one catalog: each in its own 80x25 tmux pane, on the same
# data folder, each with its own pile of diskettes. While one is reading
# directories (it holds the catalog), the other's R is refused with who holds
# it and goes back to the menu; then they take turns, two diskettes each. The
# catalog's invariants hold afterwards.
#
#   two_programs.sh PATH/TO/dirkeep PATH/TO/build/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

mkdir -p "$work/data" "$work/pile1" "$work/pile2"
cp "$samples/01-system.img" "$samples/03-accounts.img" "$work/pile1/" || fail "no sample diskettes"
cp "$samples/04-games.img" "$samples/01-system.img" "$work/pile2/" || fail "no sample diskettes"

screen_of() { tmx capture-pane -p -t "$1"; }
pane_shows() { screen_of "$1" | grep -qF -- "$2"; }
pane_shows_not() { ! pane_shows "$@"; }
wait_in() {  # pane, text
  failed_pane=$1 wait_until "pane $1 never showed '$2'" pane_shows "$1" "$2"
}
keys_to() { local pane=$1; shift; tmx send-keys -t "$pane" "$@"; }

start() {  # pane, pile
  tmx new-session -d -s "$1" -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
  tmx set -t "$1" status off
  keys_to "$1" -l "'$program' --data '$work/data' --drive 'A=$work/$2'; clear"
  keys_to "$1" Enter
  wait_in "$1" "Press any key to continue"
  keys_to "$1" Space
  wait_in "$1" "Create/use DKEEPFIL.*** file(s) on drive B"
  keys_to "$1" Enter
  wait_in "$1" "Stop after display of sort time? y/N"
  keys_to "$1" Enter
  wait_in "$1" "12 CPI Elite spacing? y/N"
  keys_to "$1" n
  wait_in "$1" "Enter letter for function"
}
# R as far as the diskette prompt: the program now holds the catalog.
begin_reading() {
  keys_to "$1" r
  wait_in "$1" "Enter file extension for DKEEPFIL.***"
  keys_to "$1" -l tst
  wait_in "$1" "Read directories from drive A or B?"
  keys_to "$1" a
  wait_in "$1" "else put a diskette in Drive A and press Enter key"
}
# One diskette read (its label kept), then Esc back to the menu. The diskette
# prompt is drawn once the keys typed before it are dropped: a key sent when
# it shows is read.
read_one() {
  keys_to "$1" Enter
  wait_in "$1" "Do you want to change this label? y/N (B bypass)"
  keys_to "$1" n
  # The next diskette prompt is a new screen: the question is gone from it.
  failed_pane=$1 wait_until "pane $1 still shows the label question" pane_shows_not "$1" "Do you want to change this label?"
  wait_in "$1" "else put a diskette in Drive A and press Enter key"
  keys_to "$1" Escape
  wait_in "$1" "Enter letter for function"
}

start e2e pile1
start two pile2
for round in 1 2; do
  begin_reading e2e
  keys_to two r
  wait_in two "Enter file extension for DKEEPFIL.***"
  keys_to two -l tst
  wait_in two "DKEEPFIL.TST is in use by process"
  screen_of two | grep -qF "(dirkeep)" || fail "the refusal does not say which program holds the catalog"
  keys_to two Space
  wait_in two "Enter letter for function"
  read_one e2e
  begin_reading two
  read_one two
done

python3 "$(dirname "$0")/check_catalog.py" "$work/data/B/DKEEPFIL.TST" --labels 4 ||
  fail "the catalog's invariants do not hold"
echo "1 passed, 0 failed"
