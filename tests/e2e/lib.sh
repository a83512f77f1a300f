# Shared by the end-to-end scripts: a private tmux server with one 80x25 pane
# "e2e", helpers to read its screen and to wait for text. Source it after
# setting `program`. Fails when tmux is missing.
command -v tmux >/dev/null 2>&1 || { echo "FAILED: tmux is not installed (scripts/install-deps.sh installs it)"; exit 1; }
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

work=$(mktemp -d)
socket="dirkeep-e2e-$$-$RANDOM"
tmux_() { env -u TMUX TERM=xterm-256color LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null "$@"; }
# Every session made also keeps what its pane was sent, in $work/pane-NAME.log
# (pipe-pane): a screen shown only a moment (the END PROGRAM screen, gone
# with the program) is found there however busy the machine was.
tmx() {
  tmux_ "$@" || return
  [ "$1" = new-session ] || return 0
  local name=e2e arg prev=
  for arg in "$@"; do
    [ "$prev" = -s ] && name=$arg
    prev=$arg
  done
  tmux_ pipe-pane -t "$name" -o "cat >> '$work/pane-$name.log'"
}
cleanup() {
  tmx kill-server >/dev/null 2>&1
  # Every program of the session ends with its terminal. One that has not
  # ended two seconds later (a sanitizer build's leak check was once seen
  # spinning at exit with its terminal gone) is not left running.
  local i
  for ((i = 0; i < 20; i++)); do
    pgrep -f -- "$work" >/dev/null || break
    sleep 0.1
  done
  pkill -KILL -f -- "$work" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmx capture-pane -p -t e2e; }
fail() {
  echo "FAILED: $*"
  echo "---- screen ${failed_pane:-} ----"
  tmx capture-pane -p -t "${failed_pane:-e2e}"
  echo "----------------"
  exit 1
}

# The sessions wait for states, never for time: a screen text, a file, a
# process gone. wait_until re-checks a state until it holds; the pause
# between two checks only spares the processor. A state that has not come
# after state_bound seconds of checking (generous: every processor may be
# busy) fails the session, saying which.
state_bound=60
wait_until() {  # what-never-came, command...
  local what=$1 i
  shift
  for ((i = 0; i < state_bound * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  fail "$what"
}
shows() { [ "$(screen | grep -cF -- "$1")" -ge "${2:-1}" ]; }
shows_not() { ! screen | grep -qF -- "$1"; }
first_row_is() { [ "$(screen | head -n 1 | sed 's/ *$//')" = "$1" ]; }
written() {  # every file given exists and is not empty
  local f
  for f in "$@"; do [ -s "$f" ] || return 1; done
}

# Until the screen shows `text` at least `count` times.
wait_for() { wait_until "the screen never showed '$1' (${2:-1} times)" shows "$1" "${2:-1}"; }
# Until the pane of session `e2e` (or $failed_pane) has been sent `text` once
# more than it had when last asked: for a screen the program shows only a
# moment before it goes on or ends.
declare -A shown_before
sent_more() {
  local log="$work/pane-${2}.log" n
  n=$( { grep -aoF -- "$1" "$log" 2>/dev/null || true; } | wc -l)
  [ "$n" -gt "${shown_before[$2:$1]:-0}" ] || return 1
  shown_before[$2:$1]=$n
}
wait_shown() { wait_until "the pane was never sent '$1'" sent_more "$1" "${failed_pane:-e2e}"; }
# Until the screen no longer shows `text`: a question answered has been left
# (the next screen may keep other lines of this one).
wait_gone() { wait_until "the screen still shows '$1'" shows_not "$1"; }
# Until the screen's first row reads exactly `text` (trailing blanks aside).
wait_first_row() { wait_until "the first row never read '$1'" first_row_is "$1"; }
# Until every file given is written (a shell line's exit code, stty's output).
wait_written() { wait_until "never written: $*" written "$@"; }
expect_no() {
  screen | grep -qF -- "$1" && fail "the screen shows '$1'"
  return 0
}
keys() { tmx send-keys -t e2e "$@"; }

# A prompt is drawn only after the keys typed ahead of it are dropped, so a
# prompt on the screen is ready for the next key. A prompt whose text stays on
# the screen from the time before (the diskette prompt, above the next
# diskette's lines) is told apart by what changed with it: wait_gone for the
# question after it, or wait_first_row for the new counts.

# From the banner's "Press any key to continue" to the main menu: catalog
# drive B, no stop after the sort time, and the answer `1` (default n) to
# "12 CPI Elite spacing?".
answer_startup() {
  wait_for "Press any key to continue"
  keys Space
  wait_for "Create/use DKEEPFIL.*** file(s) on drive B"
  keys Enter
  wait_for "Stop after display of sort time? y/N"
  keys Enter
  wait_for "12 CPI Elite spacing? y/N"
  keys "${1:-n}"
  wait_for "Enter letter for function"
}

# Which label question the screen shows, in $question: change, or enter.
label_question() {
  local now
  now=$(screen)
  question=change
  grep -qF "Do you want to change this label? y/N (B bypass)" <<<"$now" && return 0
  question=enter
  grep -qF "Enter Volume Label for diskette" <<<"$now"
}

# At the diskette prompt of reading directories: reads `count` diskettes,
# keeping each label and typing PREFIXn (not written) for a diskette without
# one, and waits for the diskette prompt after the last.
read_diskettes() {
  local count=$1 prefix=$2 d
  for ((d = 1; d <= count; d++)); do
    wait_for "else put a diskette in Drive A and press Enter key"
    keys Enter
    wait_until "diskette $d: no label question" label_question
    if [ "$question" = change ]; then
      keys n
      wait_gone "Do you want to change this label? y/N (B bypass)"
    else
      keys -l "$prefix$d"
      keys Enter
      wait_for "Do you want to write this label to diskette? y/N"
      keys n
      wait_gone "Do you want to write this label to diskette? y/N"
    fi
  done
  wait_for "else put a diskette in Drive A and press Enter key"
}
