#!/usr/bin/env bash
# Installs what is missing, builds Orvalune (Release) and starts it on the given folder,
# JPEG file or image list file (the working folder when none is given).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DORVALUNE_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j2 --target orvalune
exec "$root/build-release/app/orvalune" "$@"
