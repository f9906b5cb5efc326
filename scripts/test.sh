#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test twice: in an optimised
# build, and in a build with AddressSanitizer and UndefinedBehaviorSanitizer (the end-to-end
# tests on a real X server, the formatting check and the package's lintian and REUSE check
# only in the first). Exits non-zero when any test fails.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" test || exit 1

export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp

# A locale with a decimal comma, so the number texts are also checked where "," is the
# user's decimal separator.
LOCPATH_DIR=$(mktemp -d)
if localedef -i de_DE -f UTF-8 "$LOCPATH_DIR/de_DE.UTF-8" 2>/dev/null; then
    export LOCPATH=$LOCPATH_DIR
fi
trap 'rm -rf "$XDG_RUNTIME_DIR" "$LOCPATH_DIR"' EXIT

status=0
build_and_test() {
    local dir=$1; shift
    local ctest_args=("$@")
    if ! cmake -S "$root" -B "$dir" "${cmake_args[@]}" >/dev/null; then
        echo "configure failed in $dir"; status=1; return
    fi
    if ! cmake --build "$dir" -j2; then
        echo "build failed in $dir"; status=1; return
    fi
    (cd "$dir" && ctest --output-on-failure -j2 "${ctest_args[@]}") || status=1
}

cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALUNE_WERROR=ON)
build_and_test "$root/build-test"

cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DORVALUNE_SANITIZE=ON -DORVALUNE_WERROR=ON)
build_and_test "$root/build-asan" -LE "e2e|bench|hygiene"

exit $status
