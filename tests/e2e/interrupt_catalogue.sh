#!/usr/bin/env bash
# Ends dirkeep with SIGTERM, SIGHUP or Ctrl+C while it reads directories into a
# catalog: the signal comes while the program is stopped in the middle of a
# diskette (its file lines on the screen, the prompt for the next diskette not
# yet), and the program is let go on. It must catalogue that diskette whole,
# then end with 128 + the signal number at the next prompt, the terminal given
# back (mode, main screen, cursor shown), and the catalog must be read whole by
# the program's own reader: every diskette up to the interrupted one, none after.
#
#   interrupt_catalogue.sh PATH/TO/dirkeep PATH/TO/mkdiskette PATH/TO/catalog_check
set -u
program=$1
mkdiskette=$2
checker=$3
source "$(dirname "$0")/lib.sh"

# Six 1.44M diskettes DISK01..DISK06, each with 223 files DddFnnn.TXT: long
# enough a diskette that the program can be caught in the middle of one.
files=223
stack="$work/diskettes"
mkdir -p "$stack"
for d in 01 02 03 04 05 06; do
  {
    echo "format 1.44M"
    echo "label DISK$d"
    for n in $(seq -w 1 "$files"); do echo "file D${d}F$n.TXT 100 1985-03-07 12:00"; done
  } >"$work/disk$d.txt"
  "$mkdiskette" "$work/disk$d.txt" "$stack/disk$d.img" || fail "cannot build diskette $d"
done

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off

# The counts line at the diskette prompt after `n` diskettes.
counts_after() { printf ' %d  %d  %d DISK%02d' "$1" $(($1 * files)) $(($1 * (files + 1))) "$1"; }
wait_first_row() {
  local i
  for ((i = 0; i < 150; i++)); do
    [ "$(screen | head -n 1 | sed 's/ *$//')" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the first row never read '$1'"
}

# One session: read diskettes 1 .. k-1, then Enter for diskette k, stop the
# program once a file line of diskette k numbered `from`... shows (1 for any
# line, 2 for lines 200 and up), send the signal, let it go on.
session() {
  local signal=$1 k=$2 from=$3 pid want shown i
  rm -rf "$work/data" "$work/rc" "$work/pid" "$work/after"
  # Job control off: the shell must not take the terminal back while the program is stopped.
  local line="set +m; stty -g > '$work/before'; sh -c 'echo \$\$ > \"$work/pid\"; exec \"$program\" --data \"$work/data\" --drive \"A=$stack\"';"
  line+=" echo \$? > '$work/rc'; stty -g > '$work/after'; clear"
  keys -l "$line"
  keys Enter
  wait_for "Press any key to continue"
  pid=$(cat "$work/pid")
  keys Space
  wait_for "Create/use DKEEPFIL.*** file(s) on drive B"
  keys Enter
  wait_for "Stop after display of sort time? y/N"
  keys Enter
  wait_for "12 CPI Elite spacing? y/N"
  keys Enter
  wait_for "Enter letter for function"
  keys r
  wait_for "Enter file extension for DKEEPFIL.***"
  keys -l tst
  wait_for "Read directories from drive A or B?"
  keys a
  for ((d = 1; d <= k; d++)); do
    wait_for "else put a diskette in Drive A and press Enter key"
    [ "$d" -gt 1 ] && wait_first_row "$(counts_after $((d - 1)))"
    keys Enter
    if [ "$d" = 1 ]; then
      wait_for "Do you want to change this label? y/N (B bypass)"
      keys b  # no label questions for the diskettes after it
    fi
  done
  # Diskette k is being read: stop the program as soon as such a line shows
  # (each line is shown as it is written; after the last one the records are
  # written).
  local pattern="D$(printf %02d "$k")F[0-2][0-9][0-9]"
  [ "$from" = 2 ] && pattern="D$(printf %02d "$k")F2[0-9][0-9]"
  shown=""
  for ((i = 0; i < 3000; i++)); do
    if screen | grep -q "$pattern"; then
      kill -STOP "$pid"
      shown=$(screen)
      break
    fi
  done
  [ -n "$shown" ] || fail "SIG$signal: no file line of diskette $k ever showed"
  if grep -qF "else put a diskette" <<<"$shown"; then
    echo "note: diskette $k was done before the program could be stopped; trying again"
    kill -s TERM "$pid"
    kill -CONT "$pid"
    for ((i = 0; i < 150; i++)); do
      [ -s "$work/rc" ] && [ -s "$work/after" ] && break
      sleep 0.1
    done
    return 2
  fi
  if [ "$signal" = CTRL-C ]; then
    keys C-c  # the terminal turns it into SIGINT at once
    sleep 0.2
  else
    kill -s "$signal" "$pid"
  fi
  kill -CONT "$pid"
  for ((i = 0; i < 150; i++)); do
    [ -s "$work/rc" ] && [ -s "$work/after" ] && break
    sleep 0.1
  done
  [ -s "$work/rc" ] || fail "SIG$signal did not end the program"
  if [ "$signal" = CTRL-C ]; then want=130; else want=$((128 + $(kill -l "$signal"))); fi
  [ "$(cat "$work/rc")" = "$want" ] || fail "SIG$signal: exit code $(cat "$work/rc"), not $want"
  cmp -s "$work/before" "$work/after" || fail "SIG$signal: the terminal mode was not restored"
  [ "$(tmx display -p -t e2e '#{alternate_on}')" = 0 ] || fail "SIG$signal: still on the alternate screen"
  [ "$(tmx display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "SIG$signal: the cursor was left hidden"

  local counts
  counts=$("$checker" "$work/data/B" TST) || fail "SIG$signal: the catalog does not hold: $counts"
  [ "$counts" = "$k $((k * files)) $((k * (files + 1)))" ] ||
    fail "SIG$signal during diskette $k: the catalog holds '$counts' (labels filenames total)"
  if command -v python3 >/dev/null 2>&1; then
    python3 "$(dirname "$0")/check_catalog.py" "$work/data/B/DKEEPFIL.TST" --labels "$k" \
      --filenames $((k * files)) || fail "SIG$signal: check_catalog.py"
  fi
  return 0
}

# Early in a diskette's lines, at its last line (the records are written
# next), and on the first diskette (the catalog is created).
for run in "TERM 2 1" "HUP 3 2" "TERM 4 2" "CTRL-C 1 1"; do
  for attempt in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2086
    session $run && continue 2
    [ $? = 2 ] || fail "session $run failed"
  done
  fail "the program was never caught in the middle of a diskette ($run)"
done
echo "1 passed, 0 failed"
