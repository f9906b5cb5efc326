# The Debian package made from this build passes lintian without errors or warnings (info
# tags are shown), and the source tree passes `reuse lint`. $1 is the build folder, $2 the
# source folder.
set -euo pipefail
for tool in cpack dpkg-deb dpkg-shlibdeps lintian reuse; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh test)"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

if ! cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    echo "FAIL: cpack failed: $(cat "$work/cpack.log")"
    exit 1
fi
package=$(ls "$work"/orvalune_*.deb)
echo "lintian $(basename "$package"):"
lintian_status=0
lintian --fail-on error,warning --display-info "$package" >"$work/lintian.log" 2>&1 || lintian_status=$?
# Lintian warns that it runs as root; that is no finding about the package.
grep -v 'running with root privileges' "$work/lintian.log" || echo "(no tags)"
if [[ $lintian_status -ne 0 ]]; then
    echo "FAIL: lintian reports errors or warnings"
    status=1
fi

# reuse lint leaves out what .gitignore ignores (the build folders) only in a git checkout.
if git -C "$2" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    if ! reuse --root "$2" lint >"$work/reuse.log" 2>&1; then
        cat "$work/reuse.log"
        echo "FAIL: reuse lint"
        status=1
    else
        tail -n 1 "$work/reuse.log"
    fi
else
    echo "reuse lint skipped: not a git checkout, the build folders would count as sources"
fi
[[ $status -eq 0 ]] && echo "1 passed, 0 failed"
exit $status
