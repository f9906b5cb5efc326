#!/usr/bin/env bash
# Installs what is missing, builds Orvalune (Release) and makes its Debian package in
# build-package/; prints the package's path. Install it with: sudo apt install ./build-package/orvalune_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-package"
"$root/scripts/install-deps.sh" package
# Built with the flags a Debian package build uses (dpkg-buildflags: fortified functions,
# stack protector, read-only relocations bound at start-up), given anew on every run.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVALUNE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j2
rm -f "$build"/orvalune_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/orvalune_*.deb
