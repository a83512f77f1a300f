#!/usr/bin/env bash
# The Debian package as `make package` builds it (scripts/package.sh, in a
# build folder of its own): dpkg -c shows the programs, the compressed man
# pages, the documents the README and the man page point to, the copyright and
# the changelog, and the sample diskettes read only (0444); then lintian finds
# no error and no warning. Skips (77) when lintian is not installed
# (scripts/install-deps.sh installs it).
#
#   package_check.sh SOURCE-DIR PACKAGE-BUILD-DIR
set -u
source_dir=$1
build=$2
fail() {
  echo "FAILED: $*"
  exit 1
}
command -v dpkg-buildflags >/dev/null || fail "dpkg-buildflags is missing (dpkg-dev; scripts/install-deps.sh installs it)"
deb=$(DK_JOBS=${DK_JOBS:-2} "$source_dir/scripts/package.sh" "$build" | tail -n 1) || fail "the package did not build: $deb"
[ -f "$deb" ] || fail "no package at '$deb'"

contents=$(dpkg -c "$deb") || fail "dpkg -c could not read $deb"
has() {  # mode, then the path as dpkg -c shows it
  grep -qE "^$1 +root/root +[0-9]+ [0-9-]+ [0-9:]+ \./$2\$" <<<"$contents" || fail "dpkg -c shows no $1 $2"
}
has -rwxr-xr-x usr/bin/dirkeep
has -rwxr-xr-x usr/bin/prn2pdf
for page in dirkeep prn2pdf; do has -rw-r--r-- "usr/share/man/man1/$page.1.gz"; done
for doc in README.md errors.md keys.md printer.md diskettes.md catalog-file.md copyright changelog.gz; do
  has -rw-r--r-- "usr/share/doc/dirkeep/$doc"
done
samples=$(grep -c '\./usr/share/dirkeep/samples/.*\.img$' <<<"$contents")
[ "$samples" -ge 1 ] || fail "no sample diskettes in the package"
[ "$(grep '\./usr/share/dirkeep/samples/.*\.img$' <<<"$contents" | grep -vc '^-r--r--r-- ')" = 0 ] ||
  fail "sample diskettes that are not read only: $(grep '\.img$' <<<"$contents" | grep -v '^-r--r--r-- ')"
dpkg -f "$deb" Depends | grep -q 'fonts-dejavu-core' || fail "the package does not declare the font of the PDF printouts"
dpkg -f "$deb" Maintainer | grep -q '@localhost' && fail "a maintainer address at localhost"

if ! command -v lintian >/dev/null; then
  echo "SKIPPED: lintian is not installed (scripts/install-deps.sh installs it); the package's contents passed"
  exit 77
fi
report=$(lintian --fail-on error,warning "$deb" 2>&1)
status=$?
# lintian says that root should not run it; that is no finding about the package.
findings=$(grep -v '^running with root privileges' <<<"$report" | grep -E '^(E|W):')
[ $status = 0 ] && [ -z "$findings" ] || fail "lintian (exit $status):
$report"
echo "1 passed, 0 failed"
