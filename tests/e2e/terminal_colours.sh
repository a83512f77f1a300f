#!/usr/bin/env bash
# Runs dirkeep under the terminal types xterm, linux and xterm-256color (8, 8
# and 256 colours) and looks at help page 1 as the terminal shows it: the
# field example "OLUMELABEL" must be blue on black, its first letter (the
# editing cursor) blue and blinking, and neither underlined.
#
#   terminal_colours.sh PATH/TO/dirkeep
set -u
program=$1
source "$(dirname "$0")/lib.sh"

tmx new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile" || fail "tmux would not start"
tmx set -g status off

# The SGR parameters in force at character `offset` of the first `text` the
# pane shows (as the terminal keeps them, colours as 30-37).
sgr_at() {  # text offset
  tmx capture-pane -e -p -t e2e | python3 -c '
import re, sys
text, offset = sys.argv[1], int(sys.argv[2])
for row in sys.stdin.read().split("\n"):
    visible, states, state = "", [], set()
    for part in re.split(r"(\x1b\[[0-9;]*m)", row):
        m = re.fullmatch(r"\x1b\[([0-9;]*)m", part)
        if m:
            for p in (m.group(1).split(";") if m.group(1) else ["0"]):
                state = set() if p in ("0", "") else state | {p}
            continue
        visible += part
        states += [set(state)] * len(part)
    at = visible.find(text)
    if at >= 0:
        print(" ".join(sorted(states[at + offset])))
        break
' "$1" "$2"
}

for term in xterm linux xterm-256color; do
  rm -f "$work/rc"
  keys -l "clear; TERM=$term '$program' --data '$work/data'; echo \$? > '$work/rc'"
  keys Enter
  wait_for "Press any key to continue"
  keys Space
  wait_for "Create/use DKEEPFIL.*** file(s) on drive"
  keys Enter
  wait_for "Stop after display of sort time? y/N"
  keys Enter
  wait_for "12 CPI Elite spacing? y/N"
  keys Enter
  wait_for "Enter letter for function"
  keys h
  wait_for "OLUMELABEL"
  cursor=" $(sgr_at "as VOLUMELABEL" 3) "
  field=" $(sgr_at "as VOLUMELABEL" 4) "
  case "$field" in *" 34 "*) ;; *) fail "TERM=$term: the field is not blue (SGR$field)" ;; esac
  case "$field" in *" 4 "*) fail "TERM=$term: the field is underlined (SGR$field)" ;; esac
  case "$cursor" in *" 34 "*) ;; *) fail "TERM=$term: the cursor is not blue (SGR$cursor)" ;; esac
  case "$cursor" in *" 5 "*) ;; *) fail "TERM=$term: the cursor does not blink (SGR$cursor)" ;; esac
  wait_for "Press any key to continue"
  keys Escape
  wait_for "Prompts may be changed or edited by use of the following keys:"
  keys Escape
  wait_for "Enter letter for function"
  keys x
  wait_written "$work/rc"
  [ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "TERM=$term: the program did not end with exit code 0"
done
echo "1 passed, 0 failed"
