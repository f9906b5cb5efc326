# `cpack -G DEB` makes a package whose Depends names the Qt widgets and libjpeg packages the
# program was linked with, and which holds the same tree as `cmake --install`, under /usr.
# $1 is the build folder.
source "$(dirname "${BASH_SOURCE[0]}")/check-tree.bash"
require_tools cpack dpkg-deb dpkg-shlibdeps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || fail "cpack failed: $(cat "$work/cpack.log")"
package=$(ls "$work"/orvalune_*.deb)
depends=$(dpkg-deb -f "$package" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/([^)]*)//; s/^ *//; s/ *$//')
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo qt6-qpa-plugins; do
    grep -qx "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
dpkg-deb -x "$package" "$work/root"
[[ -z $(find "$work/root" -mindepth 1 -maxdepth 1 ! -name usr) ]] || fail "files outside /usr"
check_tree "$work/root/usr"
echo "1 passed, 0 failed"
