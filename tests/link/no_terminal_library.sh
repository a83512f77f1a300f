#!/usr/bin/env bash
# Each program named must not load the terminal library (ncurses).
#   no_terminal_library.sh PROGRAM...
set -u
status=0
for program in "$@"; do
  if ! libs=$(ldd "$program"); then
    echo "FAILED: ldd could not read $program"
    status=1
  elif grep -qi curses <<<"$libs"; then
    echo "FAILED: $program loads the terminal library:"
    grep -i curses <<<"$libs"
    status=1
  fi
done
exit $status
