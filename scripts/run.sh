#!/usr/bin/env bash
# Installs what is missing, builds Orvalune (Release) and starts it on the given folder,
# JPEG file or image list file; without one, on the sample collection the build draws.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DORVALUNE_TESTS=OFF -DORVALUNE_SAMPLES=ON >/dev/null
if [[ $# -eq 0 ]]; then
    cmake --build "$root/build-release" -j2 --target orvalune samples
    # Started inside the collection's folder, the program finds its DEFAULT.IL by its own
    # start-up rules, as it would in any folder of photos.
    cd "$root/build-release/samples"
else
    cmake --build "$root/build-release" -j2 --target orvalune
fi
exec "$root/build-release/app/orvalune" "$@"
