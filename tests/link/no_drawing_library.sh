#!/usr/bin/env bash
# Each program named must not load a drawing library (cairo, X11, xcb,
# freetype, fontconfig): they belong to the PDF helper, and loading them
# would cost every start of the program.
#   no_drawing_library.sh PROGRAM...
set -u
status=0
pattern='cairo|libX[A-Za-z0-9]*\.so|xcb|freetype|fontconfig|pixman|libpng'
for program in "$@"; do
  if ! libs=$(ldd "$program"); then
    echo "FAILED: ldd could not read $program"
    status=1
  elif grep -qE "$pattern" <<<"$libs"; then
    echo "FAILED: $program loads a drawing library:"
    grep -E "$pattern" <<<"$libs"
    status=1
  fi
done
exit $status
