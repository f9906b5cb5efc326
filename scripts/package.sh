#!/usr/bin/env bash
# Installs what is missing, builds Orvalune (Release) and makes its Debian package in
# build-package/; prints the package's path. Install it with: sudo apt install ./build-package/orvalune_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-package"
"$root/scripts/install-deps.sh" package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVALUNE_TESTS=OFF >/dev/null
cmake --build "$build" -j2
rm -f "$build"/orvalune_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/orvalune_*.deb
