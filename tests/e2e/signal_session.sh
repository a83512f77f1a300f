#!/usr/bin/env bash
# Sends SIGTERM, SIGHUP and SIGINT (by kill, then as Ctrl+C typed) to dirkeep while it waits at a screen: each
# time it must end with 128 + the signal number and give the terminal back
# (mode, main screen, cursor shown).
#
#   signal_session.sh PATH/TO/dirkeep
set -u
program=$1
source "$(dirname "$0")/lib.sh"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off

for signal in TERM HUP INT CTRL-C; do
  rm -f "$work/rc" "$work/pid" "$work/after"
  line="stty -g > '$work/before'; sh -c 'echo \$\$ > \"$work/pid\"; exec \"$program\" --data \"$work/data\"';"
  line+=" echo \$? > '$work/rc'; stty -g > '$work/after'; clear"
  keys -l "$line"
  keys Enter
  wait_for "U S E R W A R E"
  if [ "$signal" = INT ]; then  # at the menu this time
    keys Space
    wait_for "Create/use DKEEPFIL.*** file(s) on drive"
    keys Enter
    wait_for "y/N"
    keys Enter
    wait_for "12 CPI Elite spacing? y/N"
    keys Enter
    wait_for "Enter letter for function"
  fi
  if [ "$signal" = CTRL-C ]; then
    keys C-c
  else
    kill -s "$signal" "$(cat "$work/pid")"
  fi
  wait_written "$work/rc" "$work/after"
  [ -s "$work/rc" ] || fail "SIG$signal did not end the program"
  if [ "$signal" = CTRL-C ]; then want=130; else want=$((128 + $(kill -l "$signal"))); fi
  [ "$(cat "$work/rc")" = "$want" ] || fail "SIG$signal: exit code $(cat "$work/rc"), not $want"
  cmp -s "$work/before" "$work/after" || fail "SIG$signal: the terminal mode was not restored"
  [ "$(tmx display -p -t e2e '#{alternate_on}')" = 0 ] || fail "SIG$signal: still on the alternate screen"
  [ "$(tmx display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "SIG$signal: the cursor was left hidden"
done
echo "1 passed, 0 failed"
