#!/usr/bin/env bash
# Ends dirkeep with SIGTERM, SIGHUP or Ctrl+C while it reads directories into a
# catalog: the signal comes while the program is stopped in the middle of a
# diskette (its file lines on the screen, its records being written, the
# prompt for the next diskette not yet), and the program is let go on. The
# program lists a diskette in far less than a frame, so the catalog's disk is
# made slow from outside (strace holds each fsync 0.4 s) for it to be caught
# there. It must catalogue that diskette whole,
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
command -v strace >/dev/null 2>&1 || fail "strace is not installed (scripts/install-deps.sh installs it)"

# Ten 1.44M diskettes DISK01..DISK10, each with 223 files DddFnnn.TXT: long
# enough a diskette that the program can be caught in the middle of one.
files=223
stack="$work/diskettes"
mkdir -p "$stack"
disks=10
for d in $(seq -w 1 "$disks"); do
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

# One session: read diskettes; from diskette `first` on, stop the program when
# it sends a file line of the diskette being read whose number matches `lines`
# (an extended regular expression of three digits), send the signal, let it go
# on. A diskette done before it could be stopped is passed, and the next one
# tried.
session() {
  local signal=$1 first=$2 lines=$3 pid want i d k=0 name="SIG$1"
  [ "$signal" = CTRL-C ] && name=Ctrl+C
  rm -rf "$work/data" "$work/rc" "$work/pid" "$work/after"
  # Job control off: the shell must not take the terminal back while the program is stopped.
  # LeakSanitizer cannot run under ptrace: a sanitizer build under strace checks no leaks
  # (the memcheck and sanitizer runs of the other sessions do).
  local line="set +m; export ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0\"; stty -g > '$work/before'; strace -f -qq -I 3 -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=400000 sh -c 'echo \$\$ > \"$work/pid\"; exec \"$program\" --data \"$work/data\" --drive \"A=$stack\"';"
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
  for ((d = 1; d <= disks && k == 0; d++)); do
    wait_for "else put a diskette in Drive A and press Enter key"
    [ "$d" -gt 1 ] && wait_first_row "$(counts_after $((d - 1)))"
    if [ "$d" -ge "$first" ]; then
      # The screen shows the diskette's last lines within a frame of their
      # writing, while the records are written: the first matching line the
      # program sends stops it.
      rm -f "$work/stopped"
      tmx pipe-pane -t e2e "grep -a -q -m1 -E 'D$(printf %02d "$d")F$lines' && kill -STOP $pid && touch '$work/stopped'; cat >/dev/null"
    fi
    keys Enter
    if [ "$d" = 1 ]; then
      wait_for "Do you want to change this label? y/N (B bypass)"
      keys b  # no label questions for the diskettes after it
    fi
    [ "$d" -lt "$first" ] && continue
    local next
    next="$(counts_after "$d")"
    for ((i = 0; i < 150; i++)); do
      [ -e "$work/stopped" ] && break
      [ "$(screen | head -n 1 | sed 's/ *$//')" = "$next" ] && break  # done before it was stopped
      sleep 0.1
    done
    tmx pipe-pane -t e2e  # no more stops
    [ -e "$work/stopped" ] || continue
    sleep 0.3  # the terminal shows what the program sent before it stopped
    # Done already when the next diskette's prompt shows the new counts (the
    # prompt's own lines stay on the screen above the first file lines).
    if [ "$(screen | head -n 1 | sed 's/ *$//')" = "$next" ]; then
      kill -CONT "$pid"  # the next diskette
    else
      k=$d
    fi
  done
  [ "$k" -gt 0 ] || fail "$name: the program was never caught in the middle of a diskette"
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
  [ -s "$work/rc" ] || fail "$name did not end the program"
  if [ "$signal" = CTRL-C ]; then want=130; else want=$((128 + $(kill -l "$signal"))); fi
  [ "$(cat "$work/rc")" = "$want" ] || fail "$name: exit code $(cat "$work/rc"), not $want"
  cmp -s "$work/before" "$work/after" || fail "$name: the terminal mode was not restored"
  [ "$(tmx display -p -t e2e '#{alternate_on}')" = 0 ] || fail "$name: still on the alternate screen"
  [ "$(tmx display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "$name: the cursor was left hidden"

  local counts
  counts=$("$checker" "$work/data/B" TST) || fail "$name: the catalog does not hold: $counts"
  [ "$counts" = "$k $((k * files)) $((k * (files + 1)))" ] ||
    fail "$name during diskette $k: the catalog holds '$counts' (labels filenames total)"
  python3 "$(dirname "$0")/check_catalog.py" "$work/data/B/DKEEPFIL.TST" --labels "$k" \
    --filenames $((k * files)) || fail "$name: check_catalog.py"
  echo "$name during diskette $k: catalogued whole, exit $want"
}

# While a diskette's records are written (its last lines on the screen), on a
# later diskette and on the first one (the catalog is created).
session TERM 2 '2[0-2][0-9]'
session HUP 2 '2[12][0-9]'
session TERM 3 '2[12][0-9]'
session TERM 2 '22[23]'
session CTRL-C 1 '2[0-2][0-9]'
echo "1 passed, 0 failed"
