# Shared by the end-to-end scripts: a private tmux server with one 80x25 pane
# "e2e", helpers to read its screen and to wait for text. Source it after
# setting `program`. Fails when tmux is missing.
command -v tmux >/dev/null 2>&1 || { echo "FAILED: tmux is not installed (scripts/install-deps.sh installs it)"; exit 1; }
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

work=$(mktemp -d)
socket="dirkeep-e2e-$$-$RANDOM"
tmx() { env -u TMUX TERM=xterm-256color LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null "$@"; }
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
  echo "---- screen ----"
  screen
  echo "----------------"
  exit 1
}

# Waits (up to 15 s) until the screen shows `text` at least `count` times.
wait_for() {
  local text=$1 count=${2:-1} i
  for ((i = 0; i < 150; i++)); do
    [ "$(screen | grep -cF -- "$text")" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "the screen never showed '$text' ($count times)"
}
# Waits (up to 15 s) until the screen no longer shows `text`: a question
# answered has been left (the next screen may keep other lines of this one).
wait_gone() {
  local i
  for ((i = 0; i < 150; i++)); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "the screen still shows '$1'"
}
expect_no() {
  screen | grep -qF -- "$1" && fail "the screen shows '$1'"
  return 0
}
keys() { tmx send-keys -t e2e "$@"; }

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


# At the diskette prompt of reading directories: reads `count` diskettes,
# keeping each label and typing PREFIXn (not written) for a diskette without
# one, and waits for the diskette prompt after the last.
read_diskettes() {
  local count=$1 prefix=$2 d i
  for ((d = 1; d <= count; d++)); do
    wait_for "else put a diskette in Drive A and press Enter key"
    keys Enter
    for ((i = 0; i < 150; i++)); do
      if screen | grep -qF "Do you want to change this label? y/N (B bypass)"; then
        keys n
        wait_gone "Do you want to change this label? y/N (B bypass)"
        break
      fi
      if screen | grep -qF "Enter Volume Label for diskette"; then
        keys -l "$prefix$d"
        keys Enter
        wait_for "Do you want to write this label to diskette? y/N"
        keys n
        wait_gone "Do you want to write this label to diskette? y/N"
        break
      fi
      sleep 0.1
    done
    [ "$i" -lt 150 ] || fail "diskette $d: no label question"
  done
  wait_for "else put a diskette in Drive A and press Enter key"
}
