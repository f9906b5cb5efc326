# `cmake --install` into a temporary prefix installs everything a desktop needs, and all of it
# passes the desktop's own validators. $1 is the build folder.
source "$(dirname "${BASH_SOURCE[0]}")/check-tree.bash"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
check_tree "$prefix"
echo "1 passed, 0 failed"
