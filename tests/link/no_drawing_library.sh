#!/usr/bin/env bash
# Each program named must not load a drawing library (cairo, X11, xcb,
# freetype, fontconfig), nor libarchive and the compression libraries it
# brings: the drawing belongs to the PDF helper, libarchive is loaded when
# the first packed image is opened, and loading them would cost every start
# of the program.
#   no_drawing_library.sh PROGRAM...
set -u
status=0
pattern='cairo|libX[A-Za-z0-9]*\.so|xcb|freetype|fontconfig|pixman|libpng|libarchive|liblzma|libzstd|libbz2|liblz4|libxml2'
for program in "$@"; do
  if ! libs=$(ldd "$program"); then
    echo "FAILED: ldd could not read $program"
    status=1
  elif grep -qE "$pattern" <<<"$libs"; then
    echo "FAILED: $program loads a library it should load only when needed:"
    grep -E "$pattern" <<<"$libs"
    status=1
  fi
done
exit $status
