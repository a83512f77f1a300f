#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the peers need, when
# any is missing. Runs apt-get as root (or through sudo).
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  libncurses-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  tmux mtools dosfstools libdsk-utils libarchive-dev valgrind man-db dpkg-dev
  libcairo2-dev fonts-dejavu-core poppler-utils
  clang libclang-rt-14-dev clang-tidy clang-format python3
)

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
