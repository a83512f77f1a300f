#!/usr/bin/env bash
# Runs dirkeep in an 80x25 tmux pane: the banner, the three start-up questions
# (one answered with Shift+Enter sent as the terminal's own sequence, one with
# Ctrl+J), the two help pages, a bad menu key, the free-memory display and X.
# Checks the screens, the exit code, and that the terminal is given back as it
# was.
#
#   menu_session.sh PATH/TO/dirkeep
set -u
program=$1
source "$(dirname "$0")/lib.sh"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g extended-keys on
tmx set -g status off
# The program runs with no locale set, as on a bare machine, and must still draw UTF-8.
line="stty -g > '$work/before'; env -u LANG -u LC_ALL -u LC_CTYPE '$program' --data '$work/data';"
line+=" echo \$? > '$work/rc'; stty -g > '$work/after'; clear"
keys -l "$line"
keys Enter

wait_for "U S E R W A R E"
wait_for "Press any key to continue"
screen | grep -qF "════════════ U S E R W A R E ═══════════════" || fail "the banner's double lines are not drawn"
keys Space

wait_for "Create/use DKEEPFIL.*** file(s) on drive"
# Shift+Enter as kitty and tmux report it: only what is left of the cursor
# counts, here nothing, so the drive question comes again.
keys -H 1b 5b 31 33 3b 32 75
wait_for "Create/use DKEEPFIL.*** file(s) on drive" 2
# Ctrl+J stands for Shift+Enter where a terminal cannot report Shift.
keys C-j
wait_for "Create/use DKEEPFIL.*** file(s) on drive" 3
keys c
wait_for "Stop after display of sort time? y/N"
keys Enter
wait_for "12 CPI Elite spacing? y/N"
keys n

wait_for "DIRKEEP FUNCTION MENU"
wait_for "Enter letter for function"
wait_for "H  Help - keyboard input"
expect_no "KORVIN Conversion"
keys h
wait_for "Prompts for entry of a single character are displayed as"
wait_for "OLUMELABEL"
wait_for "Press any key to continue"
keys Escape
wait_for "Prompts may be changed or edited by use of the following keys:"
wait_for "End + Shift  Cancels any changes and displays the prompt as it"
wait_for "Press any key to continue"
keys DC

wait_for "Enter letter for function"
keys q
wait_for "Bad option code"
wait_for "Press any key to continue"
keys Enter
wait_for "Enter letter for function"
expect_no "Bad option code"
# The service key at the menu shows the free memory.
keys C-k
wait_for "FRE="
keys Space
wait_for "Enter letter for function"
keys x
wait_shown "END PROGRAM"

wait_written "$work/rc" "$work/after"
[ -s "$work/rc" ] || fail "the program did not end"
rc=$(cat "$work/rc")
[ "$rc" = 0 ] || fail "the program ended with exit code $rc"
cmp -s "$work/before" "$work/after" || fail "the terminal mode was not restored: $(cat "$work/after")"
[ "$(tmx display -p -t e2e '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tmx display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "the cursor was left hidden"
echo "1 passed, 0 failed"
