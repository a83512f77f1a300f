#!/usr/bin/env bash
# Builds the Debian package, as `make package` does: a Release build with
# Debian's hardening flags (dpkg-buildflags, hardening=+all), no tests, then
# cpack. Prints the path of the .deb.
#
#   scripts/package.sh [BUILD-FOLDER]     (default build-pkg)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-pkg}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIRKEEP_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" ${DK_JOBS:+-j "$DK_JOBS"} >"$build.build.log" 2>&1 || { tail -50 "$build.build.log"; exit 1; }
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
ls "$build"/dirkeep_*.deb
