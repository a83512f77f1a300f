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

