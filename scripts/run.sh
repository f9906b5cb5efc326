#!/usr/bin/env bash
# Installs what is missing, builds Orvalune (Release) and starts it on the given folder,
# JPEG file or image list file; without one, on the sample collection the build draws.
# With everything built, this costs a few hundredths of a second on top of the program's own
# start and prints nothing: the build speaks only when there is something to build, and
# errors always show.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-release"
targets=(orvalune)
[[ $# -eq 0 ]] && targets+=(samples)

# quiet_build: Ninja, showing what it builds and every error, but not the lines it prints when
# there is nothing to build. A build with nothing to do takes about a tenth of a second, most
# of it for checking the source folders for new files.
quiet_build() {
    ninja -C "$build" "${targets[@]}" 2>&1 | {
        grep -vx -e 'ninja: Entering directory .*' -e 'ninja: no work to do.' \
            -e '\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.' || true
    }
}

# sources_changed: a file or folder of the sources is newer than the last build of these
# targets through this script. Looking costs a few milliseconds; Ninja's own look, which
# checks the folders for new files through CMake, costs a tenth of a second.
stamp="$build/run-$(IFS=-; echo "${targets[*]}").stamp"
sources_changed() {
    [[ ! -f $stamp ]] ||
        [[ -n $(find "$root" \( -path "$root/build*" -o -path "$root/.git" \) -prune -o -newer "$stamp" -print -quit) ]]
}

if grep -qsx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt" && command -v ninja >/dev/null; then
    # Configured before, so the packages were there; Ninja configures again by itself when a
    # CMakeLists.txt changed.
    if sources_changed; then
        quiet_build
        touch "$stamp"
    fi
else
    "$root/scripts/install-deps.sh" run
    # A tree configured for make before is set up anew.
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVALUNE_TESTS=OFF -DORVALUNE_SAMPLES=ON >/dev/null
    cmake --build "$build" -j2 --target "${targets[@]}"
    touch "$stamp"
fi
# Started inside the collection's folder, the program finds its DEFAULT.IL by its own start-up
# rules, as it would in any folder of photos.
[[ $# -eq 0 ]] && cd "$build/samples"
exec "$build/app/orvalune" "$@"
