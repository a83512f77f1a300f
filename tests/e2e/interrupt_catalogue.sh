#!/usr/bin/env bash
# Ends dirkeep with SIGTERM, SIGHUP or Ctrl+C while it reads directories into a
# catalog: the program is held in the middle of writing a diskette's records
# (at a sync of the catalog: the fsync gate, loaded in front of the C library,
# blocks it there on a fifo), the signal is sent, and the program is let go
# on. It must catalogue that diskette whole, then end with 128 + the signal
# number at the next prompt, the terminal given back (mode, main screen,
# cursor shown), and the catalog must be read whole by the program's own
# reader: every diskette up to the held one, none after. (Every write and sync
# of the catalog is swept in process by the read-directories unit tests; this
# session is for the real signals and the real terminal.)
#
#   interrupt_catalogue.sh PATH/TO/dirkeep PATH/TO/mkdiskette PATH/TO/catalog_check PATH/TO/fsync_gate.so
set -u
program=$1
mkdiskette=$2
checker=$3
gate=$4
source "$(dirname "$0")/lib.sh"
[ -f "$gate" ] || fail "no fsync gate at $gate"

# Four 1.44M diskettes DISK01..DISK04, each with 40 files DddFnnn.TXT.
files=40
stack="$work/diskettes"
mkdir -p "$stack"
disks=4
for ((i = 1; i <= disks; i++)); do
  d=$(printf %02d "$i")
  {
    echo "format 1.44M"
    echo "label DISK$d"
    for ((n = 1; n <= files; n++)); do printf 'file D%sF%03d.TXT 100 1985-03-07 12:00\n' "$d" "$n"; done
  } >"$work/disk$d.txt"
  "$mkdiskette" "$work/disk$d.txt" "$stack/disk$d.img" >/dev/null || fail "cannot build diskette $d"
done

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off

# The counts line at the diskette prompt after `n` diskettes.
counts_after() { printf ' %d  %d  %d DISK%02d' "$1" $(($1 * files)) $(($1 * (files + 1))) "$1"; }
# The diskette prompt for diskette `d`, ready for its key: after the first, the
# counts of the diskettes before it (the old prompt's text stays on the screen
# above a diskette's lines; the new prompt's screen starts with the new counts).
diskette_prompt() {
  [ "$1" -gt 1 ] && wait_first_row "$(counts_after $(($1 - 1)))"
  wait_for "else put a diskette in Drive A and press Enter key"
}

# One session: read diskettes; at diskette `held` hold the program at the
# `nth` sync of the catalog made while it is catalogued, send the signal, let
# the program go on.
session() {
  local signal=$1 held=$2 nth=$3 pid want d name="SIG$1"
  [ "$signal" = CTRL-C ] && name=Ctrl+C
  local what="$name at sync $nth of diskette $held"
  rm -rf "$work/data" "$work/rc" "$work/pid" "$work/before" "$work/after" "$work/reached" "$work/go"
  # Job control off: the shell must not take the terminal back while the
  # program runs. The gate counts the catalog's fsyncs once the fifo
  # "reached" exists, made at the prompt of the diskette to hold.
  local env="LD_PRELOAD='$gate' FSYNC_GATE_REACHED='$work/reached' FSYNC_GATE_GO='$work/go'"
  env+=" FSYNC_GATE_MATCH=DKEEPFIL FSYNC_GATE_NTH=$nth"
  env+=" ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0\""
  local line="set +m; stty -g > '$work/before'; sh -c 'echo \$\$ > \"$work/pid\"; exec env $env \"$program\" --data \"$work/data\" --drive \"A=$stack\"';"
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
  for ((d = 1; d <= held; d++)); do
    diskette_prompt "$d"
    [ "$d" = "$held" ] && { mkfifo "$work/reached" "$work/go" || fail "cannot make the gate's fifos"; }
    keys Enter
    if [ "$d" = 1 ]; then
      wait_for "Do you want to change this label? y/N (B bypass)"
      keys b # no label questions for the diskettes after it
    fi
  done
  # Held: the gate has written its byte and waits for one on "go".
  timeout "$state_bound" head -c 1 "$work/reached" >/dev/null || fail "$what: the program never reached that sync"
  if [ "$nth" = 1 ] && [ "$held" -gt 1 ]; then
    # The first sync comes before the header counts the diskette: the catalog
    # (read as bytes: the program holds its lock) still counts the diskettes
    # before it alone.
    python3 "$(dirname "$0")/check_catalog.py" "$work/data/B/DKEEPFIL.TST" --labels $((held - 1)) \
      --filenames $(((held - 1) * files)) || fail "$what: held, the catalog is not that of the diskettes before it"
  fi
  if [ "$signal" = CTRL-C ]; then
    keys C-c # the terminal turns it into SIGINT
  else
    kill -s "$signal" "$pid"
  fi
  timeout "$state_bound" sh -c "printf g > '$work/go'" || fail "$what: the program could not be let go"
  wait_written "$work/rc" "$work/after"
  if [ "$signal" = CTRL-C ]; then want=130; else want=$((128 + $(kill -l "$signal"))); fi
  [ "$(cat "$work/rc")" = "$want" ] || fail "$what: exit code $(cat "$work/rc"), not $want"
  cmp -s "$work/before" "$work/after" || fail "$what: the terminal mode was not restored"
  [ "$(tmx display -p -t e2e '#{alternate_on}')" = 0 ] || fail "$what: still on the alternate screen"
  [ "$(tmx display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "$what: the cursor was left hidden"

  local counts
  counts=$("$checker" "$work/data/B" TST) || fail "$what: the catalog does not hold: $counts"
  [ "$counts" = "$held $((held * files)) $((held * (files + 1)))" ] ||
    fail "$what: the catalog holds '$counts' (labels filenames total), not $held whole diskettes"
  python3 "$(dirname "$0")/check_catalog.py" "$work/data/B/DKEEPFIL.TST" --labels "$held" \
    --filenames $((held * files)) || fail "$what: check_catalog.py"
  echo "$what: catalogued whole, exit $want"
}

# Before the header counts the diskette's records (the first sync of its
# append) and after (the last), on a later diskette and on the first one (the
# catalog is created).
session TERM 2 1
session HUP 2 2
session TERM 3 1
session CTRL-C 1 1
session HUP 1 2
echo "1 passed, 0 failed"
