#!/usr/bin/env bash
# Installs the Debian packages that are missing, with apt-get as root (or
# through sudo).
#   scripts/install-deps.sh run    what building and running the program needs
#   scripts/install-deps.sh [test] that, and the tests' tools and peers too
set -euo pipefail

run_packages=(
  g++ cmake ninja-build make pkg-config
  libncurses-dev libcli11-dev libarchive-dev libsqlite3-dev zlib1g-dev nettle-dev
  libcairo2-dev fonts-dejavu-core
  dpkg-dev  # make package: dpkg-buildflags (the hardening flags), dpkg-shlibdeps
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux mtools dosfstools libdsk-utils valgrind man-db dpkg-dev poppler-utils lintian
  clang libclang-rt-14-dev clang-tidy clang-format python3 ccache
  p7zip-full zip unzip  # archives made by other tools than libarchive's writer
  chromium sqlite3 rhash
  fatcat  # a second reader of long names for the tree walk
  libxml2-utils  # xmllint: the DAT files written are read back
)

packages=("${run_packages[@]}")
case ${1:-test} in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
