#!/usr/bin/env bash
# Runs dirkeep with LANG=C LC_ALL=C, as in a terminal that is not UTF-8, with
# every byte it sends captured (tmux pipe-pane): the banner, a help page with
# its field and cursor examples, a diskette read from an image whose name is
# not ASCII (the terminal title), X. No byte from 0x80 up may reach the
# terminal (0x80-0x9F are control codes there), and the banner's double line
# must be drawn through the terminal's alternate character set.
#
#   non_utf8_session.sh PATH/TO/dirkeep PATH/TO/samples
set -u
program=$1
samples=$2
source "$(dirname "$0")/lib.sh"

mkdir -p "$work/data"
cp "$samples/02-letters.img" "$work/caf$(printf '\xc3\xa9').img" || fail "no sample diskette"
tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off
# The capture notes when it has ended (its command then has every byte).
tmx pipe-pane -t e2e  # its own capture of every byte sent, in place of the one lib.sh keeps
tmx pipe-pane -o -t e2e "cat > '$work/sent.bin'; echo ended > '$work/captured'"
# Started from a script, so that the shell echoes no byte from 0x80 up itself.
cat >"$work/run.sh" <<RUN
env LANG=C LC_ALL=C TERM=xterm '$program' --data '$work/data' --drive 'A=$work/caf$(printf '\xc3\xa9').img'
echo \$? > '$work/rc'
RUN
keys -l "bash '$work/run.sh'"
keys Enter

wait_for "U S E R W A R E"
answer_startup Enter
keys h
wait_for "OLUMELABEL"
wait_for "Press any key to continue"
keys Escape
wait_for "Prompts may be changed or edited by use of the following keys:"
wait_for "Press any key to continue"
keys Escape
wait_for "Enter letter for function"
keys r
wait_for "Enter file extension for DKEEPFIL.***"
keys -l tst
wait_for "Read directories from drive A or B?"
keys a
wait_for "else put a diskette in Drive A and press Enter key"
keys Enter
wait_for "Enter Volume Label for diskette"
keys -l letters
keys Enter
wait_for "Do you want to write this label to diskette? y/N"
keys n
wait_for "else put a diskette in Drive A and press Enter key"
keys Escape
wait_for "Enter letter for function"
keys x
wait_written "$work/rc"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "the program did not end with exit code 0"
tmx pipe-pane -t e2e  # closes the capture
wait_written "$work/captured"

sent="$work/sent.bin"
[ -s "$sent" ] || fail "nothing was captured"
high=$(LC_ALL=C grep -c $'[\x80-\xff]' "$sent")
if [ "$high" != 0 ]; then
  LC_ALL=C grep -ob $'[\x80-\xff]' "$sent" | head -5
  fail "$high captured lines hold bytes from 0x80 up"
fi
# The double line: the alternate character set (ESC ( 0), then its horizontal
# line twelve times, written out or repeated (ESC [ 11 b), before the title.
python3 - "$sent" <<'PY' || fail "the banner's double line is not drawn with the alternate character set"
import re, sys
data = open(sys.argv[1], "rb").read()
at = data.find(b" U S E R W A R E ")
assert at > 0, "no banner title"
before = data[:at]
switch = before.rfind(b"\x1b(0")
assert switch >= 0, "no switch to the alternate character set before the title"
line = before[switch:]
assert re.search(rb"q{12}|q\x1b\[11b", line), line
assert b"\x1b(B" not in line[: line.find(b"q")], "switched back before the line"
PY
echo "1 passed, 0 failed"
