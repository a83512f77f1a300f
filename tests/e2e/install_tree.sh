#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, the man page and the
# sample diskettes land where a Linux user looks for them, and the installed
# program catalogues the installed samples.
#
#   install_tree.sh PATH/TO/build
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || fail "cmake --install: $(cat "$prefix/install.log")"
[ -x "$prefix/bin/dirkeep" ] || fail "no bin/dirkeep"
[ -x "$prefix/bin/prn2pdf" ] || fail "no bin/prn2pdf"
[ -f "$prefix/share/man/man1/dirkeep.1.gz" ] || fail "no share/man/man1/dirkeep.1.gz"
[ -f "$prefix/share/man/man1/prn2pdf.1.gz" ] || fail "no share/man/man1/prn2pdf.1.gz"
for doc in errors.md keys.md printer.md diskettes.md copyright changelog.gz; do
  [ -f "$prefix/share/doc/dirkeep/$doc" ] || fail "no share/doc/dirkeep/$doc"
done
samples=("$prefix"/share/dirkeep/samples/*.img)
[ -f "${samples[0]}" ] || fail "no sample diskettes in share/dirkeep/samples"
for s in "${samples[@]}"; do
  [ "$(stat -c %a "$s")" = 444 ] || fail "$s is not read only: $(stat -c %a "$s")"
done
if command -v man >/dev/null; then
  MANPATH="$prefix/share/man" man -w dirkeep | grep -q "^$prefix/share/man/man1/dirkeep.1" || fail "man dirkeep does not find the page"
fi
"$prefix/bin/dirkeep" --data "$prefix/data" scan B:SMP "$prefix/share/dirkeep/samples" >"$prefix/out" 2>&1 ||
  fail "the installed program could not scan the installed samples: $(cat "$prefix/out")"
grep -q "^Catalogued ${#samples[@]} diskettes" "$prefix/out" || fail "scan said: $(cat "$prefix/out")"
echo "1 passed, 0 failed"
